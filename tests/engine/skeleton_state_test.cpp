// Animation tracks: when start, end, completion and event listeners run, clearing at the end of
// a one-shot, replacement without cross-fade, and listeners that set animations themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/dispatch.h"
#include "engine/skeleton/animation_state.h"
#include "engine/skeleton/skeleton.h"
#include "engine/skeleton/skeleton_json.h"
#include "skeleton_fixture.h"

using namespace engine::skeleton;

namespace {

// Tests drive the track state by hand and compare the log of callbacks. The dispatcher is declared
// before the state that is given its address, so it is destroyed after it.
class SkeletonState : public ::testing::Test {
protected:
    void SetUp() override {
        data = readSkeletonData(skeleton_fixture::kJson, 1);
        ASSERT_TRUE(data);
        sk = std::make_unique<Skeleton>(data);
        state = std::make_unique<AnimationState>(data, &dispatcher);
    }
    // Records every callback of the entry as "<tag>:<kind>".
    TrackListeners recorder(const std::string& tag) {
        TrackListeners l;
        // The tag is captured by copy because the callbacks run long after this call returns.
        l.onStart = [this, tag](int t) { log.push_back(tag + ":start" + std::to_string(t)); };
        l.onEnd = [this, tag](int t) { log.push_back(tag + ":end" + std::to_string(t)); };
        l.onComplete = [this, tag](int, int n) { log.push_back(tag + ":complete" + std::to_string(n)); };
        l.onEvent = [this, tag](int, const Event& e) { log.push_back(tag + ":event" + std::to_string(e.intValue)); };
        return l;
    }
    void frame(double step) {
        // Order matters: update moves the tracks' time on and may end an entry, apply poses the
        // bones from it, and the world transforms are then computed from that pose.
        state->update(step);
        // A listener run by update may have destroyed the state.
        if (!state) return;
        state->apply(*sk);
        sk->updateWorldTransform();
    }

    engine::Dispatcher dispatcher;
    std::shared_ptr<SkeletonData> data;
    std::unique_ptr<Skeleton> sk;
    std::unique_ptr<AnimationState> state;
    std::vector<std::string> log;
};

TEST_F(SkeletonState, ReplacingEndsTheOldEntryBeforeStartingTheNew) {
    state->setAnimationByName(0, "turn", true, recorder("a"));
    EXPECT_EQ(log, (std::vector<std::string>{"a:start0"}));
    auto b = state->setAnimationByName(0, "walk", true, recorder("b"));
    EXPECT_EQ(log, (std::vector<std::string>{"a:start0", "a:end0", "b:start0"}));
    EXPECT_EQ(state->getCurrent(0), b.get());
    // Tracks are independent, and a far index makes room for itself.
    state->setAnimationByName(3, "spin", false, recorder("c"));
    // Using track 3 while just track 0 exists creates the ones between, so the count is 4.
    EXPECT_EQ(state->trackCount(), 4);
    EXPECT_EQ(log.back(), "c:start3");
    EXPECT_EQ(state->getCurrent(0), b.get());
    // An unknown name returns null and does not end what is playing.
    EXPECT_EQ(state->setAnimationByName(0, "nope", true), nullptr);
    EXPECT_EQ(state->getCurrent(0), b.get());
    EXPECT_THROW(state->setAnimationByName(-1, "turn", true), std::invalid_argument);
}

TEST_F(SkeletonState, OneShotEndsInTheAdvanceAfterTheApplyThatReachesItsEnd) {
    state->setAnimationByName(0, "once", false, recorder("a"));
    log.clear();
    double time = 0;
    int frames = 0;
    bool reached = false;
    while (!reached) {
        state->update(0.02);
        time += 0.02;
        // Checked after each update and before the apply: the entry must still be current in the
        // very frame that reaches its end, or that last pose would not be applied.
        ASSERT_NE(state->getCurrent(0), nullptr) << "cleared before its end, frame " << frames;
        state->apply(*sk);
        reached = time >= 1;
        ++frames;
        ASSERT_LT(frames, 100);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"a:complete1"}));
    state->update(0.02);
    EXPECT_EQ(log, (std::vector<std::string>{"a:complete1", "a:end0"}));
    EXPECT_EQ(state->getCurrent(0), nullptr);
    // The last pose stays: the end of the translation.
    sk->updateWorldTransform();
    EXPECT_NEAR(sk->findBone("body")->x, 110, 1e-9);
    frame(0.02);
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(SkeletonState, LoopCompletesEachPassAndNeverEnds) {
    state->setAnimationByName(0, "walk", true, recorder("a"));
    log.clear();
    for (int i = 0; i < 120; ++i) frame(0.02);  // 2.4 s
    int completes = 0, events = 0;
    for (auto& e : log) {
        completes += e.rfind("a:complete", 0) == 0;
        events += e.rfind("a:event", 0) == 0;
        EXPECT_NE(e, "a:end0");
    }
    EXPECT_EQ(completes, 2);
    // At 2.4 seconds two passes gave two events each and the third has passed just its key at 0: 2
    // + 2 + 1.
    EXPECT_EQ(events, 5);  // keys at 0 and 0.5 of each pass begun
}

TEST_F(SkeletonState, ASetFromTheEndListenerDoesNotEndTheSameEntryAgain) {
    int ends = 0;
    TrackListeners first;
    first.onEnd = [&](int track) {
        ++ends;
        // What the game must not do, and must survive: start the follow-up right here.
        state->setAnimationByName(track, "walk", true, recorder("next"));
    };
    state->setAnimationByName(0, "once", false, first);
    // Sixty frames are 1.2 seconds: the one-shot ends after 1, and the entry set by its listener
    // then plays.
    for (int i = 0; i < 60; ++i) frame(0.02);
    EXPECT_EQ(ends, 1);
    ASSERT_NE(state->getCurrent(0), nullptr);
    EXPECT_EQ(state->getCurrent(0)->animation->name(), "walk");
    EXPECT_EQ(log.front(), "next:start0");

    // Replacing such an entry also ends it once; the listener's pick is ended in turn and the
    // replacing call wins.
    ends = 0;
    log.clear();
    state->setAnimationByName(0, "once", false, first);
    state->setAnimationByName(0, "spin", true, recorder("last"));
    EXPECT_EQ(ends, 1);
    // The first call ends the running follow-up. The second ends the one-shot, whose listener
    // starts another follow-up; that one is ended too before the new entry starts. The one-shot's
    // own end shows in the counter, not the log.
    EXPECT_EQ(log, (std::vector<std::string>{"next:end0", "next:start0", "next:end0", "last:start0"}));
    EXPECT_EQ(state->getCurrent(0)->animation->name(), "spin");
}

TEST_F(SkeletonState, AThrowingListenerLeavesTheTracksConsistent) {
    int reported = 0;
    dispatcher.addErrorListener([&](const engine::UnhandledError&) {
        ++reported;
        return true;
    });
    TrackListeners bad;
    bad.onEnd = [](int) { throw std::runtime_error("boom"); };
    bad.onStart = [](int) { throw std::runtime_error("boom"); };
    auto a = state->setAnimationByName(0, "once", false, bad);
    EXPECT_EQ(state->getCurrent(0), a.get());
    for (int i = 0; i < 60; ++i) frame(0.02);
    EXPECT_EQ(state->getCurrent(0), nullptr);
    // One report for the start and one for the end; neither exception leaves the call that ran the
    // listener.
    EXPECT_EQ(reported, 2);
}

TEST_F(SkeletonState, AListenerMayDestroyTheState) {
    // The end of a one-shot removes its figure, state and all, from inside the advance.
    TrackListeners l;
    l.onEnd = [this](int) { state.reset(); };
    state->setAnimationByName(0, "once", false, l);
    // A second track gives the advance more to visit after the first has destroyed the state.
    state->setAnimationByName(1, "walk", true, recorder("other"));
    for (int i = 0; i < 60 && state; ++i) frame(0.02);
    EXPECT_EQ(state, nullptr);
    // And from inside a replacing call.
    state = std::make_unique<AnimationState>(data);
    state->setAnimationByName(0, "once", false, l);
    auto* raw = state.get();
    // The replaced entry's end listener destroys the state while this call is still running in it,
    // so the new entry must not start.
    raw->setAnimationByName(0, "walk", true, recorder("late"));
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(std::count(log.begin(), log.end(), "late:start0"), 0);
}

TEST_F(SkeletonState, ClearTrackEndsOnceAndKeepsThePose) {
    state->setAnimationByName(1, "turn", true, recorder("a"));
    frame(0.5);
    const double rotation = sk->findBone("arm")->rotation;
    state->clearTrack(1);
    // Clearing an empty track, or all of them, does nothing more, so one end is logged.
    state->clearTrack(1);
    state->clearTracks();
    EXPECT_EQ(log, (std::vector<std::string>{"a:start1", "a:end1"}));
    // No entry is left to apply, so the arm keeps the 135 degrees reached half way.
    frame(0.5);
    EXPECT_DOUBLE_EQ(sk->findBone("arm")->rotation, rotation);
}

}  // namespace
