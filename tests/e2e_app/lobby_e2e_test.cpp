// The real client, headless, through the lobby against the stand-in server's rooms: the room fills
// with bots and counts down, the start data comes, ten pings calibrate the clock and the match
// scene is asked for; a server clock ahead of the local one; a rejoin answered at once and one never
// answered; a Leave before the room reply.
#include <gtest/gtest.h>

#include "engine/input/touch_driver.h"
#include "frame/set_get_class.h"
#include "net/lobby_connector.h"
#include "support/game_run.h"
#include "support/temp_dir.h"

using e2e_app::GameRun;
using e2e_app::StandInServer;
using nlohmann::json;

namespace {

const char* kJoinRoom = "connector.roomHandler.joinRoom";
const char* kLeaveRoom = "connector.roomHandler.leaveRoom";
const char* kPing = "connector.gameHandler.getPing";

// A quick room: one person, filled by nine bots after a second, started after three.
const std::vector<std::string> kQuickRoom = {"--room-size", "10", "--room-min",      "5", "--room-countdown", "3",
                                             "--room-bots", "9",  "--room-bot-wait", "1"};

// The server is declared after the directory its path lies in, so it is destroyed first, while
// that directory still exists.
struct LobbyE2E : ::testing::Test {
    testsupport::TempDir dir{"kr-e2e-lobby"};
    StandInServer server{dir.path / "server"};
    // The callbacks given to the connector count here through this. The fixture outlives the runs,
    // which are locals of the test bodies.
    int leaves = 0, disconnects = 0;

    void SetUp() override { ASSERT_TRUE(server.start(kQuickRoom)) << server.log(); }

    // Expects rather than asserts, since a fatal assertion can't be used in a function that
    // returns a value. The two texts are watched from here, before the lobby starts, so that ones
    // shown only briefly are still on record when a test asks for them later.
    std::unique_ptr<GameRun> toMenu(bool matchScene = true) {
        GameRun::Overrides o;
        o.matchScene = matchScene;
        auto run = std::make_unique<GameRun>(server, dir.path / "client", o);
        EXPECT_TRUE(run->untilMenu()) << server.log();
        run->watch("lobby.status");
        run->watch("lobby.countdown");
        return run;
    }
    std::shared_ptr<net::LobbyConnetor> connector(GameRun& run) {
        return run.app->config().classes.get<net::LobbyConnetor>(frame::keys::LOBBY_CONNECT);
    }
    // The two callbacks differ only by position: the first is the leave, the second the
    // disconnect. The assertion ends this helper alone, not the test that called it.
    void start(GameRun& run, bool reconnect = false) {
        auto c = connector(run);
        ASSERT_TRUE(c);
        c->start(
            run.app->scenes().current()->view(), "h1", [this] { ++leaves; }, [this] { ++disconnects; }, reconnect);
    }
    // Polls the server every few frames only: each look is an HTTP request.
    bool runUntilServer(GameRun& run, const std::function<bool()>& done, double seconds = 30) {
        // The count comes first in the condition, so the server is asked on looks 25, 50, 75 and
        // so on. A state that comes and goes between two of them is missed, so wait for something
        // that lasts.
        int n = 0;
        return run.runUntil([&] { return ++n % 25 == 0 && done(); }, seconds);
    }
    // Through a whole start to the match scene.
    void playToMatch(GameRun& run) {
        start(run);
        ASSERT_TRUE(run.runUntil([&] { return !run.match.empty(); }, 40)) << server.log();
    }
};

}  // namespace

TEST_F(LobbyE2E, RoomCountdownStartDataTenPingsThenTheMatchSceneWithTheOffsetStored) {
    auto run = toMenu();
    playToMatch(*run);
    // The extra parentheses keep the preprocessor from splitting the macro's argument at the comma
    // inside the braces.
    EXPECT_EQ(run->match[0], (json{{"reconnect", false}}));
    EXPECT_EQ(run->currentScene(), frame::keys::GAME_SCENE);
    // The texts are looked up in the watch record because the pop-up that showed them is gone by
    // now.
    EXPECT_TRUE(run->saw("lobby.countdown", "00:03")) << ::testing::PrintToString(run->watched["lobby.countdown"]);
    EXPECT_TRUE(run->saw("lobby.status", "Getting Krandors Ready!"));
    EXPECT_EQ(run->app->stage().root()->findByName("lobby"), nullptr) << "the pop-up went with the hand-over";

    frame::SetGetClass sg(run->app->state());
    EXPECT_EQ(sg.getPlayerCount(), 10) << "one person and nine bots";
    ASSERT_TRUE(sg.getMapId());
    EXPECT_TRUE(*sg.getMapId() >= "M1" && *sg.getMapId() <= "M6") << *sg.getMapId();
    EXPECT_EQ(sg.getLocalPlayerIndex(), "A");
    ASSERT_TRUE(sg.getServerClockOffSet() && sg.getRoundTripTime());
    EXPECT_LT(std::abs(*sg.getServerClockOffSet()), 100) << "one machine, one clock";
    EXPECT_GE(*sg.getRoundTripTime(), 0);
    EXPECT_LT(*sg.getRoundTripTime(), 500);
    // The preference must equal the offset held in the state exactly, with no tolerance.
    EXPECT_EQ(run->app->preferences().getValue("serverClockOffSetAvg"), json(*sg.getServerClockOffSet()));
    EXPECT_TRUE(run->stored("RID") && run->stored("RID")->size() > 1) << "the room id is kept for a rejoin";
    EXPECT_EQ(server.received(kPing), 12) << "eleven probes and the result";
    EXPECT_EQ(server.received(kJoinRoom), 1);
    EXPECT_EQ(disconnects, 0);
    const std::string log = server.log();
    for (const char* event : {"opened", "joins with h1", "9 bots join", "starts on M"})
        EXPECT_NE(log.find(event), std::string::npos) << event;
}

TEST_F(LobbyE2E, AServerClockAheadIsMeasuredBeforeTheHandOver) {
    // SetUp has already started a server with the plain flags, so it is stopped before one with
    // the clock flag takes its place.
    server.stop();
    std::vector<std::string> ahead = kQuickRoom;
    ahead.insert(ahead.end(), {"--clock-offset", "5000"});
    ASSERT_TRUE(server.start(ahead)) << server.log();
    auto run = toMenu();
    playToMatch(*run);
    frame::SetGetClass sg(run->app->state());
    ASSERT_TRUE(sg.getServerClockOffSet());
    // The sign matters: a server 5000 ms ahead must give about +5000, within 4900 to 5100, and not
    // -5000.
    EXPECT_NEAR(*sg.getServerClockOffSet(), 5000, 100);
    EXPECT_EQ(run->currentScene(), frame::keys::GAME_SCENE);
    EXPECT_EQ(disconnects, 0);
}

TEST_F(LobbyE2E, ARejoinAnsweredAtOnceTakesOneAttempt) {
    auto run = toMenu();
    playToMatch(*run);
    // The server's count already includes the first start's pings, so the rejoin is measured as a
    // difference from here.
    const int probes = server.received(kPing);
    start(*run, true);
    ASSERT_TRUE(run->runUntil([&] { return run->match.size() >= 2; }, 30)) << server.log();
    EXPECT_EQ(run->match[1], (json{{"reconnect", true}}));
    EXPECT_EQ(server.received(kJoinRoom), 2);
    // 1 + 10 + 1 = 12; a second attempt would add its own probe and make it 13.
    EXPECT_EQ(server.received(kPing) - probes, 12) << "one attempt's probe, ten more and the result";
    EXPECT_NE(server.log().find("rejoins the match"), std::string::npos);
    EXPECT_TRUE(run->app->alerts().shown().empty());
}

TEST_F(LobbyE2E, ARejoinNeverAnsweredIsGivenUpAtNineSeconds) {
    auto run = toMenu();
    playToMatch(*run);
    const int probes = server.received(kPing);
    // Set only after the first match has been reached, because that start needs its pings answered
    // to calibrate the clock.
    ASSERT_TRUE(server.setSwitches({{"pings", {{"drop", {"*"}}}}}).is_object());
    start(*run, true);
    const double began = run->now();
    ASSERT_TRUE(run->runUntil([&] { return !run->app->alerts().shown().empty(); }, 20));
    const double after = run->now() - began;
    // now() is in milliseconds while the limits of runUntil are in seconds. Three attempts 3 s
    // apart end at 9000, and the upper bound leaves 2 s of slack.
    EXPECT_GE(after, 9000);
    EXPECT_LT(after, 11000);
    EXPECT_EQ(run->app->alerts().shown()[0].title, "Oops!");
    EXPECT_NE(run->app->stage().root()->findByName("alert"), nullptr) << "drawn for the player";
    // Giving up goes through the leave callback, not the disconnect one.
    EXPECT_EQ(leaves, 1);
    EXPECT_EQ(disconnects, 0);
    EXPECT_EQ(run->app->stage().root()->findByName("lobby"), nullptr);
    // A fourth attempt at 9 s would make this 4, so the give-up must come in its place.
    EXPECT_EQ(server.received(kPing) - probes, 3) << "attempts at 0, 3 and 6 s";
    EXPECT_TRUE(runUntilServer(*run, [&] { return server.received(kLeaveRoom) == 1; }));
    EXPECT_TRUE(run->networker()->isConnected()) << "the connection is left as it is";
}

TEST_F(LobbyE2E, ALeaveBeforeTheReplyTakesEffectFiveSecondsLater) {
    // A room that does not start while the test waits.
    server.stop();
    std::vector<std::string> slow = kQuickRoom;
    // Index 5 is the value after --room-countdown, so 3 seconds become 60. It depends on the order
    // of kQuickRoom: moving a flag there means changing the index here.
    slow[5] = "60";
    ASSERT_TRUE(server.start(slow)) << server.log();
    // The 7 s delay outlasts the 5 s wait of a Leave, so the leave takes effect while the join is
    // still unanswered. It has to be set before the join is sent.
    ASSERT_TRUE(server.setSwitches({{"delay", {{kJoinRoom, 7000}}}}).is_object());
    auto run = toMenu();
    start(*run);
    ASSERT_TRUE(run->runUntil([&] { return run->app->stage().root()->findByName("lobby.leave") != nullptr; }, 10));
    engine::input::TouchDriver touch(run->app->input());
    ASSERT_TRUE(touch.tap(run->app->stage().root()->findByName("lobby.leave")));
    // Timers count from the frame they were set in.
    const double pressed = run->app->runtime().frameTime();
    EXPECT_EQ(run->textOf("lobby.status"), "Leaving room please wait..");
    ASSERT_TRUE(run->runUntil([&] { return leaves == 1; }, 10));
    EXPECT_GE(run->now() - pressed, 5000);
    // The bound stays below the 7000 ms delay of the reply, to tell a leave made by the timer from
    // one that waited for the reply.
    EXPECT_LT(run->now() - pressed, 6500);
    EXPECT_EQ(run->app->stage().root()->findByName("lobby"), nullptr);
    // The count has to be seen at 1 before the late reply raises it to 2, so this look comes
    // straight after the leave.
    EXPECT_TRUE(runUntilServer(*run, [&] { return server.received(kLeaveRoom) == 1; }));
    // The reply that comes after the leave only makes the client leave once more.
    EXPECT_TRUE(runUntilServer(
        *run, [&] { return server.received(kLeaveRoom) == 2; }, 10))
        << server.log();
    // Checked after the second leave, when the late reply has been handled: it must not carry the
    // player into a match.
    EXPECT_TRUE(run->match.empty());
    EXPECT_EQ(disconnects, 0);
    EXPECT_TRUE(runUntilServer(*run, [&] {
        auto s = server.status();
        // Without the contains check, a status lacking rooms would pass: indexing a missing key of
        // a non-const json object inserts a null, and a null counts as empty.
        return s.contains("rooms") && s["rooms"].empty();
    })) << server.status().dump();
}
