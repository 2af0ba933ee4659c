// The in-match receiver on the manual clock with the real codec and store: the dispatch of the
// match's pushes, the state frames applied to the store and the fighters, the end of the game with
// its result and hand-over, and the recalibration after the connection was entered again.
#include <gtest/gtest.h>

#include "support/allocation_count.h"
#include "support/calibration_cases.h"
#include "support/receiver_fixture.h"

using namespace matchtest;
using nlohmann::json;
namespace keys = frame::keys;

// Feeds JSON records through a fake connection into the receiver and checks what reaches the
// store, the fighters, the sounds and the scene changes. Time moves when a test advances the
// manual clock or runs the runtime, so each delay is checked just before and just after it is due.
// The end of the game replaces the connection's handler map, and several checks rest on which
// handlers are left. The recalibration tests enter the connection again, answer the probes and
// read the round trip and clock offset from the store. Table tests share one fixture between rows,
// so a row may start from the values the row before it left.
struct Receiver : ReceiverFixture {};

// The rows build on each other: the countdown and the round time are stored independently, so
// "round time" still expects the countdown 10 of the first row. After "both" has left 0 and 299,
// the malformed rows have to leave exactly these two values in place.
TEST_F(Receiver, EveryRecordCountsAsAMessageAndSetsOnlyTheClocksThatAreNumbers) {
    struct Case {
        const char* name;
        json record;
        std::optional<double> countdown;
        double round;
    };
    const Case cases[] = {
        {"countdown", {{"wtm", 10}}, 10, 0},
        {"round time", {{"tm", 120}}, 10, 120},
        {"both", {{"wtm", 0}, {"tm", 299}}, 0, 299},
        {"a countdown as text", {{"wtm", "5"}}, 0, 299},
        {"a round time that is no number", {{"tm", json::array({1})}, {"wtm", nullptr}}, 0, 299},
        {"not a record", "tm", 0, 299},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Moves the wall clock before each push, so a record that failed to store its receive time
        // would leave the previous row's time behind and be noticed.
        clock.advance(250);
        ASSERT_TRUE(net.push(c.record));
        EXPECT_EQ(store.getLastMsgReceiveTime(), clock.wallMs());
        EXPECT_EQ(store.getCountdownTime(), c.countdown);
        EXPECT_EQ(store.getRoundTime(), c.round);
    }
}

TEST_F(Receiver, AStateFrameFillsThePlayerRecordsAndBuffersEveryFighter) {
    const double ts = serverNow();
    // One frame carries a server time and a block for each fighter: 'A' is the local player "me"
    // and 'B' is "bot". After the letter come x, y, the direction, health, deaths and kills, which
    // the checks below read back one by one.
    ASSERT_TRUE(net.push(
        {{"tm", 90},
         {"msg", frameText(ts, block('A', 123.45, 785, 'R', 85, 3, 12) + block('B', 900, 600.5, 'N', 40, 0, 1))}}));
    EXPECT_EQ(store.getRoundTime(), 90) << "the round time first, then the frame";
    const auto& infos = store.getPlayerInfoTable();
    ASSERT_EQ(infos.size(), 2u);
    const frame::PlayerInfo& mine = infos.at("me");
    EXPECT_EQ(mine.x, 123.45);
    EXPECT_EQ(mine.y, 785);
    EXPECT_EQ(mine.f, "R");
    // JS stays unset for the local player's block with R at y 785, while the bot's block with N at
    // y 600.5 yields "JR". The two blocks together cover both outcomes.
    EXPECT_EQ(mine.JS, std::nullopt);
    // The record holds the time in whole milliseconds, so the fraction that serverNow() may carry
    // has to be rounded away before comparing.
    EXPECT_EQ(mine.ts, std::round(ts));
    EXPECT_EQ(mine.health, 85);
    EXPECT_EQ(mine.death, 3);
    EXPECT_EQ(mine.kill, 12);
    EXPECT_EQ(infos.at("bot").JS, "JR");
    EXPECT_EQ(infos.at("bot").y, 600.5);
    EXPECT_EQ(me->stateCount, 1u);
    EXPECT_EQ(bot->stateCount, 1u);
}

TEST_F(Receiver, AKillMarkKillsAndStartsTheLocalRespawnCountdownAndQRespawns) {
    // The last argument is the kill mark, and a digit there names the killer: "1" on the local
    // player's block stands for the bot, "0" on the bot's block further down stands for the local
    // player. "Q" in the same place is a respawn.
    pushFrame(block('A', 300, 785, '-', 0, 1, 0, "1") + block('B', 900, 785, '-', 100, 0, 1));
    EXPECT_EQ(store.getAlive("me"), false);
    EXPECT_EQ(store.getAlive("bot"), true);
    EXPECT_EQ(store.getPlayerInfoTable().at("me").killer, "bot");
    ASSERT_TRUE(store.getShooterVictimList());
    EXPECT_EQ(*store.getShooterVictimList(), (std::vector<frame::ShooterVictimEntry>{{"me", "bot"}}));
    EXPECT_EQ(playing(me->figure), "Death");
    EXPECT_EQ(store.getRespawnTime(), 6);

    // A bot's death starts no countdown of the local player's.
    playFor(1000);
    // Read just before the bot dies instead of being written as a number, so the comparison fails
    // if that death restarts or clears the running countdown, whatever it has reached by then.
    const auto left = store.getRespawnTime();
    pushFrame(block('A', 300, 785, '-', 0, 1, 0) + block('B', 900, 785, '-', 0, 1, 1, "0"));
    EXPECT_EQ(store.getAlive("bot"), false);
    EXPECT_EQ(store.getRespawnTime(), left);

    // Together with the 1000 ms above this makes 6000 ms, the whole of the 6 second countdown,
    // before the respawn mark arrives.
    playFor(5000);
    pushFrame(block('A', 100, 785, '-', 100, 1, 0, "Q"));
    EXPECT_EQ(store.getAlive("me"), true);
    EXPECT_EQ(playing(me->figure), "Spawn");
}

TEST_F(Receiver, ShotsBecomeBulletsAndAHitWhoseShotWasNeverSeenSoundsTheShotToo) {
    // The result is dropped on purpose: reading the sounds also empties the list, so whatever was
    // heard during setup cannot mix with the shot checked below.
    sounds();
    pushFrame(block('A', 300, 785) + block('B', 900, 785, '-', 100, 0, 0, shotEvent("01", 880, 700, 180)));
    const frame::BulletInfo* shot = store.getBulletInfoTable("bot01");
    // A bullet's key is the shooter's id followed by the shot's own number, so shot "01" of "bot"
    // is found as "bot01". The hits below use the same numbers to find their shots.
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->ang, 180);
    EXPECT_EQ(shot->pid, "bot");
    EXPECT_EQ(shot->sound, true);
    EXPECT_TRUE(players->bullet("bot01"));
    // Sounds are recorded as name@volume, so a comparison covers both which sound was played and
    // how loud it was.
    const std::string shotSound = std::string(store.getPlayerSkin("bot")->shoot_sound) + "@0.5";
    EXPECT_EQ(sounds(), (std::vector<std::string>{shotSound}));

    // Both hits on the local player (digit 0): the seen one sounds the hit, the unseen one the shot too.
    pushFrame(block('A', 300, 785) + block('B', 900, 785, '-', 100, 0, 0, hitEvent("01", '0') + hitEvent("02", '0')));
    const std::vector<std::string> heard = sounds();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "on_hit@0.9"), 2);
    // The one shot sound belongs to "02", whose shot was never announced. "01" already sounded in
    // the previous frame, and a count of 2 would mean it was played again.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), shotSound), 1);
    EXPECT_FALSE(store.getBulletInfoTable("bot01")) << "the hits have been applied";
    EXPECT_FALSE(store.getBulletInfoTable("bot02"));
}

TEST_F(Receiver, SteadyFramesThroughTheInstalledMapAllocateNothing) {
    // The local player under an id as long as the server gives (16 hex digits): past the inline
    // storage of a text, so that any copy of an id on the way is a heap allocation.
    const std::string local = "5f0c3a9e1b7d4c2a";
    ASSERT_TRUE(addPlayer(local, "h1", 1500, 785, "y"));
    store.setIndexs(local, "C", 2);
    store.setLocalID(local);
    auto record = [&](double step) {
        return json{{"tm", 80},
                    {"msg", frameText(serverNow(), block('A', 300 + step, 785, 'R', 90, 1, 2) +
                                                       block('B', 900 - step, 785, 'L', 100, 0, 0) +
                                                       block('C', 1500, 700 - step, 'M', 55, 3, 1))}};
    };
    auto onMessage = net.map.at(net::pomelo_client_class::ON_MESSAGE);
    for (double step : {0.0, 20.0}) onMessage(record(step));  // the tables grow to the match's size
    const std::size_t buffered = me->stateCount;

    const json steady[] = {record(40), record(60), record(80)};
    const std::size_t before = allocationsOnThisThread();
    for (const auto& r : steady) onMessage(r);
    EXPECT_EQ(allocationsOnThisThread() - before, 0u);

    EXPECT_EQ(me->stateCount, buffered + 3) << "every frame reached the fighters' buffers";
    EXPECT_EQ(store.getPlayerInfoTable().at("bot").x, 820);
    EXPECT_EQ(store.getPlayerInfoTable().at(local).JS, "JU");
    EXPECT_EQ(store.getPlayerInfoTable().at(local).id, local);
}

TEST_F(Receiver, OnlyKnownShapesOfMsgAreActedOn) {
    // Gives each fighter one buffered state first, so that a wrongly accepted message shows up as
    // a changed count and not merely as a store that is still empty.
    pushFrame(block('A', 300, 785) + block('B', 900, 785));
    ASSERT_EQ(me->stateCount, 1u);
    // Several rows are near misses. The two with "t1" each spoil one half of a calibration answer:
    // the first has the local uid but a time as text, the second a numeric time but the bot's uid.
    // "mid" 3 stands against the "11" that is acted on further down.
    const json ignored[] = {
        {{"foo", 1}},
        42,
        json::array({"[1700000000000A...]"}),
        {{"t2", 5}},
        {{"specData", "[{\"me\":{}}]"}},
        {{"mid", "3"}},
        {{"t1", "123"}, {"uid", "me"}},
        {{"t1", 123}, {"uid", "bot"}},
        nullptr,
    };
    for (const auto& msg : ignored) {
        SCOPED_TRACE(msg.dump());
        ASSERT_TRUE(net.push({{"msg", msg}}));
        EXPECT_EQ(me->stateCount, 1u);
        EXPECT_EQ(store.getPlayerInfoTable().size(), 2u);
        EXPECT_EQ(receiver->calibrator().answers(), 0);
        EXPECT_TRUE(players->isRunning());
    }
    // "11": every fighter's latest state is buffered once more, without decoding anything.
    ASSERT_TRUE(net.push({{"msg", {{"mid", "11"}, {"x", "[junk]"}}}}));
    // Both counts go from 1 to 2 although "x" holds no readable frame, which shows that the state
    // comes from what was already buffered and not from the message.
    EXPECT_EQ(me->stateCount, 2u);
    EXPECT_EQ(bot->stateCount, 2u);
}

TEST_F(Receiver, AFrameDuringTheReconnectPopUpIsNotAppliedButCountsAsAMessage) {
    store.setIsReconnectPopVisible(true);
    // Separates the frame's arrival from the setup's messages by 3 seconds, so the receive time
    // can match the clock only if this very frame updated it.
    clock.advance(3000);
    pushFrame(block('A', 300, 785));
    EXPECT_TRUE(store.getPlayerInfoTable().empty());
    EXPECT_EQ(store.getLastMsgReceiveTime(), clock.wallMs());
}

// ---- the end of the game --------------------------------------------------------------------------

namespace {

// Wraps a player's result the way the server sends it, keyed by player id under "data". The
// receiver has to pick its own id, so resultFor("bot", ...) serves as a result it must pass over.
json resultFor(const std::string& id, json entry) { return {{"data", {{id, std::move(entry)}}}}; }
// The gems appear twice with different numbers, 40 in the profile and 5 in the boost, so that a
// mix-up of the two store fields would be caught.
const json kFullResult = {{"points", 2}, {"profile", {{"exp", 2500}, {"gems", 40}}}, {"boost", {{"gems", 5}}}};

}  // namespace

TEST_F(Receiver, TheEndFreezesTheFightersClearsTheRoomAndHandsOverTwoSecondsLater) {
    const int mapsBefore = net.maps;
    ASSERT_TRUE(net.push({{"EOG", true}}));
    EXPECT_FALSE(players->isRunning()) << "the fighters freeze at once";
    EXPECT_EQ(net.maps, mapsBefore + 1);
    // The replaced map holds the message handler and nothing else. With the disconnect handler
    // gone, a connection that closes after the end can no longer start a reconnect from here.
    EXPECT_EQ(net.map.size(), 1u);
    EXPECT_TRUE(net.map.count(net::pomelo_client_class::ON_MESSAGE));
    EXPECT_EQ(net.rids, (std::vector<std::optional<std::string>>{std::nullopt}));

    // Only the result is read from now on; the match's other pushes are ignored.
    net.push({{"tm", 5}, {"msg", frameText(serverNow(), block('A', 300, 785))}});
    EXPECT_TRUE(store.getPlayerInfoTable().empty());
    net.push(resultFor("bot", kFullResult));
    EXPECT_EQ(store.getGameOverDataFlag(), false) << "another player's result";

    // Stops 10 ms short of the two seconds; the 20 ms that follow cross them. A hand-over that
    // came early or late would fail on one side or the other.
    rt.runFor(1990);
    EXPECT_TRUE(scenes.changes.empty());
    rt.runFor(20);
    ASSERT_EQ(scenes.changes.size(), 1u) << "even without a result";
    EXPECT_EQ(scenes.changes[0].name, keys::GAMEOVER_SCENE);
    EXPECT_EQ(scenes.changes[0].effect, "fade");

    // The end-of-game map stays in force on the game-over screen.
    net.push(resultFor("me", kFullResult));
    // This result arrives after the scene change, and the flag set here shows that the hand-over
    // did not cut off the reading of results.
    EXPECT_EQ(store.getGameOverDataFlag(), true);
    EXPECT_EQ(store.getupgradePoint(), 2);
    EXPECT_EQ(store.getExp(), 2500);
    EXPECT_EQ(store.getGems(), 40);
    EXPECT_EQ(store.getBoostGems(), 5);
    EXPECT_EQ(store.getUserLvl(), frame::SetGetClass::levelOf(2500));
    EXPECT_TRUE(alerts.empty());
}

TEST_F(Receiver, AResultThatComesWithTheEndIsKept) {
    // Puts the result and the end mark into a single record. The end swaps the handler map, so the
    // data must be read from the record that causes the swap, as no second one follows.
    json record = resultFor("me", kFullResult);
    record["EOG"] = true;
    ASSERT_TRUE(net.push(record));
    EXPECT_FALSE(players->isRunning());
    EXPECT_EQ(store.getGameOverDataFlag(), true);
    EXPECT_EQ(store.getupgradePoint(), 2);
}

TEST_F(Receiver, AResultWithoutPointsOrExperienceIsStoredAsFarAsItGoesAndShown) {
    struct Case {
        const char* name;
        json entry;
        const char* alert;  // nullptr: none
    };
    // An expected alert is its title, text and two buttons joined by '|'. The text gains one line
    // for each missing value, points before Exp, so an entry lacking both gives a single alert
    // with two lines.
    const Case cases[] = {
        {"complete", kFullResult, nullptr},
        {"no points",
         {{"profile", {{"exp", 2500}}}, {"boost", {{"gems", 5}}}},
         " NOT Coming From Server : | \n points|OK|cancel"},
        {"points as text",
         {{"points", "2"}, {"profile", {{"exp", 2500}}}},
         " NOT Coming From Server : | \n points|OK|cancel"},
        {"a profile without exp",
         {{"points", 1}, {"profile", {{"gems", 1}}}},
         " NOT Coming From Server : | \n Exp|OK|cancel"},
        {"nothing at all", json::object(), " NOT Coming From Server : | \n points\n Exp|OK|cancel"},
        {"not a record", "x", " NOT Coming From Server : | \n points\n Exp|OK|cancel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Alerts and the flag are reset by hand because the rows share them; without this, an
        // alert from one row would be counted in the next.
        alerts.clear();
        store.setGameOverDataFlag(false);
        receiver->applyMatchResult(match::MatchResult::fromJson(c.entry));
        if (c.alert) {
            EXPECT_EQ(alerts, (std::vector<std::string>{c.alert}));
        } else {
            EXPECT_TRUE(alerts.empty());
        }
    }
    // What was there is stored all the same.
    receiver->applyMatchResult(match::MatchResult::fromJson({{"profile", {{"exp", 900}, {"gems", 3}}}}));
    EXPECT_EQ(store.getExp(), 900);
    EXPECT_EQ(store.getUserLvl(), frame::SetGetClass::levelOf(900));
    // The 1 comes from the row "a profile without exp", which was the last one to carry points.
    // The two rows after it and the call above have none and must not overwrite it with zero.
    EXPECT_EQ(store.getupgradePoint(), 1) << "no points: the last ones stay";
}

TEST_F(Receiver, TheHandOverWaitsForNothingButHappensOnlyWhileThatMatchIsCurrent) {
    struct Case {
        const char* name;
        std::function<void(Receiver&)> meanwhile;
        bool handedOver;
    };
    const Case cases[] = {
        {"the match goes on to its end", [](Receiver&) {}, true},
        {"back to the start-up screen", [](Receiver& r) { r.scenes.current = keys::LOADING_SCENE; }, false},
        {"the reconnect gave up", [](Receiver& r) { r.players->giveUp(); }, false},
        {"the scene cleared the receiver", [](Receiver& r) { r.receiver->clear(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back what the previous row may have changed: the scene, the recorded changes and,
        // through setCallback, the match's handler map that the end of the game replaced. Without
        // that map the next end mark would not be handled as one.
        scenes.current = keys::GAME_SCENE;
        scenes.changes.clear();
        receiver->setCallback();
        ASSERT_TRUE(net.push({{"EOG", true}}));
        // The event strikes halfway, 1000 ms into the two second wait. The 1500 ms afterwards
        // bring the total to 2500, past the moment of the hand-over, so an empty list really means
        // that it was dropped.
        rt.runFor(1000);
        c.meanwhile(*this);
        rt.runFor(1500);
        EXPECT_EQ(scenes.changes.size(), c.handedOver ? 1u : 0u);
    }
}

// ---- recalibration ---------------------------------------------------------------------------------

struct RecalibrationTable : ReceiverFixture, ::testing::WithParamInterface<testsupport::CalibrationCase> {};

TEST_P(RecalibrationTable, TenAnswersThreeHundredMsApartThenTheEleventhComputes) {
    const auto& c = GetParam();
    // Brings up the pop-up first, so that its disappearance after a good calibration can be
    // observed at the end.
    store.setIsReconnectPopVisible(true);
    players->showReconnet();
    ASSERT_TRUE(net.enter()) << "the in-match map takes the entry";
    ASSERT_EQ(probes(), 1u);
    std::vector<double> offsets;
    for (std::size_t k = 0; k < c.rtts.size(); ++k) offsets.push_back(testsupport::calibrationOffset(int(k)));
    calibrate(c.rtts, offsets);
    // A fatal assertion inside a helper returns from that helper alone, so the test has to stop
    // itself here before it reads half-finished results.
    ASSERT_FALSE(HasFatalFailure());
    // More than three times the 300 ms gap between probes, long enough for a surplus probe to show
    // up in the count.
    rt.runFor(1000);
    EXPECT_EQ(probes(), 11u) << "no probe after the eleventh answer";
    // A case without an expected round trip is one whose calibration fails. The store must then
    // keep its earlier 50 and 0, and the player leaves through the notice with the fighters
    // stopped.
    if (!c.rtt) {
        EXPECT_EQ(net.notices, 1);
        EXPECT_EQ(disconnections, 1);
        EXPECT_EQ(store.getRoundTripTime(), 50) << "nothing stored";
        EXPECT_EQ(store.getServerClockOffSet(), 0);
        EXPECT_FALSE(players->isRunning()) << "nothing reconnects behind the notice";
        return;
    }
    EXPECT_EQ(net.notices, 0);
    ASSERT_TRUE(store.getRoundTripTime());
    EXPECT_NEAR(*store.getRoundTripTime(), *c.rtt, 1e-3);
    EXPECT_NEAR(*store.getServerClockOffSet(), c.offset, 1e-3);
    // The averaged offset is written to the preferences as well as to the store, and both have to
    // agree.
    auto saved = pref.getValue("serverClockOffSetAvg");
    ASSERT_TRUE(saved);
    EXPECT_NEAR(saved->get<double>(), c.offset, 1e-3);
    ASSERT_EQ(results().size(), 1u);
    EXPECT_EQ(results()[0]["pid"], "me");
    EXPECT_NEAR(results()[0]["rtt"].get<double>(), *c.rtt, 1e-3);
    EXPECT_EQ(store.getIsReconnectPopVisible(), false);
    EXPECT_DOUBLE_EQ(overlay->alpha(), 0.1) << "the pop-up is hidden";
}

// GoogleTest builds each test's name from this string, so the case names must be unique and
// limited to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RecalibrationTable, ::testing::ValuesIn(testsupport::calibrationCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Receiver, AnEntryUnderTheMatchMapRebindsTheMatchToTheNewConnection) {
    ASSERT_TRUE(net.enter());
    const auto routes = net.routes();
    ASSERT_FALSE(routes.empty());
    EXPECT_EQ(routes.front(), match::PlayerClass::kInGameReconnectRoute) << "before the first probe";
    EXPECT_EQ(net.sentTo(match::PlayerClass::kInGameReconnectRoute).size(), 1u);
}

TEST_F(Receiver, ProbesCarryTheLocalClockAndAnswersForOthersAreNotCounted) {
    ASSERT_TRUE(net.enter());
    ASSERT_EQ(probes(), 1u);
    const json probe = probeBodies()[0];
    // No time has run since the entry, so the probe's timestamp can be compared with the current
    // wall time exactly.
    EXPECT_EQ(probe, net::ping::probe("me", clock.wallMs()));
    answer(40, 0, "bot");
    // Waits longer than the 300 ms gap: if the bot's answer had counted, a second probe would have
    // gone out by now.
    rt.runFor(400);
    EXPECT_EQ(receiver->calibrator().answers(), 0);
    EXPECT_EQ(probes(), 1u);
    answer(40, 0);
    EXPECT_EQ(receiver->calibrator().answers(), 1);
    rt.runFor(290);
    EXPECT_EQ(probes(), 1u);
    rt.runFor(20);
    EXPECT_EQ(probes(), 2u) << "300 ms after the answer";
}

TEST_F(Receiver, ANewChainCancelsThePendingProbeSoEachAnswerMeetsItsOwnProbe) {
    ASSERT_TRUE(net.enter());
    answer(40, 0);
    ASSERT_EQ(receiver->calibrator().answers(), 1);
    // Entered again while the next probe waits: a new chain starts at once.
    rt.runFor(100);
    // The first chain's timer still has about 200 ms to go at this point. The second entry must
    // cancel it, reset the answers to 0 and send its own probe, which makes two probes in all, one
    // for each entry.
    ASSERT_TRUE(net.enter());
    EXPECT_EQ(receiver->calibrator().answers(), 0);
    ASSERT_EQ(probes(), 2u);
    const double sent = probeBodies()[1]["Ctimer"].get<double>();
    rt.runFor(400);
    EXPECT_EQ(probes(), 2u) << "the old chain's probe never goes";
    answer(70, 0);
    ASSERT_EQ(receiver->calibrator().samples().size(), 1u);
    // Had the answer been matched with the first chain's probe, the round trip would come out
    // longer by at least the 100 ms that ran between the two entries.
    EXPECT_NEAR(receiver->calibrator().samples()[0].rtt, clock.wallMs() - sent, 1e-6)
        << "measured from the new chain's probe, sent at the second entry";
    // A lost connection starts the count over too.
    net.raise(net::pomelo_client_class::ON_DISCONNECT);
    EXPECT_EQ(receiver->calibrator().answers(), 0);
    // The answer above had already scheduled another probe. Waiting past its 300 ms shows that the
    // disconnect cancels the timer as well as clearing the count.
    rt.runFor(400);
    EXPECT_EQ(probes(), 2u);
    EXPECT_TRUE(net.raise(net::pomelo_client_class::ON_ERROR)) << "an error changes nothing";
}
