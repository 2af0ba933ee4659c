#include <gtest/gtest.h>

#include "engine/core/clock.h"
#include "engine/core/runtime.h"
#include "pomelo/reconnection_handler.h"

namespace {

class ReconnectionTest : public ::testing::Test {
protected:
    ReconnectionTest() : runtime(clock), rec(runtime) {}

    // Runs frames until the count of runs changes; returns the time that took (ms), or -1.
    double timeToNextRun(double limitMs = 60000) {
        const int before = runs;
        const double start = clock.engineMs();
        while (runs == before && clock.engineMs() - start < limitMs) runtime.runFrames(1);
        return runs == before ? -1 : clock.engineMs() - start;
    }

    std::function<void()> counter() {
        return [this] { ++runs; };
    }

    engine::ManualClock clock;
    engine::Runtime runtime;
    pomelo::ReconnectionHandler rec;
    int runs = 0;
};

TEST_F(ReconnectionTest, FirstRunWaitsTheMinimumAndCallsWhileScheduledAreIgnored) {
    rec.call(counter());
    rec.call(counter());
    EXPECT_TRUE(rec.isCallInProgress());
    EXPECT_NEAR(timeToNextRun(), 2000, 17);
    EXPECT_EQ(timeToNextRun(5000), -1) << "the ignored call never runs";
    EXPECT_EQ(runs, 1);
}

// The delay after a run depends on how long ago that run was.
TEST_F(ReconnectionTest, DelayBacksOffAsRunsCrowdIn) {
    struct Case {
        double sinceLastRun;
        double expectedDelay;
    } cases[] = {{4000, 5000}, {2000, 10000}, {10000, 2000}, {15000, 2000}, {20000, 2000}, {30000, 2000}};
    for (const auto& c : cases) {
        pomelo::ReconnectionHandler local(runtime);
        int n = 0;
        local.call([&] { ++n; });
        while (n == 0) runtime.runFrames(1);
        runtime.runFor(c.sinceLastRun - (clock.engineMs() - local.getLastCalled()));
        local.call([&] { ++n; });
        EXPECT_NEAR(local.getDelay(), c.expectedDelay, c.expectedDelay * 0.01) << c.sinceLastRun;
        const double start = clock.engineMs();
        while (n == 1 && clock.engineMs() - start < 60000) runtime.runFrames(1);
        EXPECT_NEAR(clock.engineMs() - start, c.expectedDelay, 17 + c.expectedDelay * 0.01) << c.sinceLastRun;
    }
}

TEST_F(ReconnectionTest, CallSoonAfterARunIsDeferredUntilTheNextRunTakesItUp) {
    rec.call(counter());
    ASSERT_GT(timeToNextRun(), 0);
    runtime.runFor(500);
    rec.call(counter());  // 500 ms after the run: deferred
    EXPECT_TRUE(rec.hasCallNeeded());
    EXPECT_FALSE(rec.isCallInProgress());
    EXPECT_EQ(timeToNextRun(60000), -1) << "nothing schedules a deferred call by itself";

    // The next run (here a fresh call) takes the deferred function up after it.
    rec.call(counter());
    EXPECT_GT(timeToNextRun(), 0);
    EXPECT_EQ(runs, 2);
    EXPECT_GT(timeToNextRun(), 0) << "the deferred function runs after the next run";
    EXPECT_EQ(runs, 3);
    EXPECT_FALSE(rec.hasCallNeeded());
}

TEST_F(ReconnectionTest, DeferredCallMadeFromInsideTheRunFollowsIt) {
    // A run whose attempt fails at once calls again from inside: that call is deferred and taken
    // up by the follow-up timer of the same run.
    int inner = 0;
    rec.call([&] {
        ++runs;
        rec.call([&] { ++inner; });
    });
    ASSERT_GT(timeToNextRun(), 0);
    EXPECT_TRUE(rec.hasCallNeeded());
    runtime.runFor(120000);
    EXPECT_EQ(inner, 1);
}

TEST_F(ReconnectionTest, NothingRunsAfterCleanOrDestruction) {
    rec.call(counter());
    rec.clean();
    EXPECT_EQ(timeToNextRun(5000), -1);
    {
        pomelo::ReconnectionHandler gone(runtime);
        gone.call(counter());
    }
    EXPECT_EQ(timeToNextRun(5000), -1);
    EXPECT_EQ(runtime.timers().pendingCount(), 0u);
}

}  // namespace
