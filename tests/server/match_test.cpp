#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "server/match.h"
#include "server/player_store.h"
#include "support/match_fixture.h"
#include "support/test_client.h"

namespace {

using matchtest::Frame;
using matchtest::json;
using matchtest::seat;
using server::Match;
using server::MatchSeat;

constexpr long long kT0 = 1'000'000;  // the manual clock at the match's start

class MatchTest : public ::testing::Test {
protected:
    void SetUp() override { rec.clock = &now; }

    void make(std::vector<MatchSeat> seats, server::MatchSettings s, server::Arena arena = matchtest::fixtureArena(),
              server::PlayerStore* store = nullptr, std::uint64_t seed = 7) {
        settings = s;
        match = std::make_unique<Match>(server::MatchSetup{"room1", "M1", std::move(seats)}, std::move(arena), s, rec,
                                        store, seed);
    }
    static server::MatchSettings shortMatch(int seconds) {
        server::MatchSettings s;
        s.lengthSeconds = seconds;
        s.countdownSeconds = 6;  // the timelines below count from it
        return s;
    }
    void start() {
        now = kT0;
        match->start(now);
    }
    // The clock moves on in frame steps, as the server's timer drives it.
    void runTo(long long t) {
        while (now < t) {
            now = std::min(t, now + 50);
            match->advance(now);
        }
    }
    void runFor(long long ms) { runTo(now + ms); }
    std::vector<Frame> framesSince(std::size_t push) const {
        matchtest::Recorder tail;
        tail.pushes.assign(rec.pushes.begin() + static_cast<std::ptrdiff_t>(push), rec.pushes.end());
        return tail.frames();
    }
    // The frame of push i, when it is one.
    std::optional<Frame> frameAt(std::size_t i) const {
        const json& body = rec.pushes[i].body;
        if (!body.contains("msg") || !body["msg"].is_string()) return std::nullopt;
        return matchtest::readFrame(body["msg"].get<std::string>());
    }
    Frame lastFrame() const {
        for (std::size_t i = rec.pushes.size(); i-- > 0;)
            if (auto f = frameAt(i)) return *f;
        ADD_FAILURE() << "no frame";
        return {};
    }
    Match::FighterState fighter(const std::string& uid) const {
        for (const auto& f : match->fighters())
            if (f.uid == uid) return f;
        ADD_FAILURE() << "no fighter " << uid;
        return {};
    }
    // Two persons level with each other on the floor, 500 apart, A on the left.
    void duel(server::PlayerStore* store = nullptr) {
        MatchSeat a = seat("alice", 0), b = seat("bob", 1);
        a.spawn = server::Point{256, 909};
        b.spawn = server::Point{756, 909};
        make({a, b}, shortMatch(60), matchtest::fixtureArena(), store);
        start();
        runTo(kT0 + 6000);  // play begins
    }
    // Alice shoots right every 100 ms until bob is dead; the push index of the frame that marks it.
    std::size_t shootBobDead() {
        for (int i = 0; i < 200 && fighter("bob").alive; ++i) {
            match->intent("alice", "shoot", json::array({"s0e"}));
            runFor(100);
        }
        EXPECT_FALSE(fighter("bob").alive);
        runFor(50);  // the frame after the kill
        for (std::size_t i = 0; i < rec.pushes.size(); ++i)
            if (auto f = frameAt(i); f && f->block('B')->mark == '0') return i;
        ADD_FAILURE() << "no frame marks the kill";
        return 0;
    }

    // Members are destroyed in reverse order, so the match goes first, while the recorder it
    // pushes to and the clock the recorder reads still exist.
    long long now = 0;
    matchtest::Recorder rec;
    server::MatchSettings settings;
    std::unique_ptr<Match> match;
};

TEST_F(MatchTest, CountdownClockFramesAndTheEndInOrder) {
    make({seat("alice", 0), seat("bob", 1)}, shortMatch(3));
    // Before the start the whole match is still ahead: 6 seconds of countdown plus 3 of play.
    EXPECT_EQ(match->rejoinSeconds(0), 9);
    start();
    runTo(kT0 + 20000);

    std::vector<std::pair<long long, json>> clock;
    std::vector<long long> frameTimes;
    for (const auto& p : rec.pushes) {
        if (p.body.contains("msg")) frameTimes.push_back(p.at - kT0);
        else clock.emplace_back(p.at - kT0, p.body);
    }
    // At 6000 the countdown ends and play begins, so wtm 0 and tm 3 fall together; tm 0 and EOG do
    // the same at 9000.
    const std::vector<std::pair<long long, json>> expected = {
        {0, {{"wtm", 6}}},    {1000, {{"wtm", 5}}}, {2000, {{"wtm", 4}}}, {3000, {{"wtm", 3}}},
        {4000, {{"wtm", 2}}}, {5000, {{"wtm", 1}}}, {6000, {{"wtm", 0}}}, {6000, {{"tm", 3}}},
        {7000, {{"tm", 2}}},  {8000, {{"tm", 1}}},  {9000, {{"tm", 0}}},  {9000, {{"EOG", true}}},
    };
    ASSERT_EQ(clock.size(), expected.size() + 1) << json(clock).dump();
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(clock[i], expected[i]) << i;
    EXPECT_GE(clock.back().first, 9100);  // the results come at least 100 ms after EOG
    const json& data = clock.back().second["data"];
    ASSERT_EQ(data.size(), 2u);
    for (const char* uid : {"alice", "bob"})
        for (const char* key : {"points", "profile", "boost"}) EXPECT_TRUE(data[uid].contains(key)) << uid << key;

    // A frame every 50 ms from the first wtm to the end, each stamped with the time it went out.
    ASSERT_EQ(frameTimes.size(), 9000u / 50 + 1);
    const auto frames = rec.frames();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frameTimes[i], long(i) * 50);
        EXPECT_EQ(frames[i].ts, kT0 + long(i) * 50);
        ASSERT_EQ(frames[i].blocks.size(), 2u);
    }
    // The pushes at one instant: the clock first, then the frame, then EOG.
    const auto at9000 = std::find_if(rec.pushes.begin(), rec.pushes.end(),
                                     [](const auto& p) { return p.body.contains("tm") && p.body["tm"] == 0; });
    ASSERT_NE(at9000, rec.pushes.end());
    // Looking at neighbours in the push list checks the order, which equal time stamps cannot
    // show.
    EXPECT_TRUE((at9000 + 1)->body.contains("msg"));
    EXPECT_TRUE((at9000 + 2)->body.contains("EOG"));

    EXPECT_TRUE(match->finished());
    EXPECT_FALSE(match->nextDueMs());
    EXPECT_EQ(match->rejoinSeconds(now), -1);
    const std::size_t count = rec.pushes.size();
    runFor(5000);
    EXPECT_EQ(rec.pushes.size(), count);
}

TEST_F(MatchTest, RejoinSecondsAndTheNextDueTimeFollowTheClock) {
    make({seat("alice", 0)}, shortMatch(60));
    start();
    // The first frame went out in start itself, so the next is one step later.
    EXPECT_EQ(match->nextDueMs(), kT0 + 50);
    EXPECT_EQ(match->rejoinSeconds(now), 66);
    runTo(kT0 + 6500);
    EXPECT_EQ(match->rejoinSeconds(now), 60);  // 59.5 s of play left, rounded up
    runTo(kT0 + 66000);
    // Ending is the gap between EOG and the results: no seconds are left, yet the match still has
    // something due.
    EXPECT_EQ(match->phase(), Match::Phase::Ending);
    EXPECT_EQ(match->rejoinSeconds(now), 0);
    EXPECT_EQ(match->nextDueMs(), kT0 + 66000 + settings.resultsDelayMs);

    // A late timer plays everything it missed, in order.
    make({seat("alice", 0)}, shortMatch(60));
    rec.pushes.clear();
    start();
    // Setting the clock directly skips runTo's small steps, so one call has 2000 / 50 = 40 frames
    // to catch up on after the first.
    now = kT0 + 2000;
    match->advance(now);
    EXPECT_EQ(rec.frames().size(), 41u);
}

TEST_F(MatchTest, IntentsMoveAFighterOnlyInPlayAndTheCodesFollowIt) {
    MatchSeat a = seat("alice", 0);
    a.spawn = server::Point{700, 909};
    make({a}, shortMatch(60));
    start();
    match->intent("alice", "moveRight", json::object());
    runTo(kT0 + 5000);
    EXPECT_EQ(fighter("alice").body.x, 700);  // the countdown holds everyone

    runTo(kT0 + 6000);
    // The intent is sent again, so the run is measured from the first moment of play.
    EXPECT_TRUE(match->intent("alice", "moveRight", json::object()));
    const std::size_t mark = rec.pushes.size();
    runFor(500);
    const double speed = server::fighterParams("r2", {}).runSpeed;
    EXPECT_NEAR(fighter("alice").body.x, 700 + speed * 0.5, speed * 0.011);
    for (const Frame& f : framesSince(mark)) EXPECT_NE(f.block('A')->code, '-');
    EXPECT_EQ(lastFrame().block('A')->code, 'R');

    match->intent("alice", "jump", json::object());
    runFor(100);
    // N is the code in the air while still moving right, O the same to the left and M without
    // sideways movement.
    EXPECT_EQ(lastFrame().block('A')->code, 'N');
    match->intent("alice", "moveLeft", json::object());
    runFor(100);
    EXPECT_EQ(lastFrame().block('A')->code, 'O');
    match->intent("alice", "stop", json::object());
    runFor(100);
    EXPECT_EQ(lastFrame().block('A')->code, 'M');
    runFor(1500);  // landed, up on the ledge it jumped through
    EXPECT_EQ(lastFrame().block('A')->code, '-');
    EXPECT_TRUE(fighter("alice").body.onGround);
    // The body's y is its centre: the ledge at 768 less a half height of 115 gives 653.
    EXPECT_EQ(fighter("alice").body.y, 768 - 115);

    match->intent("alice", "moveLeft", json::object());
    // The lost connection cancels the moveLeft given just before, with no step in between, so x is
    // the same half a second later.
    match->connectionLost("alice");  // the fighter is left standing
    const double x = fighter("alice").body.x;
    runFor(500);
    EXPECT_EQ(fighter("alice").body.x, x);

    EXPECT_FALSE(match->intent("nobody", "jump", json::object()));
    EXPECT_FALSE(match->intent("alice", "fly", json::object()));
    // Wrong arguments for shoot: an object, an angle it does not accept, two entries, and a number
    // instead of text.
    for (const json& bad : {json::object(), json::array({"s90e"}), json::array({"s0e", "s0e"}), json::array({0})})
        EXPECT_FALSE(match->intent("alice", "shoot", bad)) << bad;
}

TEST_F(MatchTest, AKillIsMarkedInOneFrameTheDeadAreLeftAloneAndTheRespawnIsMarkedOnce) {
    duel();
    const std::size_t killFrame = shootBobDead();
    const long long killedAt = rec.pushes[killFrame].at;

    auto frames = framesSince(0);
    int marks = 0, hitsOnBob = 0, shots = 0;
    for (const Frame& f : frames) {
        // The comparison counts as 1 or 0. K is a shot and P a hit, whose victim 1 is bob's seat;
        // the events sit in the shooter's block.
        marks += f.block('B')->mark == '0';
        for (const auto& e : f.block('A')->events) {
            shots += e.kind == 'K';
            hitsOnBob += e.kind == 'P' && e.victim == 1;
        }
    }
    EXPECT_EQ(marks, 1);
    EXPECT_GE(hitsOnBob, 3);  // a hit takes a part of the health, not all of it
    EXPECT_GE(shots, hitsOnBob);
    const Frame kill = *frameAt(killFrame);
    EXPECT_EQ(kill.block('B')->health, 0);
    EXPECT_EQ(kill.block('B')->deaths, 1);
    EXPECT_EQ(kill.block('A')->kills, 1);

    // While dead: bob's intents do nothing, alice's bullets pass through him.
    const double x = fighter("bob").body.x;
    const std::size_t dead = rec.pushes.size();
    // Fifty rounds of 100 ms make five seconds, which end before bob's respawn at six.
    for (int i = 0; i < 50; ++i) {
        for (const char* name : {"moveLeft", "jump"}) match->intent("bob", name, json::object());
        match->intent("bob", "shoot", json::array({"s180e"}));
        match->intent("alice", "shoot", json::array({"s0e"}));
        runFor(100);
    }
    EXPECT_EQ(fighter("bob").body.x, x);
    for (const Frame& f : framesSince(dead)) {
        EXPECT_EQ(f.block('B')->health, 0);
        // No mark at all is the number 0, unlike the character '0', which names fighter A as the
        // killer.
        EXPECT_EQ(f.block('B')->mark, 0);
        for (const auto& e : f.block('A')->events) EXPECT_NE(e.kind, 'P');
        EXPECT_TRUE(f.block('B')->events.empty());
    }

    runTo(killedAt + 7000);
    int respawns = 0;
    long long respawnedAt = 0;
    for (std::size_t i = killFrame; i < rec.pushes.size(); ++i) {
        const auto f = frameAt(i);
        if (!f || f->block('B')->mark != 'Q') continue;
        ++respawns;
        respawnedAt = rec.pushes[i].at;
        EXPECT_EQ(f->block('B')->health, 100);
    }
    EXPECT_EQ(respawns, 1);
    EXPECT_GE(respawnedAt - killedAt, 6000);
    EXPECT_LE(respawnedAt - killedAt, 6050);
    const auto bob = fighter("bob");
    EXPECT_TRUE(bob.alive);
    const auto& spawns = match->arena().spawns();
    // Exact comparison works because a body standing on a surface does not drift from where it was
    // put.
    EXPECT_TRUE(std::any_of(spawns.begin(), spawns.end(),
                            [&](const server::Point& p) { return p.x == bob.body.x && p.y == bob.body.y; }));
    match->intent("bob", "moveRight", json::object());
    runFor(200);
    EXPECT_GT(fighter("bob").body.x, bob.body.x);
}

TEST_F(MatchTest, FaultsChangeTheFramesAndTheEndAsAsked) {
    duel();
    match->faults().repeatKillMark = true;
    const std::size_t killFrame = shootBobDead();
    auto marks = 0;
    for (const Frame& f : framesSince(killFrame)) marks += f.block('B')->mark == '0';
    EXPECT_EQ(marks, 2);  // in two frames in a row
    EXPECT_EQ(framesSince(killFrame).at(1).block('B')->mark, '0');

    match->faults().lateMs = 700;
    runFor(50);
    EXPECT_EQ(lastFrame().ts, now - 700);
    match->faults().lateMs = 0;

    match->malformNextFrame(server::FrameFault::NoA);
    runFor(100);
    // 100 ms give two frames: the one before the last push is the broken one, and the last must
    // read again.
    const std::string broken = rec.pushes[rec.pushes.size() - 2].body["msg"];
    EXPECT_EQ(broken.find('A'), std::string::npos) << broken;
    EXPECT_TRUE(matchtest::readFrame(rec.pushes.back().body["msg"]));  // one frame only

    match->faults().eogWithData = true;
    // 66000 is the end of play. With eogWithData the results go out in the same push, so the match
    // is finished at once without the usual delay.
    runTo(kT0 + 66000);
    const json& last = rec.pushes.back().body;
    EXPECT_EQ(last["EOG"], true);
    EXPECT_EQ(last["data"].size(), 2u);
    EXPECT_TRUE(match->finished());
}

TEST_F(MatchTest, TheResultsAddExperiencePointsKillsAndTheWinToTheStoredProfiles) {
    const std::string dir = server_test::freshDir("match_results");
    server::PlayerStore store;
    std::string error;
    ASSERT_TRUE(store.open(dir, error)) << error;
    server::Player alice, bob;
    alice.uid = "alice";
    alice.secid = "s1";
    alice.exp = 1000;  // 50 short of level 2
    alice.kills = 4;
    bob.uid = "bob";
    bob.secid = "s2";
    bob.exp = 10;
    bob.medals = 2;
    ASSERT_TRUE(store.insert(alice) && store.insert(bob));

    duel(&store);
    shootBobDead();
    runTo(kT0 + 67000);
    ASSERT_TRUE(match->finished());
    const json data = rec.pushes.back().body["data"];

    const auto a = store.find("alice"), b = store.find("bob");
    ASSERT_TRUE(a && b);
    // Both get the experience for playing; alice's one kill adds killXp, and the sum lifts her
    // over the level boundary, which earns one point.
    EXPECT_EQ(a->exp, 1000 + settings.matchXp + settings.killXp);
    EXPECT_EQ(a->points, 1);  // level 1 to 2
    EXPECT_EQ(a->kills, 5);
    EXPECT_EQ(a->medals, 1);
    EXPECT_EQ(a->boostGems, settings.boostGems);
    EXPECT_EQ(b->exp, 10 + settings.matchXp);
    EXPECT_EQ(b->points, 0);
    // Bob lost, so the 2 medals he came with stay as they are; alice's win took hers from 0 to 1.
    EXPECT_EQ(b->medals, 2);
    EXPECT_EQ(data["alice"]["points"], 1);
    EXPECT_EQ(data["alice"]["profile"],
              (json{{"chars", a->chars}, {"exp", a->exp}, {"gems", a->gems}, {"kills", 5}, {"medals", 1}}));
    EXPECT_EQ(data["alice"]["boost"], (json{{"gems", settings.boostGems}, {"xp", settings.boostXp}, {"games", 1}}));
    EXPECT_EQ(data["bob"]["profile"]["exp"], b->exp);
}

TEST_F(MatchTest, StartDataNamesEverySeatAtItsSpawnWithItsBulletsAndSkipsClashingSeats) {
    // Carol asks for seat 1, which bob already holds, and the earlier seat in the list keeps the
    // letter.
    MatchSeat a = seat("alice", 0), b = seat("bob", 1), clash = seat("carol", 1), bot = seat("bot1", 2, true);
    a.skin = "s1";
    b.spawn = server::Point{1000, 653};
    make({a, b, clash, bot}, shortMatch(60));
    const json sd = match->startData();
    EXPECT_EQ(sd["mid"], "1");
    EXPECT_EQ(sd["rid"], "room1");
    EXPECT_FALSE(sd.contains("carol"));  // letter B is taken
    EXPECT_EQ(sd.size(), 2u + 3u);
    const auto eye = server::fighterParams("s1", {});
    // Alice has no spawn of her own and gets the arena's first point; bob's is used as given.
    EXPECT_EQ(sd["alice"], (json{{"i", "A"},
                                 {"n", 0},
                                 {"username", "alice"},
                                 {"s", "s1"},
                                 {"c", "a"},
                                 {"x", 256.0},
                                 {"y", 909.0},
                                 {"bS", eye.bulletSpeed},
                                 {"bR", eye.bulletRange},
                                 {"m", "M1"}}));
    EXPECT_EQ(sd["bob"]["x"], 1000.0);
    EXPECT_EQ(sd["bot1"]["x"], 2150.0);  // the arena's third spawn point for the third seat
    EXPECT_FALSE(match->hasSeat("carol"));
    EXPECT_TRUE(match->hasSeat("bot1"));
}

// A person who does nothing and nine bots on the first stand-in arena, for a whole 60-second match:
// every frame reads strictly, kills and respawns happen and each is marked as the format says.
TEST_F(MatchTest, ABotMatchOfSixtySecondsHasKillsAndRespawnsMarkedOnce) {
    std::string error;
    auto arena = server::Arena::loadMap(KR_ASSET_DIR, "M1", error);
    ASSERT_TRUE(arena) << error;
    std::vector<MatchSeat> seats = {seat("person", 0)};
    for (int i = 1; i < 10; ++i) {
        seats.push_back(seat("bot" + std::to_string(i), i, true));
        // Seat 0 is the person, so bot i takes skin i - 1; nine different skins bring different
        // fighters into play.
        seats.back().skin = std::vector<std::string>{"r1", "r3", "h1", "f1", "s1", "a1", "g1", "t1", "d1"}[i - 1];
    }
    make(seats, shortMatch(60), *arena, nullptr, 42);
    start();
    runTo(kT0 + 70000);
    ASSERT_TRUE(match->finished());

    const auto frames = rec.frames();
    ASSERT_EQ(frames.size(), 66u * 20 + 1);
    // Holds the letters that are dead at present, with the time of death. A kill mark adds an
    // entry and a respawn removes it, so a mark on a dead fighter or a respawn of a living one is
    // caught.
    std::map<char, long long> diedAt;
    int kills = 0, respawns = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        ASSERT_EQ(f.blocks.size(), 10u);
        std::map<char, int> killsNamed;
        for (const auto& b : f.blocks) {
            EXPECT_GE(b.x, 0);
            EXPECT_LE(b.x, arena->width());
            EXPECT_LE(b.y, arena->height());
            const auto* before = i ? frames[i - 1].block(b.letter) : nullptr;
            if (b.mark >= '0' && b.mark <= '9') {
                ++kills;
                // The mark names the killer by number: '0' is A, '3' is D.
                ++killsNamed[static_cast<char>('A' + (b.mark - '0'))];
                EXPECT_EQ(b.health, 0);
                ASSERT_TRUE(before);
                EXPECT_EQ(b.deaths, before->deaths + 1);
                EXPECT_FALSE(diedAt.count(b.letter)) << "marked twice";
                diedAt[b.letter] = f.ts;
            } else if (b.mark == 'Q') {
                ++respawns;
                ASSERT_TRUE(diedAt.count(b.letter)) << "a respawn without a death";
                EXPECT_GE(f.ts - diedAt[b.letter], 6000);
                EXPECT_LT(f.ts - diedAt[b.letter], 6100);
                diedAt.erase(b.letter);
                EXPECT_EQ(b.health, 100);
            } else if (before) {
                EXPECT_EQ(b.deaths, before->deaths);
                // In a frame without a mark, health 0 and an entry in diedAt must go together.
                EXPECT_EQ(b.health == 0, diedAt.count(b.letter) == 1) << b.letter << " at " << f.ts;
            }
            for (const auto& e : b.events) {
                if (e.kind != 'P') continue;
                EXPECT_NE(e.victim, b.letter - 'A');
                EXPECT_TRUE(e.victim >= 0 && e.victim <= 9);
            }
        }
        // A second pass, because a killer may come before the victim in the frame: its credits are
        // complete only once every block has been read. The rise in its kills must equal the marks
        // that name it.
        for (const auto& b : f.blocks) {
            const auto* before = i ? frames[i - 1].block(b.letter) : nullptr;
            EXPECT_EQ(b.kills - (before ? before->kills : 0), killsNamed[b.letter]) << b.letter << " at " << f.ts;
        }
    }
    EXPECT_GE(kills, 5);
    EXPECT_GE(respawns, 3);

    // The same seed plays the same match.
    const auto first = rec.pushes;
    rec.pushes.clear();
    // Seats, arena and seed are as before, and start puts the clock back to kT0, so even the time
    // stamps in the frames must be equal.
    make(seats, shortMatch(60), *arena, nullptr, 42);
    start();
    runTo(kT0 + 70000);
    ASSERT_EQ(rec.pushes.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) ASSERT_EQ(rec.pushes[i].body, first[i].body) << i;
}

}  // namespace
