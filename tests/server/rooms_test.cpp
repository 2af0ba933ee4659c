// The rooms on a manual clock: joining (and joining again), the countdown, the bots, the start with
// its seats and start data, leaving and lost connections, the countdown starting over, rejoining a
// live match and the room closing when its match is over.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "server/match_arena.h"
#include "server/rooms.h"

namespace {

using server::json;

const std::string kAssets = std::string(KR_BINARY_DIR) + "/assets";

// Takes the place of the players' connections: what Rooms pushes or logs is kept for the tests to
// read back. Pushes are stored per player in the order they came, and that order matters, since
// several tests look at the last push or at the one right after {t: 0}.
struct Recorder : server::RoomMembers {
    std::map<std::string, std::vector<std::pair<std::string, json>>> pushes;
    std::vector<std::string> lines;
    std::set<std::string> offline;
    bool pushTo(const std::string& uid, const std::string& route, const json& body) override {
        // A uid in this set gets false back and nothing is stored, so pushes holds only what was
        // delivered.
        if (offline.count(uid)) return false;
        pushes[uid].emplace_back(route, body);
        return true;
    }
    void log(const std::string& line) override { lines.push_back(line); }
    // Returns copies, so later pushes do not change a result already taken. Indexing the map adds
    // an empty entry for a uid without pushes, which is why the method is not const; the result is
    // then an empty list.
    std::vector<json> of(const std::string& uid, const std::string& route) {
        std::vector<json> out;
        for (const auto& [r, b] : pushes[uid])
            if (r == route) out.push_back(b);
        return out;
    }
    // Picks the onChat bodies with a "t" key. Start data comes under "msg" and the match
    // broadcasts here use "tm", so neither gets into the list although they share the route.
    std::vector<int> countdown(const std::string& uid) {
        std::vector<int> out;
        for (const auto& b : of(uid, "onChat"))
            if (b.contains("t")) out.push_back(b["t"]);
        return out;
    }
};

// A host that records what it was given and what reached its match.
struct RecordingHost : server::MatchHost {
    struct Match : server::StartedMatch {
        explicit Match(RecordingHost& h) : host(h) {}
        // Needs a recorded start and takes the latest one; start() stores its RoomStart before it
        // makes the Match, so there is one by then.
        json startData() const override { return {{"mid", "1"}, {"rid", host.starts.back().rid}, {"from", "host"}}; }
        bool handle(const std::string& uid, const std::string& route, const json&) override {
            host.routes.push_back(uid + " " + route);
            return true;
        }
        void connectionLost(const std::string& uid) override { host.lost.push_back(uid); }
        // Gives 42 until the clock reaches overAt and -1 from that moment on. With the default
        // overAt the match is never over, so a test ends it by moving overAt.
        int rejoinSeconds(long long nowMs) const override { return nowMs < host.overAt ? 42 : -1; }
        RecordingHost& host;
    };
    // Keeps only the address of the room's output, which it does not own. The tests broadcast
    // through it while the room is open and leave it alone afterwards.
    std::unique_ptr<server::StartedMatch> start(const server::RoomStart& s, server::RoomOutput& out) override {
        starts.push_back(s);
        output = &out;
        return std::make_unique<Match>(*this);
    }
    std::vector<server::RoomStart> starts;
    std::vector<std::string> routes, lost;
    server::RoomOutput* output = nullptr;
    long long overAt = std::numeric_limits<long long>::max();
};

// Rooms is given references to members and to one of the hosts, so it is declared after them:
// members are destroyed in reverse order, and rooms goes first while what it refers to still
// exists.
struct RoomsTest : ::testing::Test {
    Recorder members;
    server::ArenaMatchHost arenas{{.assetsDir = kAssets}};
    RecordingHost recording;
    std::unique_ptr<server::Rooms> rooms;
    long long now = 1'000'000;

    // Without a host the matches come from arenas, with real maps; the tests that look at what a
    // host receives pass recording instead.
    void make(server::RoomSettings s, server::MatchHost* host = nullptr) {
        rooms = std::make_unique<server::Rooms>(s, host ? *host : arenas, members, 7);
    }
    static server::Rooms::Player player(const std::string& uid, const std::string& skin = "r2") {
        return {uid, uid + "-name", skin, {{"distance", 10}}};
    }
    // Advances the clock to `ms` later, through every due moment on the way.
    void run(long long ms) {
        // Visits each due moment at its own time instead of jumping to the end, so a countdown is
        // heard second by second. The loop ends only because advance() moves the next due moment
        // on or clears it.
        const long long end = now + ms;
        while (true) {
            const auto due = rooms->nextDueMs();
            if (!due || *due > end) break;
            // A moment that is already past is handled at the current time; the clock does not run
            // backwards.
            now = std::max(now, *due);
            rooms->advance(now);
        }
        now = end;
        rooms->advance(now);
    }
};

}  // namespace

// The countdown says 5 at 0 ms and 4 at 1000 ms, the bots come at 2000 ms and zero falls at 5000
// ms. The three runs end at 1500, 2500 and 5500 ms, each between two events, so no check depends
// on what happens exactly on a boundary. One person is enough here because the bots count towards
// minPlayers.
TEST_F(RoomsTest, OnePersonWaitsBotsFillTheRoomAndItStartsAtZeroWithSpawnsFromTheArena) {
    make({.size = 4, .minPlayers = 3, .countdownSeconds = 5, .bots = 3, .botWaitSeconds = 2});
    const json reply = rooms->join(player("u1", "h1"), "", now);
    EXPECT_EQ(reply, (json{{"users", {{{"name", "u1"}, {"details", {{"char", "h1"}}}}}}, {"min", 3}}));
    EXPECT_TRUE(members.pushes["u1"].empty()) << "the countdown begins after the reply";

    run(1500);
    EXPECT_EQ(members.countdown("u1"), (std::vector<int>{5, 4}));
    run(1000);
    const auto bots = members.of("u1", "onActorsJoin");
    ASSERT_EQ(bots.size(), 1u);
    ASSERT_EQ(bots[0].size(), 3u) << "bots fill the room to its size";
    for (const auto& b : bots[0]) EXPECT_TRUE(b["details"]["char"].is_string());

    run(3000);
    EXPECT_EQ(members.countdown("u1"), (std::vector<int>{5, 4, 3, 2, 1, 0}));
    const auto chats = members.of("u1", "onChat");
    const auto zero = std::find(chats.begin(), chats.end(), json{{"t", 0}});
    ASSERT_NE(zero, chats.end());
    // The end is checked first, since zero may be the last push and must not be read past.
    ASSERT_TRUE(zero + 1 != chats.end() && (zero + 1)->contains("msg")) << "the start data follows {t: 0}";
    const json data = (zero + 1)->at("msg");
    EXPECT_EQ(data["mid"], "1");
    EXPECT_EQ(data["rid"], rooms->status()[0]["rid"]);
    const std::string map = data["u1"]["m"];
    std::string error;
    const auto arena = server::Arena::loadMap(kAssets, map, error);
    ASSERT_TRUE(arena) << error;
    const auto& spawns = arena->spawns();
    // The loop below indexes the spawns by seat letter, so their number is settled before it.
    ASSERT_EQ(spawns.size(), 10u);
    std::set<std::string> letters, colours;
    std::set<int> digits;
    int seat = 0;
    for (const auto& [uid, e] : data.items()) {
        // The start data mixes plain values such as mid and rid with one object per player; only
        // the objects are seats.
        if (!e.is_object()) continue;
        letters.insert(e["i"].get<std::string>());
        digits.insert(e["n"].get<int>());
        colours.insert(e["c"].get<std::string>());
        EXPECT_EQ(e["m"], map);
        EXPECT_TRUE(e["username"].is_string() && e["s"].is_string());
        EXPECT_GT(e["bS"].get<double>(), 0);
        // The letter gives the spawn: 'C' - 'A' is 2, so seat C must stand on spawns[2].
        const int i = e["i"].get<std::string>()[0] - 'A';
        EXPECT_EQ(e["x"], spawns[i].x) << uid;
        EXPECT_EQ(e["y"], spawns[i].y) << uid;
        ++seat;
    }
    EXPECT_EQ(seat, 4);
    EXPECT_EQ(letters, (std::set<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(digits, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(colours.size(), 4u);
    EXPECT_EQ(data["u1"]["i"], "A") << "seats go in join order";
    // u1 joined with distance 10, and the expected value is 900 + 20 * 10 = 1100.
    EXPECT_EQ(data["u1"]["bR"], 900 + 20 * 10);
    EXPECT_TRUE(rooms->status()[0]["started"]);
}

// The clock moves only 100 ms of a 30 second countdown, so all joins meet a room that has not
// started. The fourth player is turned to a new room because three of three places are taken, and
// for no other reason.
TEST_F(RoomsTest, JoiningTellsTheOthersAndARepeatedJoinKeepsThePlayerWhereItIs) {
    make({.size = 3, .minPlayers = 3, .countdownSeconds = 30, .bots = 0, .botWaitSeconds = 0});
    rooms->join(player("u1"), "", now);
    run(100);
    const json second = rooms->join(player("u2", "g1"), "", now);
    EXPECT_EQ(second["users"].size(), 2u);
    EXPECT_EQ(members.of("u1", "onActorJoin"), (std::vector<json>{{{"name", "u2"}, {"details", {{"char", "g1"}}}}}));
    EXPECT_TRUE(members.of("u2", "onActorJoin").empty()) << "not to the one who joined";

    // The second join of u1 returns the same user list, pushes nothing to u2 and opens no other
    // room.
    const json again = rooms->join(player("u1"), "", now);
    EXPECT_EQ(again["users"], second["users"]);
    EXPECT_EQ(members.of("u2", "onActorJoin").size(), 0u);
    EXPECT_EQ(rooms->status().size(), 1u);

    rooms->join(player("u3"), "", now);
    const json fourth = rooms->join(player("u4"), "", now);
    EXPECT_EQ(fourth["users"].size(), 1u) << "a full room sends the next player to a new one";
    EXPECT_EQ(rooms->status().size(), 2u);
}

TEST_F(RoomsTest, LeavingAndLostConnectionsAreHeardAndAnEmptyRoomCloses) {
    make({.size = 10, .minPlayers = 5, .countdownSeconds = 30, .bots = 5, .botWaitSeconds = 10});
    rooms->join(player("u1"), "", now);
    rooms->join(player("u2"), "", now);
    rooms->join(player("u3"), "", now);
    run(100);
    rooms->leave("u2", now);
    EXPECT_EQ(members.of("u1", "onActorLeave"), (std::vector<json>{{{"name", "u2"}}}));
    EXPECT_EQ(members.of("u3", "onActorLeave").size(), 1u);
    // Before the start a lost connection counts as leaving: the others get the same onActorLeave
    // push as for leave().
    rooms->connectionLost("u3", now);
    EXPECT_EQ(members.of("u1", "onActorLeave").size(), 2u);
    rooms->leave("u1", now);
    EXPECT_TRUE(rooms->status().empty()) << "bots do not keep a room open";
    EXPECT_FALSE(rooms->nextDueMs());
    run(60000);
    // The one push is the {t: 30} from the first 100 ms. With no due moment left, run() makes a
    // single advance at the end of the minute.
    EXPECT_EQ(members.countdown("u1").size(), 1u) << "nothing after the room closed";
}

// One push a second gives 2, 1, 0 at 0, 1000 and 2000 ms, then 2 and 1 at 3000 and 4000 ms. The
// third player joins at 4500 ms, in time for the next zero at 5000 ms, and the run to 6500 ms
// passes it.
TEST_F(RoomsTest, TooFewPlayersAtZeroStartTheCountdownOver) {
    make({.size = 10, .minPlayers = 3, .countdownSeconds = 2, .bots = 0, .botWaitSeconds = 0});
    rooms->join(player("u1"), "", now);
    rooms->join(player("u2"), "", now);
    run(4500);
    EXPECT_EQ(members.countdown("u1"), (std::vector<int>{2, 1, 0, 2, 1}));
    EXPECT_FALSE(rooms->status()[0]["started"]);
    rooms->join(player("u3"), "", now);
    run(2000);
    EXPECT_TRUE(rooms->status()[0]["started"]);
}

TEST_F(RoomsTest, TheHostGetsTheSeatsAndTheMatchRoutesAndARejoinGetsTheStartData) {
    make({.size = 3, .minPlayers = 2, .countdownSeconds = 1, .bots = 1, .botWaitSeconds = 0}, &recording);
    rooms->join(player("u1", "s1"), "", now);
    rooms->join(player("u2", "t1"), "", now);
    run(1500);
    ASSERT_EQ(recording.starts.size(), 1u);
    const auto& start = recording.starts[0];
    ASSERT_EQ(start.seats.size(), 3u);
    EXPECT_EQ(start.seats[0].uid, "u1");
    EXPECT_EQ(start.seats[0].skin, "s1");
    EXPECT_EQ(start.seats[0].username, "u1-name");
    EXPECT_EQ(start.seats[1].letter, 'B');
    EXPECT_EQ(start.seats[1].digit, 1);
    EXPECT_TRUE(start.seats[2].bot);
    EXPECT_NE(start.seats[0].colour, start.seats[1].colour);
    EXPECT_EQ(members.of("u2", "onChat").back()["msg"]["from"], "host");
    const std::string rid = start.rid;

    EXPECT_TRUE(rooms->matchRoute("u1", "connector.gameHandler.jump", json::object()));
    // A uid without a seat is turned away by the room, so the host's list below holds only the
    // route of u1.
    EXPECT_FALSE(rooms->matchRoute("stranger", "connector.gameHandler.jump", json::object()));
    EXPECT_EQ(recording.routes, std::vector<std::string>{"u1 connector.gameHandler.jump"});

    // A seated player who left hears nothing until a rejoin.
    rooms->leave("u2", now);
    recording.output->broadcast({{"tm", 100}});
    EXPECT_EQ(members.of("u1", "onChat").back(), (json{{"tm", 100}}));
    EXPECT_NE(members.of("u2", "onChat").back(), (json{{"tm", 100}}));
    // Leaving a started match gives up the pushes but not the seat. The seconds come from the
    // match, and only for a seated uid together with the rid of its own room; otherwise the answer
    // is -1.
    EXPECT_EQ(rooms->rejoinSeconds("u2", rid, now), 42);
    EXPECT_EQ(rooms->rejoinSeconds("u2", "other", now), -1);
    EXPECT_EQ(rooms->rejoinSeconds("stranger", rid, now), -1);
    // With the rid of a live match, join() returns the start data under users.msg instead of a
    // waiting room's user list and min.
    const json rejoin = rooms->join(player("u2", "t1"), rid, now);
    EXPECT_EQ(rejoin, (json{{"mid", "1"}, {"users", {{"msg", {{"mid", "1"}, {"rid", rid}, {"from", "host"}}}}}}));
    recording.output->broadcast({{"tm", 99}});
    EXPECT_EQ(members.of("u2", "onChat").back(), (json{{"tm", 99}}));

    rooms->connectionLost("u1", now);
    // Only u1 is listed: the earlier leave() of u2 did not reach the match as a lost connection.
    EXPECT_EQ(recording.lost, std::vector<std::string>{"u1"});
    EXPECT_EQ(rooms->rejoinSeconds("u1", rid, now), 42) << "the seat stays";

    // The match is over 500 ms into the run, and the remaining second leaves the room time to
    // notice and close.
    recording.overAt = now + 500;
    run(1500);
    EXPECT_TRUE(rooms->status().empty()) << "the room closes once its match is over";
    EXPECT_EQ(rooms->rejoinSeconds("u1", rid, now), -1);
    const json late = rooms->join(player("u1", "s1"), rid, now);
    EXPECT_TRUE(late.contains("min")) << "a rejoin of a closed room gets a waiting room";
}

// Five events in a fixed order give five lines, so an extra or missing log call fails the count
// before the texts are compared.
TEST_F(RoomsTest, EveryRoomEventIsOneLogLine) {
    make({.size = 2, .minPlayers = 2, .countdownSeconds = 1, .bots = 1, .botWaitSeconds = 0}, &recording);
    rooms->join(player("u1"), "", now);  // opened, joins
    run(1500);                           // bots, starts
    recording.overAt = now;
    run(1000);  // closed
    ASSERT_EQ(members.lines.size(), 5u) << ::testing::PrintToString(members.lines);
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    for (const auto& l : members.lines) EXPECT_EQ(l.rfind("room R", 0), 0u) << l;
    EXPECT_NE(members.lines[0].find("opened"), std::string::npos);
    EXPECT_NE(members.lines[1].find("u1 joins"), std::string::npos);
    EXPECT_NE(members.lines[2].find("1 bots join"), std::string::npos);
    EXPECT_NE(members.lines[3].find("starts on M"), std::string::npos);
    EXPECT_NE(members.lines[4].find("closed (the match is over)"), std::string::npos);
}

// Zero falls at 3000 ms, well within the run. Names go into a set while seats are counted, so two
// equal names would leave fewer than 10 entries for 10 seats.
TEST_F(RoomsTest, BotsInOneRoomHaveNamesOfTheirOwn) {
    make({.size = 10, .minPlayers = 5, .countdownSeconds = 3, .bots = 9, .botWaitSeconds = 1});
    rooms->join(player("u1"), "", now);
    run(5000);
    const auto chats = members.of("u1", "onChat");
    const auto start = std::find_if(chats.begin(), chats.end(), [](const json& c) { return c.contains("msg"); });
    ASSERT_NE(start, chats.end());
    std::set<std::string> names;
    int seats = 0;
    for (const auto& [uid, e] : start->at("msg").items()) {
        if (!e.is_object()) continue;
        names.insert(e["username"].get<std::string>());
        ++seats;
    }
    EXPECT_EQ(seats, 10);
    EXPECT_EQ(names.size(), 10u) << "no two players of a room share a name";
}
