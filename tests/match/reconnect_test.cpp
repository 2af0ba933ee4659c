// The in-match reconnect on the manual clock: the silence watchdog, the pop-up, the return with its
// recalibration, and the give-up after 30 s.
#include <gtest/gtest.h>

#include "support/receiver_fixture.h"

using namespace matchtest;
using nlohmann::json;

namespace {

// Drives one reconnect from the silence that starts it to either of its two ends. Five seconds
// without a message show the pop-up and tear the connection down, and 300 ms later a new
// connection is attempted. Entering it sends the rebinding request and starts the probes; a
// finished calibration then closes the pop-up. If that does not happen within thirty seconds, or
// the entry is refused, the match is left through a single notice. The fake connection counts
// teardowns, reconnects and notices, and these counters show that no step happens twice.
const char* kInGameReconnect = "connector.gameHandler.inGameReconnect";
const std::vector<double> kGoodRtts = {40, 50, 60, 300, 310, 320, 330, 340, 350, 360};
// With all ten offsets equal, the stored average must be 25 whichever of the samples the
// calibration keeps.
const std::vector<double> kOffsets(10, 25);

}  // namespace

// The constructor pushes one message and notes the time, which is where the watchdog's silence
// begins. Later pushes do not move silentSince, so the helpers measure real silence only until a
// test sends its next message.
struct Reconnect : ReceiverFixture {
    Reconnect() {
        net.push({{"tm", 200}});  // the last message: now
        silentSince = clock.wallMs();
    }
    double silentSince = 0;
    // The time since the last message.
    double silence() const { return clock.wallMs() - silentSince; }
    // Frames up to the last one before ms of silence; silentUntil: up to the first one at or after it.
    void silentBefore(double ms) {
        while (silence() + engine::ManualClock::kFrameMs < ms) rt.runFrames(1);
    }
    // May end up to one frame past the requested time, because the clock moves in whole frames.
    void silentUntil(double ms) {
        while (silence() < ms) rt.runFrames(1);
    }
};

TEST_F(Reconnect, FiveSecondsOfSilenceStartOneReconnectWithItsPopUp) {
    // Added last and therefore drawn on top, so that the check for the area being the last child
    // proves it was moved there.
    auto above = engine::display::Rect::create(view.get(), 0, 0, 10, 10);
    silentBefore(5000);
    EXPECT_EQ(net.teardowns, 0);
    EXPECT_EQ(store.getIsReconnectPopVisible(), false);
    silentUntil(5000);
    EXPECT_EQ(net.teardowns, 1);
    EXPECT_EQ(store.getIsReconnectPopVisible(), true);
    EXPECT_DOUBLE_EQ(overlay->alpha(), 0.6);
    EXPECT_EQ(areaText->text(), "  Trying To Reconnect(30)... ");
    EXPECT_EQ(areaText->x(), areaFrame->x() + 50);
    EXPECT_EQ(areaText->y(), areaFrame->y());
    EXPECT_EQ(view->child(view->numChildren() - 1), area) << "the area is brought to the front";
    EXPECT_TRUE(spinner->isVisible());

    // The area slides in over 500 ms while the spinner turns from 360 to 0 each second.
    rt.runFor(250);
    // Halfway through the 500 ms the area has covered half of its way from 100 to 0. The spinner
    // has made a quarter turn, 360 - 90 = 270. The tolerances allow for the frame steps.
    EXPECT_NEAR(area->y(), 50, 3);
    EXPECT_NEAR(spinner->rotation(), 270, 6);
    EXPECT_EQ(net.reconnects, 0) << "the connection follows 300 ms after the teardown";
    rt.runFor(100);
    EXPECT_EQ(net.reconnects, 1);
    rt.runFor(1000);
    EXPECT_EQ(area->y(), 0);
    // 1350 ms have passed since the start: one full turn and 0.35 of the next, so the angle is 360
    // - 126 = 234. The text has counted one whole second, from 30 to 29.
    EXPECT_NEAR(spinner->rotation(), 360 - 0.35 * 360, 8) << "turning again";
    EXPECT_EQ(areaText->text(), "  Trying To Reconnect(29)... ");

    // However long the silence, one reconnect at a time.
    rt.runFor(10000);
    EXPECT_EQ(net.teardowns, 1);
    EXPECT_EQ(net.reconnects, 1);
    // 11.35 seconds after the start, eleven whole seconds are gone and 30 - 11 = 19 remain.
    EXPECT_EQ(areaText->text(), "  Trying To Reconnect(19)... ");
}

TEST_F(Reconnect, TheReturnRebindsRecalibratesAndEndsThePopUpAndItsGiveUp) {
    silentUntil(5000);
    rt.runFor(400);
    ASSERT_EQ(net.reconnects, 1);
    // More than the hundred stale states that start a reconnect on a live connection. The entry
    // has to reset them, or leftovers from before the loss could trigger another reconnect right
    // after the return.
    for (int i = 0; i < 120; ++i) players->staleCounter().stale();
    pushFrame(block('A', 300, 785));  // not applied while the pop-up shows
    // Filled by hand because the frame above was not applied. Without an entry in the buffer, the
    // checks for its clearing would pass even if nothing had been cleared.
    me->Buffer.push({serverNow(), 1, 1});
    me->stateCount = 1;

    ASSERT_TRUE(net.enter());
    EXPECT_EQ(net.routes().front(), kInGameReconnect);
    EXPECT_EQ(net.sentTo(kInGameReconnect), (std::vector<json>{json::object()}));
    EXPECT_EQ(players->staleCounter().count(), 0);
    EXPECT_EQ(me->stateCount, 0u);
    EXPECT_TRUE(me->Buffer.empty());
    EXPECT_EQ(probes(), 1u);
    EXPECT_TRUE(net.map.count(net::pomelo_client_class::ON_MESSAGE)) << "the in-match map is back";
    EXPECT_TRUE(net.map.count(net::pomelo_client_class::ON_DISCONNECT));

    calibrate(kGoodRtts, kOffsets);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(store.getIsReconnectPopVisible(), false);
    EXPECT_NEAR(*store.getServerClockOffSet(), 25, 1e-3);
    EXPECT_DOUBLE_EQ(overlay->alpha(), 0.1);
    rt.runFor(600);
    EXPECT_EQ(area->y(), 100) << "slid out";
    // Two readings 300 ms apart tell a stopped spinner from a slow one; a running one would have
    // turned by about 108 degrees.
    const double turned = spinner->rotation();
    rt.runFor(300);
    EXPECT_EQ(spinner->rotation(), turned) << "the spinner stopped";

    // Messages flow again: past the reconnect's 30 s nothing gives up.
    playFor(30000);
    EXPECT_EQ(net.notices, 0);
    EXPECT_EQ(disconnections, 0);
    EXPECT_EQ(net.teardowns, 1);
    EXPECT_TRUE(players->isRunning());
    pushFrame(block('A', 300, 785));
    EXPECT_EQ(me->stateCount, 1u) << "frames are applied again";
}

TEST_F(Reconnect, NoReturnWithinThirtySecondsLeavesTheMatchThroughOneNotice) {
    silentUntil(5000);
    const double started = clock.wallMs();
    while (clock.wallMs() - started + engine::ManualClock::kFrameMs < 30000) rt.runFrames(1);
    EXPECT_EQ(net.notices, 0);
    // The loop ended on the last frame before the thirty seconds, so this single frame is the one
    // that must bring the notice.
    rt.runFrames(1);
    EXPECT_EQ(net.notices, 1);
    EXPECT_EQ(disconnections, 1);
    EXPECT_EQ(store.getIsReconnectPopVisible(), false);
    EXPECT_DOUBLE_EQ(overlay->alpha(), 0.1);
    EXPECT_FALSE(players->isRunning());
    // Four times the silence that normally starts a reconnect, so a watchdog still running behind
    // the notice would show up in the counters.
    rt.runFor(20000);
    EXPECT_EQ(net.notices, 1);
    EXPECT_EQ(net.teardowns, 2) << "the reconnect's and the notice's; nothing reconnects behind the notice";
    EXPECT_EQ(net.reconnects, 1);
}

// Entering the connection does not stop the give-up timer by itself; the calibration has to finish
// as well, and here no probe is answered.
TEST_F(Reconnect, EnteredButNotRecalibratedWithinThirtySecondsGivesUpToo) {
    silentUntil(5000);
    rt.runFor(400);
    ASSERT_TRUE(net.enter());
    // The probes go unanswered; the connection is up but the pop-up stays.
    rt.runFor(30000);
    EXPECT_EQ(net.notices, 1);
    EXPECT_EQ(disconnections, 1);
}

TEST_F(Reconnect, ARefusedReturnGivesUpAtOnce) {
    silentUntil(5000);
    rt.runFor(400);
    ASSERT_TRUE(net.enter({{"error", "secid does not match the uid"}}));
    EXPECT_EQ(net.notices, 1);
    EXPECT_EQ(disconnections, 1);
    // Runs past the thirty seconds of the original reconnect, where a timer left behind would
    // raise a second notice.
    rt.runFor(31000);
    EXPECT_EQ(net.notices, 1) << "the give-up timer went with it";
}

TEST_F(Reconnect, AHundredStaleLocalStatesWhileConnectedStartTheReconnectToo) {
    store.setRoundTripTime(100);
    for (int i = 0; i < 3; ++i) pushFrame(block('A', 300, 785));  // an empty buffer takes any three
    // Frames stamped a second in the past count as stale against the newer ones already buffered.
    // Ninety-nine must not be enough; the next one is the hundredth. Messages keep arriving
    // throughout, so silence is not what starts this reconnect.
    for (int i = 0; i < 99; ++i) pushFrame(block('A', 300, 785), -1000);
    EXPECT_EQ(net.teardowns, 0);
    pushFrame(block('A', 300, 785), -1000);
    EXPECT_EQ(net.teardowns, 1);
    EXPECT_EQ(store.getIsReconnectPopVisible(), true);
}

TEST_F(Reconnect, ThePopUpShowsOnlyOverTheMatchAndTheFightersClearEndsItsTimers) {
    scenes.current = frame::keys::GAMEOVER_SCENE;
    silentUntil(5000);
    // The reconnect state is set on any screen, while the countdown text and the dark overlay
    // depend on the match scene being the current one.
    EXPECT_EQ(store.getIsReconnectPopVisible(), true);
    EXPECT_EQ(areaText->text(), "  Trying To Reconnect...  ") << "not over another screen";
    EXPECT_DOUBLE_EQ(overlay->alpha(), 0.1);

    // Called in the gap between the teardown and the new connection, when both the 300 ms timer
    // and the give-up timer are pending.
    players->clear();
    rt.runFor(31000);
    EXPECT_EQ(net.reconnects, 0) << "the 300 ms timer went with clear";
    EXPECT_EQ(net.notices, 0) << "so did the give-up";
}

TEST_F(Reconnect, AReturnThatComesAfterTheFightersWereClearedDoesNothing) {
    silentUntil(5000);
    rt.runFor(400);
    ASSERT_EQ(net.reconnects, 1);
    players->clear();
    // The entry is still taken by a handler, but with the fighters gone it must neither rebind the
    // match nor send a probe.
    ASSERT_TRUE(net.enter());
    EXPECT_TRUE(net.sentTo(kInGameReconnect).empty());
    EXPECT_EQ(probes(), 0u);
}
