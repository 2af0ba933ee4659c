// The lobby connector on a manual clock with a scripted connection manager and the real pop-up:
// room, countdown, start data, calibration and hand-over; every way it ends on the disconnection
// path; the first map's re-request; the two kinds of leave; the rejoin attempts; and a start's
// steps going quiet when a later start, a leave or the pop-up's end comes first.
#include <gtest/gtest.h>

#include "support/lobby_connector_fixture.h"

using lobby_test::LobbyConnectorFixture;
using nlohmann::json;
using Phase = net::LobbyConnetor::Phase;

namespace {

// GoogleTest builds a fresh object of this type for each TEST_F, so clock, network, store and
// counters start clean per test. A test that loops over several cases shares one object and has to
// reset the state itself.
struct LobbyConnectorTest : ::testing::Test, LobbyConnectorFixture {
    // From the start to the start data of a waiting room that has filled.
    void toStartData() {
        // The order matters: the reply needs a room request to answer, and the reply is what
        // installs the room's message handlers, so the countdown and the start data can be pushed
        // only after it.
        startToRequest();
        network.reply(waitingRoom(json::array({user("tester", "h1")})));
        network.push({{"t", 3}});
        network.push({{"msg", startData()}});
    }
};

}  // namespace

TEST_F(LobbyConnectorTest, RoomCountdownStartDataTenPingsAndTheHandOver) {
    start(false, "h1");
    ASSERT_EQ(network.probes.size(), 1u) << "the file store is probed first";
    EXPECT_TRUE(lobbies.empty());
    network.answerProbe(true);
    ASSERT_TRUE(lobby() && lobby()->isShowing());
    EXPECT_EQ(lobby()->getPlayerCount(), 0);
    ASSERT_EQ(network.joins.size(), 1u) << "the room request goes at once";
    EXPECT_EQ(network.joins[0].options, (json{{"char", "h1"}, {"username", "tester"}, {"v", 1010}, {"p", "a"}}));
    // These three are already in place while the request is unanswered; the reply later swaps in
    // the room's larger map, checked below.
    for (const char* code : {"ojl", "or", "od"}) EXPECT_TRUE(network.map.count(code)) << code;
    EXPECT_EQ(connector->phase(), Phase::Requesting);

    // The waiting room: players with a known fighter show it, others "r2".
    network.reply(waitingRoom(
        json::array({user("tester", "h1"), user("Ann", "f1"), user("Bob", "zz"), json{{"details", {{"char", "r1"}}}}}),
        3));
    // Four entries were sent but three are added: the last carries only details and no name, so it
    // is skipped rather than shown blank.
    ASSERT_EQ(lobby()->added.size(), 3u);
    EXPECT_EQ(lobby()->added[1].avatar, "f1");
    EXPECT_EQ(lobby()->added[2].avatar, "r2");
    EXPECT_EQ(connector->phase(), Phase::WaitingRoom);
    for (const char* code : {"om", "oaj", "oasj", "oal", "or", "od"}) EXPECT_TRUE(network.map.count(code)) << code;

    // A single join makes 3 into 4 players and plays a sound; the list of two below makes 4 into 6
    // silently.
    network.raise("oaj", user("Cid", "g1"));
    EXPECT_EQ(lobby()->getPlayerCount(), 4);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].key, frame::AudioManager::LOBBY_JOIN);
    EXPECT_EQ(sounds[0].options.volume, 0.8);
    network.raise("oasj", json::array({user("Dee", "t1"), user("Eve", "d1")}));
    EXPECT_EQ(lobby()->getPlayerCount(), 6);
    EXPECT_EQ(sounds.size(), 1u) << "a list joins without a sound";
    // Bob gets a skin record first, so that the null check after he leaves proves the record was
    // removed and not merely absent.
    store().setSkinList(false, frame::SkinRecord{"f1", "r", 1, 2}, "Bob");
    network.raise("oal", {{"name", "Bob"}});
    EXPECT_EQ(lobby()->getPlayerCount(), 5);
    EXPECT_EQ(store().getPlayerSkin("Bob"), nullptr);

    network.push({{"t", 8}});
    EXPECT_EQ(countdown(), "00:08");
    EXPECT_EQ(sounds.size(), 1u) << "no tick above 5 s";
    // Five is the first value that ticks, so the limit is inclusive: 8 left the sound count at 1,
    // 5 raises it to 2.
    network.push({{"t", 5}});
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[1].key, frame::AudioManager::LOBBY_TIMER_SOUND);

    // The start data fills the store and sends the first probe.
    network.push({{"msg", startData()}});
    EXPECT_EQ(countdown(), "");
    EXPECT_EQ(status(), "  Finding match..");
    EXPECT_EQ(network.rids.back(), "R42");
    // Taken once here and read again after calibration, so sg has to share the live store's state;
    // a snapshot would still lack the clock offset and round trip checked further down.
    auto sg = store();
    EXPECT_EQ(sg.getLocalPlayerIndex(), "A");
    EXPECT_EQ(sg.getMapId(), "M3");
    EXPECT_EQ(sg.getPlayerCount(), 2);
    EXPECT_EQ(sg.getIndexs().at("B"), "u-bot");
    EXPECT_EQ(sg.getNumIndexs().at(1), "u-bot");
    EXPECT_EQ(sg.getPlayerNames("u-bot"), "Bot Ada");
    ASSERT_TRUE(sg.getPlayerSkin("u-bot"));
    EXPECT_EQ(sg.getPlayerSkin("u-bot")->charname, "Tuff");
    ASSERT_TRUE(sg.getBulletList(localId));
    EXPECT_EQ(sg.getBulletList(localId)->range, 900);
    EXPECT_EQ(sg.getOtherPlayersInfoTable().count("B"), 1u);
    ASSERT_TRUE(sg.getLocalPlayer());
    EXPECT_EQ(sg.getLocalPlayer()->username, "tester");
    ASSERT_EQ(network.pings().size(), 1u);
    EXPECT_EQ(network.pings()[0]["pid"], localId);
    EXPECT_EQ(network.pings()[0]["Ctimer"], clock.wallMs());
    run(1000);
    EXPECT_EQ(status(), "Getting Krandors Ready!");

    // Ten samples, 500 ms apart, then the eleventh answer calibrates.
    run(7000);
    // With a 40 ms round trip and a 500 ms pause, probe 11 goes about 10 x 540 = 5400 ms after the
    // first and is answered near 5440, well inside the 8000 ms run so far.
    ASSERT_EQ(network.pings().size(), 11u);
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0], (json{{"reconnect", false}}));
    ASSERT_TRUE(sg.getServerClockOffSet());
    EXPECT_NEAR(*sg.getServerClockOffSet(), serverAheadMs, 1e-3);
    EXPECT_EQ(prefs->getValue("serverClockOffSetAvg"), json(*sg.getServerClockOffSet()));
    ASSERT_TRUE(sg.getRoundTripTime());
    EXPECT_GE(*sg.getRoundTripTime(), 40);
    // The clock moves in frames, so a 40 ms answer may be noticed late; the measured value can
    // exceed 40 by less than two frames.
    EXPECT_LT(*sg.getRoundTripTime(), 40 + 2 * engine::ManualClock::kFrameMs);
    ASSERT_EQ(network.pingResults().size(), 1u);
    EXPECT_EQ(network.pingResults()[0]["rtt"], *sg.getRoundTripTime());
    EXPECT_EQ(network.pingResults()[0]["pid"], localId);
    EXPECT_TRUE(sg.getLastMsgReceiveTime());
    EXPECT_FALSE(lobby()->isShowing()) << "the pop-up goes with the hand-over";
    EXPECT_EQ(connector->phase(), Phase::Ended);
    EXPECT_EQ(disconnects, 0);
    // Longer than the 15 s start-up wait, so a timer left running after the hand-over would show
    // up as a disconnection.
    run(20000);
    EXPECT_EQ(network.pings().size(), 11u) << "nothing more after the hand-over";
    EXPECT_EQ(disconnects, 0) << "the start-up wait ended with the hand-over";
}

TEST_F(LobbyConnectorTest, ARoomMinimumThatIsNoPlayerCountIsTakenAsAbsent) {
    struct Case {
        json min;
        const char* status;  // with two players shown and a minimum of 5 before
    };
    const Case cases[] = {
        {3, "Waiting for 1 more players.."},    {3.9, "Waiting for 1 more players.."},
        {1e19, "Waiting for 3 more players.."}, {-1e19, "Waiting for 3 more players.."},
        {1e10, "Waiting for 3 more players.."}, {2147483648.0, "Waiting for 3 more players.."},
        {"4", "Waiting for 3 more players.."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.min.dump());
        module->minimumPlayers = 5;
        start();
        network.answerProbe(true);
        network.reply({{"users", json::array({user("tester", "h1"), user("Ann", "f1")})}, {"min", c.min}});
        network.push({{"t", 20}});
        EXPECT_EQ(status(), c.status);
    }
}

TEST_F(LobbyConnectorTest, ProbesAreSpacedHalfASecondAfterEachAnswer) {
    // Probes count from 1: odd ones are answered after 30 ms, even ones after 180. Uneven answers
    // tell a pause counted from the answer apart from a fixed sending rhythm.
    rttFor = [](int k) { return std::optional<double>(k % 2 ? 30 : 180); };
    toStartData();
    std::vector<double> sentAt;
    // Stepping one frame at a time catches each probe as it is sent; the loop ends at the
    // hand-over, or at 9 s if that never comes.
    for (double t = 0; t < 9000 && matches.empty(); t += engine::ManualClock::kFrameMs) {
        const auto before = network.pings().size();
        run(engine::ManualClock::kFrameMs);
        if (network.pings().size() > before) sentAt.push_back(network.pings().back()["Ctimer"].get<double>());
    }
    ASSERT_EQ(sentAt.size(), 10u) << "the first probe went with the start data";
    for (std::size_t i = 1; i < sentAt.size(); ++i) {
        // sentAt[0] belongs to probe 2, so sentAt[i] is probe i + 2 and the gap before it includes
        // the answer to probe i + 1. For i = 1 that is probe 2, 180 ms, so the gap is about 680
        // ms.
        const double rtt = ((i + 1) % 2 ? 30 : 180);  // the answer to probe i + 1 came after it
        EXPECT_GE(sentAt[i] - sentAt[i - 1], rtt + 500 - 1) << i;
        EXPECT_LE(sentAt[i] - sentAt[i - 1], rtt + 500 + 3 * engine::ManualClock::kFrameMs) << i;
    }
    ASSERT_EQ(matches.size(), 1u);
}

TEST_F(LobbyConnectorTest, TheMatchCountdownDuringTheCalibrationIsKeptForTheMatchScene) {
    startToRequest();
    network.reply(waitingRoom(json::array({user("tester", "h1")})));
    network.push({{"wtm", 9}});
    EXPECT_FALSE(store().getCountdownTime()) << "no match counts down before the start data";
    network.push({{"msg", startData()}});
    network.push({{"wtm", 12}});
    EXPECT_EQ(store().getCountdownTime(), 12.0);
    run(1000);
    ASSERT_EQ(connector->phase(), Phase::Calibrating);
    network.push({{"wtm", 11}});
    network.push({{"wtm", "ten"}});
    EXPECT_EQ(store().getCountdownTime(), 11.0) << "a countdown that is not a number is dropped";
    run(7000);
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(store().getCountdownTime(), 11.0) << "the match scene opens on it";
}

TEST_F(LobbyConnectorTest, WithoutAMatchSceneTheLobbyStaysOnItsLastState) {
    // The match is still requested once, but with no scene to take over, the pop-up must neither
    // be destroyed nor time out.
    matchSceneOpens = false;
    toStartData();
    run(8000);
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_TRUE(lobby()->isShowing());
    EXPECT_EQ(status(), "STARTING...");
    EXPECT_EQ(lobby()->destroys, 0);
    run(20000);
    EXPECT_EQ(disconnects, 0) << "and nothing gives up on it";
}

TEST_F(LobbyConnectorTest, EveryFailureEndsOnTheDisconnectionPath) {
    // One way to fail, with the traces it should leave. onLeave and leaveRooms are exact counts;
    // endsNotBeforeMs is a lower bound on the manual time passed once run returns.
    struct Case {
        const char* name;
        std::function<void(LobbyConnectorTest&)> run;
        bool popupMade;
        int onLeave;
        int leaveRooms;
        double endsNotBeforeMs;
    };
    const Case cases[] = {
        {"probeTransportError",
         [](LobbyConnectorTest& t) {
             t.start();
             t.network.answerProbe(false);
         },
         false, 0, 0, 0},
        {"notEnteredAtStart",
         [](LobbyConnectorTest& t) {
             // The file store answers, yet without a server connection the start ends before a
             // pop-up is made, just as with a failed probe.
             t.network.connected = false;
             t.start();
             t.network.answerProbe(true);
         },
         false, 0, 0, 0},
        {"notEnteredWhenTheRequestGoes",
         [](LobbyConnectorTest& t) {
             t.start();
             t.network.answerProbe(true);
             // The re-entry schedules another request one second later. The connection drops in
             // between, so this shows that it is checked again when the delayed request fires;
             // 1100 ms carries the clock past that point.
             t.network.raise("ojl");
             t.network.connected = false;
             t.rt.runFor(1100);
         },
         true, 0, 0, 1000},
        {"failedRoomReply",
         [](LobbyConnectorTest& t) {
             t.startToRequest();
             // The only case that also reports a leave and leaves the room; the other failures go
             // straight to the disconnection notice.
             t.network.reply({{"fail", true}, {"error", "full"}});
         },
         true, 1, 1, 0},
        {"errorInTheRoom",
         [](LobbyConnectorTest& t) {
             t.startToRequest();
             t.network.reply(t.waitingRoom());
             // The same event before the reply is tolerated and left to the reconnection; once the
             // room has been entered it ends the start.
             t.network.raise("or");
         },
         true, 0, 0, 0},
        {"disconnectInTheRoom",
         [](LobbyConnectorTest& t) {
             t.startToRequest();
             t.network.reply(t.waitingRoom());
             t.network.raise("od");
         },
         true, 0, 0, 0},
        {"noCluster",
         [](LobbyConnectorTest& t) {
             // Round trips grow by 250 ms each, 290, 540, 790 and so on up to 2790, so no two
             // samples lie close together. Eleven answers take about 16.9 s plus ten pauses of 500
             // ms, near 21.9 s, which the 25 s run covers.
             t.rttFor = [](int k) { return std::optional<double>(40 + 250 * k); };
             t.toStartData();
             t.run(25000);
         },
         true, 0, 0, 0},
        {"startDataWithoutTheLocalPlayer",
         [](LobbyConnectorTest& t) {
             t.startToRequest();
             t.network.reply(t.waitingRoom());
             json data = t.startData();
             // Without an entry for the local player no match can be set up from the data, and
             // only the start-up wait ends the start. The two runs bracket its 15 s: 14.9 s is too
             // early, 15.1 s is past it.
             data.erase(t.localId);
             t.network.push({{"msg", data}});
             t.run(14900);
             EXPECT_EQ(t.disconnects, 0) << "not before the start-up wait is over";
             t.run(200);
         },
         true, 0, 0, 15000},
        {"aPingAnswerThatNeverComes",
         [](LobbyConnectorTest& t) {
             // Probe 4 goes at about 3 x 540 = 1620 ms and is never answered, so the end falls
             // near 16.6 s. A wait counted from the start data would already have ended by the 16
             // s check.
             t.rttFor = [](int k) { return k == 4 ? std::nullopt : std::optional<double>(40); };
             t.toStartData();
             t.run(16000);
             EXPECT_EQ(t.disconnects, 0) << "15 s after the fourth probe";
             t.run(2000);
         },
         true, 0, 0, 16000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LobbyConnectorTest& t = *this;
        // All cases share one fixture object, so each begins with a new network and a new
        // connector. A counter or list added to the fixture and checked below needs its reset here
        // too.
        t.network = {};
        t.network.events = &t.events;
        t.connector = std::make_unique<net::LobbyConnetor>(t.services());
        t.lobbies.clear();
        // Cleared after the connector is replaced, so that anything logged while the previous one
        // is torn down does not count for this case.
        t.events.clear();
        t.matches.clear();
        t.leaves = t.disconnects = t.probesAnswered = 0;
        t.rttFor = [](int) { return std::optional<double>(40); };
        const double began = t.now();
        c.run(t);
        EXPECT_EQ(t.disconnects, 1);
        EXPECT_EQ(t.count("showDisconnection"), 1);
        // A failed ASSERT returns from the whole test body, so the remaining cases would not run;
        // it guards the reads of the last events that follow.
        ASSERT_FALSE(t.events.empty());
        EXPECT_EQ(t.events.back(), "showDisconnection");
        EXPECT_EQ(t.events[t.events.size() - 2], "onLobbyDisconnect") << "just before the notice";
        EXPECT_EQ(t.leaves, c.onLeave);
        EXPECT_EQ(t.network.leaveRooms, c.leaveRooms);
        EXPECT_EQ(!t.lobbies.empty(), c.popupMade);
        if (t.lobby()) {
            EXPECT_FALSE(t.lobby()->isShowing()) << "the pop-up is destroyed";
        }
        EXPECT_TRUE(t.matches.empty());
        EXPECT_GE(t.now() - began, c.endsNotBeforeMs);
        EXPECT_EQ(t.connector->phase(), Phase::Ended);
        // Outlasts the 15 s start-up wait, so a second notice from a timer still running would be
        // counted.
        t.run(20000);
        EXPECT_EQ(t.disconnects, 1) << "once";
        // A reply that comes after the end changes nothing.
        const int maps = t.network.mapsInstalled;
        // Cases that end before a room request have nothing to reply to. Counting installs, not
        // looking at the map, also catches a map that is installed and then cleared.
        if (!t.network.joins.empty()) t.network.reply(t.waitingRoom(json::array({user("late", "r1")})));
        EXPECT_EQ(t.network.mapsInstalled, maps);
        EXPECT_EQ(t.disconnects, 1);
    }
}

TEST_F(LobbyConnectorTest, BeforeTheReplyAReEntryAsksForTheRoomAgainASecondLater) {
    startToRequest();
    network.raise("or");
    EXPECT_EQ(disconnects, 0) << "an error before the reply is left to the reconnection";
    network.raise("od");
    EXPECT_EQ(status(), "Connecting to the server..");
    network.raise("ojl", {{"uid", localId}});
    EXPECT_TRUE(network.map.empty()) << "the first map goes with the re-entry";
    // 990 ms is just short of the one-second delay and the next 30 ms carry the clock past it, so
    // the request is pinned to that second from both sides.
    rt.runFor(990);
    EXPECT_EQ(network.joins.size(), 1u);
    rt.runFor(30);
    ASSERT_EQ(network.joins.size(), 2u);
    network.reply(waitingRoom(json::array({user("tester", "h1")})));
    EXPECT_EQ(lobby()->getPlayerCount(), 1);
    rt.runFor(3000);
    EXPECT_EQ(network.joins.size(), 2u) << "once";
}

TEST_F(LobbyConnectorTest, LeaveAfterTheReplyClosesAtOnce) {
    startToRequest();
    network.reply(waitingRoom(json::array({user("tester", "h1"), user("Ann", "a1")})));
    // Seeded so that the empty skin list after the leave proves a clean-up.
    store().setSkinList(false, frame::SkinRecord{"f1", "r", 1, 2}, "Ann");
    network.push({{"t", 20}});
    touch.tap(find("lobby.leave"));
    EXPECT_FALSE(lobby()->isShowing());
    EXPECT_EQ(leaves, 1);
    EXPECT_EQ(network.leaveRooms, 1);
    EXPECT_TRUE(network.map.empty());
    EXPECT_TRUE(store().getSkinList().empty());
    // The order is part of the check: the leave is reported first, then the room is left.
    EXPECT_EQ(events, (std::vector<std::string>{"onLeave", "leaveRoom"}));
    EXPECT_FALSE(network.push({{"t", 19}})) << "the map stays empty";
    // Twice the five-second wait of a leave before the reply, so a delayed second leave would be
    // noticed here.
    rt.runFor(10000);
    EXPECT_EQ(leaves, 1);
    EXPECT_EQ(disconnects, 0);
}

TEST_F(LobbyConnectorTest, LeaveBeforeTheReplyTakesEffectFiveSecondsLater) {
    struct Case {
        const char* name;
        double replyAtMs;  // after the Leave; negative: never
    };
    // The replies fall on either side of the five-second wait, since a reply inside it and one
    // after it are handled differently.
    for (const Case c : {Case{"noReply", -1}, Case{"replyWithinTheWait", 2000}, Case{"replyAfterTheWait", 7000}}) {
        SCOPED_TRACE(c.name);
        network = {};
        network.events = &events;
        connector = std::make_unique<net::LobbyConnetor>(services());
        events.clear();
        leaves = 0;
        startToRequest();
        touch.tap(find("lobby.leave"));
        EXPECT_EQ(status(), "Leaving room please wait..");
        EXPECT_TRUE(network.map.empty());
        const double pressed = now();
        bool replied = false;
        // Frame by frame, so the reply can arrive mid-wait and the pop-up can be checked on each
        // frame; 9 s leaves room for the reply at 7 s.
        while (now() - pressed < 9000) {
            if (!replied && c.replyAtMs >= 0 && now() - pressed >= c.replyAtMs) {
                replied = true;
                network.reply(waitingRoom(json::array({user("tester", "h1")})));
                EXPECT_FALSE(network.push({{"t", 10}})) << "no room map after a leave";
                EXPECT_EQ(lobby()->getPlayerCount(), 0);
            }
            rt.runFrames(1);
            // Stops 10 ms short of the five seconds, so the frame on which the leave takes effect
            // is not held to the "still waiting" checks.
            if (now() - pressed < 4990) {
                EXPECT_EQ(leaves, 0);
                EXPECT_TRUE(lobby()->isShowing());
            }
        }
        EXPECT_EQ(leaves, 1);
        EXPECT_FALSE(lobby()->isShowing());
        // A reply after the wait only leaves the room again.
        EXPECT_EQ(network.leaveRooms, c.replyAtMs > 5000 ? 2 : 1);
        EXPECT_TRUE(network.map.empty());
        EXPECT_EQ(disconnects, 0);
    }
}

TEST_F(LobbyConnectorTest, ARejoinAnsweredAtOnceTakesOneAttemptAndCalibrates) {
    startToRequest(true);
    // In a rejoin the start data comes inside the reply itself, so there is no waiting room or
    // countdown and probing begins straight away.
    network.reply({{"mid", "1"}, {"users", {{"msg", startData()}}}});
    EXPECT_EQ(network.pings().size(), 1u) << "the first attempt probes at once";
    EXPECT_EQ(network.rids.back(), "R42");
    // A marker value: a fresh start sets this time at the hand-over, so finding 123 afterwards
    // shows that the rejoin did not write it.
    store().setLastMsgReceiveTime(123);
    // Runs past the 3 s and 6 s marks of the further attempts; a ping count of exactly 11 then
    // shows that the first answer called them off.
    run(8000);
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0], (json{{"reconnect", true}}));
    EXPECT_EQ(network.pings().size(), 11u) << "no second attempt";
    EXPECT_EQ(store().getLastMsgReceiveTime(), 123) << "a rejoin leaves the last-message time alone";
    EXPECT_TRUE(alerts.empty());
}

TEST_F(LobbyConnectorTest, ARejoinNeverAnsweredIsGivenUpAtNineSeconds) {
    rttFor = [](int) { return std::nullopt; };
    startToRequest(true);
    const double began = now();
    network.reply({{"mid", "1"}, {"users", {{"msg", startData()}}}});
    std::vector<double> probesAt;
    while (alerts.empty() && now() - began < 12000) {
        // The first attempt's probe was sent inside the reply above, before this loop, so only the
        // second and third are recorded.
        const auto n = network.pings().size();
        run(engine::ManualClock::kFrameMs);
        if (network.pings().size() > n) probesAt.push_back(now() - began);
    }
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].alert.title, "Oops!");
    EXPECT_EQ(alerts[0].alert.text, "Sorry, could not join the game. Please try again.");
    EXPECT_EQ(alerts[0].alert.buttons, std::vector<std::string>{"ok"});
    EXPECT_NEAR(alerts[0].atMs - began, 9000, 40);
    ASSERT_EQ(probesAt.size(), 2u) << "attempts at 3 and 6 s after the first";
    EXPECT_NEAR(probesAt[0], 3000, 40);
    EXPECT_NEAR(probesAt[1], 6000, 40);
    EXPECT_EQ(leaves, 1);
    EXPECT_EQ(network.leaveRooms, 1);
    EXPECT_FALSE(lobby()->isShowing());
    EXPECT_EQ(disconnects, 0) << "no disconnection notice; the connection is left as it is";
    run(20000);
    EXPECT_EQ(disconnects, 0);
    EXPECT_TRUE(matches.empty());
}

TEST_F(LobbyConnectorTest, ARejoinAnsweredOnlyAfterItsThirdAttemptGoesOnToCalibrate) {
    // The first two probes stay unanswered. The third goes at 6 s and is answered at 6000 + 2500 =
    // 8500 ms, half a second before the rejoin would be given up.
    rttFor = [](int k) { return k < 3 ? std::nullopt : std::optional<double>(2500); };
    startToRequest(true);
    network.reply({{"mid", "1"}, {"users", {{"msg", startData()}}}});
    run(8600);
    EXPECT_EQ(connector->phase(), Phase::Calibrating) << "the third probe's answer came at 8.5 s";
    // Changed before the next probe, due about 500 ms after the answer at 8.5 s, so the remaining
    // samples are quick and calibration fits into the next 10 s.
    rttFor = [](int) { return std::optional<double>(40); };
    run(10000);
    EXPECT_TRUE(alerts.empty()) << "not given up once an answer has come";
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(leaves, 0);
}

TEST_F(LobbyConnectorTest, ASecondStartSilencesTheFirst) {
    startToRequest();
    // Held separately because lobby() gives the second start's pop-up later on.
    auto first = lobby();
    touch.tap(find("lobby.leave"));  // its delayed leave is pending
    start();
    EXPECT_FALSE(first->isShowing()) << "the first start's pop-up goes";
    EXPECT_EQ(leaves, 0);
    network.answerProbe(true);
    ASSERT_EQ(network.joins.size(), 2u);
    // Ignored altogether, unlike a late reply to the latest start after a leave, which leaves the
    // room again; doing that here would count a leave against the second start.
    network.reply(waitingRoom(), 0);  // the first start's late reply
    EXPECT_EQ(network.leaveRooms, 0);
    network.reply(waitingRoom(json::array({user("tester", "h1")})), 1);
    EXPECT_TRUE(network.map.count("om"));
    // More than the five seconds of the first start's pending leave, so it would have fired by
    // now.
    rt.runFor(6000);
    EXPECT_EQ(leaves, 0) << "the first start's delayed leave is silent";
    EXPECT_EQ(network.leaveRooms, 0);
    EXPECT_TRUE(lobby()->isShowing());
}

TEST_F(LobbyConnectorTest, AnswersThatNoProbeOfThisStartAwaitsAreNotCounted) {
    toStartData();
    // With 40 ms round trips the third probe is answered around 1120 ms and the fourth goes around
    // 1620, so at 1200 none is outstanding and the next push has no probe to match.
    run(1200);
    const int before = connector->answerCount();
    EXPECT_GE(before, 1);
    // A repeated answer, one for another player, and one without a number.
    network.push({{"msg", {{"t1", clock.wallMs() + 5000}, {"uid", localId}}}});
    network.push({{"msg", {{"t1", clock.wallMs() + 5000}, {"uid", "someone-else"}}}});
    network.push({{"msg", {{"t1", "soon"}, {"uid", localId}}}});
    EXPECT_EQ(connector->answerCount(), before);

    // A new start counts from nothing, whatever the old one's probes bring.
    start();
    network.answerProbe(true);
    network.reply(waitingRoom());
    // Well formed and for the local player, but this start has had no start data and so has sent
    // no probe; the count stays at 0.
    network.push({{"msg", {{"t1", clock.wallMs() + 5000}, {"uid", localId}}}});
    EXPECT_EQ(connector->answerCount(), 0);
}

TEST_F(LobbyConnectorTest, APopUpThatWentAwayWithItsScreenEndsTheStart) {
    toStartData();
    run(2000);
    const auto pings = network.pings().size();
    screen->removeSelf();  // the screen beneath went (a reload, a scene change)
    run(10000);
    // One more probe may still go out before the connector notices that its pop-up is gone.
    EXPECT_LE(network.pings().size(), pings + 1);
    EXPECT_TRUE(matches.empty());
    EXPECT_EQ(disconnects, 0);
    EXPECT_EQ(connector->phase(), Phase::Ended);
}

TEST_F(LobbyConnectorTest, JoinRoomRunsTheLatestStartsRequest) {
    connector->joinRoom();
    EXPECT_TRUE(network.joins.empty()) << "nothing without a start";
    startToRequest();
    // The request goes at once, without the one-second delay of a re-entry, and even though the
    // first is still unanswered.
    connector->joinRoom();
    ASSERT_EQ(network.joins.size(), 2u);
    EXPECT_EQ(network.joins[1].options, network.joins[0].options);
}
