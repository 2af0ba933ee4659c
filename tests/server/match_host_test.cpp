// The rooms with the server's match host on a manual clock: a room's whole match in the order its
// people hear it (start data, wtm, tm, state frames, EOG, results) with the results stored and the
// room closed afterwards; a player who is away hears nothing and moves nothing until it is back;
// and the switches acting on the running match.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "server/match_host.h"
#include "server/player_store.h"
#include "server/rooms.h"
#include "server/switches.h"
#include "support/match_fixture.h"

namespace {

using server::json;

const std::string kAssets = std::string(KR_BINARY_DIR) + "/assets";

struct Heard {
    long long at = 0;
    std::string route;
    json body;
};

// Keeps every push by uid instead of sending it, and reports each as delivered. The clock pointer
// must be set before the first push, since pushTo reads the time through it.
struct People : server::RoomMembers {
    const long long* clock = nullptr;
    std::map<std::string, std::vector<Heard>> heard;
    bool pushTo(const std::string& uid, const std::string& route, const json& body) override {
        heard[uid].push_back({*clock, route, body});
        return true;
    }
    void log(const std::string&) override {}
    std::vector<Heard> chats(const std::string& uid) const {
        std::vector<Heard> out;
        if (auto it = heard.find(uid); it != heard.end())
            for (const auto& h : it->second)
                if (h.route == "onChat") out.push_back(h);
        return out;
    }
};

// A state frame and the start data both arrive under msg; a frame is a string there and the start
// data an object with mid.
bool isFrame(const json& b) { return b.contains("msg") && b["msg"].is_string(); }
bool isStartData(const json& b) { return b.contains("msg") && b["msg"].is_object() && b["msg"].contains("mid"); }

struct MatchHostTest : ::testing::Test {
    // The test's own name is part of the path, so tests running side by side do not share a store.
    std::string dir =
        (std::filesystem::temp_directory_path() /
         ("kr-match-host-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())))
            .string();
    server::PlayerStore store;
    server::Switches switches;
    std::vector<std::string> dropped;
    People people;
    // The rooms are built on the host, so it is declared before them and TearDown resets the rooms
    // first.
    std::unique_ptr<server::ArenaMatchHost> host;
    std::unique_ptr<server::Rooms> rooms;
    long long now = 1'719'000'000'000;

    void SetUp() override {
        std::filesystem::remove_all(dir);
        std::string error;
        ASSERT_TRUE(store.open(dir, error)) << error;
        server::Player p;
        p.uid = "u1";
        p.secid = "s1";
        ASSERT_TRUE(store.insert(p));
        people.clock = &now;
    }
    void TearDown() override {
        rooms.reset();
        host.reset();
        std::filesystem::remove_all(dir);
    }
    // One person ("u1") and two bots in a room that starts a second after the join.
    void open(int matchSeconds) {
        server::ArenaMatchHostServices s;
        s.assetsDir = kAssets;
        s.settings.lengthSeconds = matchSeconds;
        s.settings.countdownSeconds = 6;
        s.store = &store;
        s.seed = 11;
        s.switches = &switches;
        s.clearMalformedFrame = [this] { switches.malformedFrame.clear(); };
        s.dropConnections = [this](const std::string& uid) { dropped.push_back(uid); };
        host = std::make_unique<server::ArenaMatchHost>(std::move(s));
        rooms = std::make_unique<server::Rooms>(
            server::RoomSettings{.size = 3, .minPlayers = 2, .countdownSeconds = 1, .bots = 2, .botWaitSeconds = 0},
            *host, people, 5);
        rooms->join({"u1", "one", "r2", {{"speed", 30}}}, "", now);
    }
    // Advances the clock `ms`, stopping at every moment the rooms asked for.
    void run(long long ms) {
        const long long end = now + ms;
        while (true) {
            const auto due = rooms->nextDueMs();
            if (!due || *due > end) break;
            now = std::max(now, *due);
            rooms->advance(now);
        }
        now = end;
        if (rooms->nextDueMs()) rooms->advance(now);
    }
    std::string rid() const { return rooms->status().empty() ? "" : rooms->status()[0]["rid"].get<std::string>(); }
    std::vector<matchtest::Frame> framesOf(const std::vector<Heard>& chats) {
        std::vector<matchtest::Frame> out;
        for (const auto& h : chats) {
            if (!isFrame(h.body)) continue;
            std::string why;
            auto f = matchtest::readFrame(h.body["msg"], &why);
            EXPECT_TRUE(f) << why << ": " << h.body["msg"];
            if (f) out.push_back(*f);
        }
        return out;
    }
};

}  // namespace

TEST_F(MatchHostTest, ARoomPlaysItsWholeMatchInOrderStoresTheResultsAndThenCloses) {
    open(2);
    run(1500);  // {t: 1}, {t: 0}, the start
    const std::string room = rid();
    ASSERT_FALSE(room.empty());
    EXPECT_TRUE(rooms->status()[0]["started"]);
    // The match began half a second ago, so 7.5 of its 6 + 2 seconds remain, rounded up to 8.
    EXPECT_EQ(rooms->rejoinSeconds("u1", room, now), 8) << "the countdown and the round";
    run(12'000);

    const auto chats = people.chats("u1");
    // What each push is, in the order heard, with a run of frames written once.
    std::vector<std::string> story;
    // Consecutive frames collapse into one entry, because their number is checked separately
    // below. Clock pushes keep their value, giving entries such as wtm 6, while start, EOG and
    // data stand by name.
    for (const auto& h : chats) {
        std::string kind = isFrame(h.body) ? "frame" : isStartData(h.body) ? "start" : h.body.begin().key();
        if (kind != "frame" || story.empty() || story.back() != "frame")
            story.push_back(kind == "frame" || kind == "start" || kind == "EOG" || kind == "data"
                                ? kind
                                : kind + " " + h.body.begin()->dump());
    }
    EXPECT_EQ(story, (std::vector<std::string>{"t 1",   "t 0",   "start", "wtm 6", "frame", "wtm 5", "frame", "wtm 4",
                                               "frame", "wtm 3", "frame", "wtm 2", "frame", "wtm 1", "frame", "wtm 0",
                                               "tm 2",  "frame", "tm 1",  "frame", "tm 0",  "frame", "EOG",   "data"}));

    const auto start = std::find_if(chats.begin(), chats.end(), [](const Heard& h) { return isStartData(h.body); });
    ASSERT_NE(start, chats.end());
    const long long startedAt = start->at;
    const auto frames = framesOf(chats);
    // Eight seconds at 20 frames are 160 intervals, which have 161 ends.
    ASSERT_EQ(frames.size(), 161u) << "20 a second from the first wtm to the end, both ends included";
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i].ts, startedAt + 50 * static_cast<long long>(i)) << "stamped by the server clock";
        ASSERT_EQ(frames[i].blocks.size(), 3u) << "every player's block";
    }

    // EOG and data are separate pushes here; with the eogWithData switch on they are one.
    const auto eog = std::find_if(chats.begin(), chats.end(), [](const Heard& h) { return h.body.contains("EOG"); });
    const auto data = std::find_if(chats.begin(), chats.end(), [](const Heard& h) { return h.body.contains("data"); });
    ASSERT_TRUE(eog != chats.end() && data != chats.end());
    EXPECT_GE(data->at - eog->at, 100);
    const json& results = data->body["data"];
    ASSERT_EQ(results.size(), 3u) << results;
    for (const auto& [uid, r] : results.items())
        EXPECT_TRUE(r.contains("points") && r.contains("profile") && r.contains("boost")) << uid;

    const auto stored = store.find("u1");
    ASSERT_TRUE(stored);
    EXPECT_GE(stored->exp, 100) << "the match's experience is stored";
    // The pushed profile must carry the total after the match, as it is stored.
    EXPECT_EQ(results["u1"]["profile"]["exp"], stored->exp);

    EXPECT_TRUE(rooms->status().empty()) << "the room closes once the results are out";
    EXPECT_EQ(rooms->rejoinSeconds("u1", room, now), -1);
    EXPECT_FALSE(rooms->reconnect("u1", now));
    EXPECT_TRUE(rooms->join({"u1", "one", "r2", {}}, room, now).contains("min")) << "a new room";
}

TEST_F(MatchHostTest, AnAwayPlayerHearsAndMovesNothingUntilItIsBack) {
    open(30);
    // One second to the start, six of countdown and half a second of play.
    run(1000 + 6500);  // into play
    const std::string room = rid();
    const std::string moveRight = "connector.gameHandler.moveRight";
    EXPECT_FALSE(rooms->matchRoute("bot", moveRight, json::object()));

    rooms->connectionLost("u1", now);
    const std::size_t heardBefore = people.chats("u1").size();
    run(1000);
    // The clock ran for a second of play, in which some 20 frames would have gone to a present
    // player.
    EXPECT_EQ(people.chats("u1").size(), heardBefore) << "nothing while away";
    EXPECT_FALSE(rooms->matchRoute("u1", moveRight, json::object())) << "no intents while away";
    EXPECT_GT(rooms->rejoinSeconds("u1", room, now), 0) << "the seat stays";

    ASSERT_TRUE(rooms->reconnect("u1", now));
    run(200);
    const auto chats = people.chats("u1");
    ASSERT_GT(chats.size(), heardBefore);
    // These are all the frames since the start; only the last, sent after the return, gives the
    // position to measure from.
    const auto before = framesOf(chats);
    ASSERT_FALSE(before.empty()) << "frames again";
    const double x0 = before.back().block('A')->x;
    EXPECT_TRUE(rooms->matchRoute("u1", moveRight, json::object()));
    run(500);
    EXPECT_GT(framesOf(people.chats("u1")).back().block('A')->x, x0 + 100) << "the intent moved the fighter";
}

TEST_F(MatchHostTest, TheSwitchesActOnTheRunningMatch) {
    switches.lateFramesMs = 300;
    switches.dropInMatchMs = 1500;
    open(30);
    run(1000);  // the start
    run(1600);
    // 1600 ms into the match is past the 1500 ms of the switch. The callback only records the uid,
    // so the person stays connected and goes on hearing frames.
    EXPECT_EQ(dropped, std::vector<std::string>{"u1"}) << "the person's sockets, not the bots'";
    auto chats = people.chats("u1");
    ASSERT_TRUE(isFrame(chats.back().body));
    // The push goes out on time; only the stamp inside the frame is 300 ms behind.
    EXPECT_EQ(matchtest::readFrame(chats.back().body["msg"])->ts, chats.back().at - 300) << "stamped late";

    switches.malformedFrame = "noA";
    // Fifty ms hold exactly one frame, the one to be spoiled; the next fifty hold the one that
    // must read again.
    run(50);
    chats = people.chats("u1");
    ASSERT_TRUE(isFrame(chats.back().body));
    const std::string malformed = chats.back().body["msg"];
    EXPECT_EQ(malformed.find('A'), std::string::npos) << malformed;
    EXPECT_TRUE(switches.malformedFrame.empty()) << "the switch clears itself";
    run(50);
    EXPECT_TRUE(matchtest::readFrame(people.chats("u1").back().body["msg"])) << "once";

    switches.eogWithData = true;
    // Forty seconds outlast the 6 + 30 of the match, so the last push is the one that ends it.
    run(40'000);
    EXPECT_EQ(dropped.size(), 1u) << "once per match";
    const auto last = people.chats("u1").back().body;
    EXPECT_TRUE(last.contains("EOG") && last.contains("data")) << last;
}
