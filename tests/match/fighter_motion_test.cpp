// The fighters' pure rules as tables: the state buffer, the interpolation 150 ms behind the
// server, the stale rule and its counter, and the code machine.
#include <gtest/gtest.h>

#include <vector>

#include "match/fighter_motion.h"

using namespace match;

namespace {

// Drives the motion rules with small tables of inputs and expected results, without a scene, a
// clock or a server. Times are plain numbers in milliseconds passed in by hand. States are pushed
// oldest first, so the last one listed ends up at index 0 of the buffer. The interpolation and
// stale-rule rows stand alone and could run in any order. The stale counter and the code machine
// carry something from call to call, so their steps run in sequence on one object.
StateBuffer bufferOf(std::initializer_list<FighterState> oldestFirst) {
    StateBuffer b;
    for (const auto& s : oldestFirst) b.push(s);
    return b;
}

}  // namespace

TEST(StateBuffer, NewestFirstAndAPushOntoTwentyOneDropsTheOldest) {
    StateBuffer b;
    // Stamps 1000 to 1020 make exactly twenty-one states, so the buffer is full and nothing has
    // been dropped yet.
    for (int i = 0; i < 21; ++i) b.push({1000.0 + i, double(i), 0});
    ASSERT_EQ(b.size(), 21u);
    EXPECT_EQ(b.at(0).ts, 1020);
    EXPECT_EQ(b.at(20).ts, 1000);
    // Nine more pushes drop nine states from the old end: the oldest stamp becomes 1000 + 9 = 1009
    // while the size stays at 21.
    for (int i = 21; i < 30; ++i) b.push({1000.0 + i, double(i), 0});
    ASSERT_EQ(b.size(), 21u);
    EXPECT_EQ(b.at(0).ts, 1029);
    EXPECT_EQ(b.at(20).ts, 1009);
    for (std::size_t i = 1; i < b.size(); ++i) EXPECT_GT(b.at(i - 1).ts, b.at(i).ts);
    // Index 20 goes (1009), which leaves 1010 as the last state at index 19.
    b.dropOldest();
    EXPECT_EQ(b.size(), 20u);
    EXPECT_EQ(b.at(19).ts, 1010);
    b.clear();
    EXPECT_TRUE(b.empty());
}

TEST(StateBuffer, ARecordWithoutTimeOrPositionIsNoState) {
    frame::PlayerInfo info;
    info.x = 1;
    info.y = 2;
    EXPECT_FALSE(FighterState::of(info));
    info.ts = 1000;
    info.f = "R";
    info.JS = "JU";
    auto s = FighterState::of(info);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->f, MoveCode::Right);
    EXPECT_EQ(s->js, JumpCode::Up);
    // The time is still set here, so the missing y alone has to make the record unusable.
    info.y.reset();
    EXPECT_FALSE(FighterState::of(info));
}

TEST(Interpolation, DrawsBetweenTheTwoStatesAroundTheRenderTime) {
    const StateBuffer two = bufferOf({{1000, 0, 10}, {1100, 100, 30}});
    const StateBuffer three = bufferOf({{1000, 0, 0}, {1100, 100, 0}, {1200, 300, 0}});
    const StateBuffer close = bufferOf({{1000, 0, 0}, {1001, 100, 0}});
    // The rows hold references, so the buffers are named locals that outlive the table. The
    // expected point is older + (newer - older) * fraction, and the fraction is capped at 1 but
    // not at 0. Time 950 between 1000 and 1100 gives -0.5, hence x = -50 and y = 10 - 0.5 * 20 =
    // 0. The 1 ms pair is the exception: halfway would be x = 50, but the older state's 0 is
    // expected.
    const struct {
        const char* what;
        const StateBuffer& buffer;
        double renderTime;
        double x, y;
        double newerTs;
    } cases[] = {
        {"halfway", two, 1050, 50, 20, 1100},
        {"at the newer state", two, 1100, 100, 30, 1100},
        {"after the newest: held there", two, 1250, 100, 30, 1100},
        {"before the oldest: the line goes on backwards", two, 950, -50, 0, 1100},
        {"between the older two of three", three, 1025, 25, 0, 1100},
        {"between the newer two of three", three, 1150, 200, 0, 1200},
        {"stamped 1 ms apart: the older one", close, 1000.5, 0, 0, 1001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto at = interpolate(c.buffer, c.renderTime);
        ASSERT_TRUE(at);
        EXPECT_DOUBLE_EQ(at->x, c.x);
        EXPECT_DOUBLE_EQ(at->y, c.y);
        // newer is the later end of the pair used, not the newest state buffered: with three
        // states, time 1025 must report 1100 and not 1200.
        EXPECT_EQ(at->newer->ts, c.newerTs);
    }
    EXPECT_FALSE(interpolate(bufferOf({{1000, 5, 5}}), 1050)) << "one state: the fighter stays where it is";
    EXPECT_FALSE(interpolate(StateBuffer{}, 1050));
}

TEST(StaleRule, OlderThanTheRoundTripOrTheRenderDelayOnceThreeStatesAreBuffered) {
    // A state is stale when its age is strictly above the larger of the round trip and 150, and at
    // least three states are buffered. Age 200 is stale with a round trip of 120 but not with 250,
    // age 150 is still fresh at a limit of 150, and 9999 passes with two states.
    const struct {
        double age, roundTrip;
        std::size_t buffered;
        bool stale;
    } cases[] = {
        {200, 120, 5, true}, {200, 250, 5, false}, {160, 150, 5, true}, {150, 150, 5, false}, {150, 0, 5, false},
        {151, 0, 5, true},   {9999, 0, 2, false},  {9999, 0, 0, false}, {9999, 0, 3, true},   {249, 250, 21, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "age " << c.age << ", round trip " << c.roundTrip << ", " << c.buffered
                                        << " buffered");
        EXPECT_EQ(isStaleState(c.age, c.roundTrip, c.buffered), c.stale);
    }
}

TEST(StaleRule, CounterAsksForAReconnectFromTheHundredthStaleStateOnUntilAFreshOne) {
    StaleCounter c;
    // Ninety-nine stale states stay just below the limit; the next one reaches it.
    for (int i = 0; i < 99; ++i) c.stale();
    EXPECT_FALSE(c.wantsReconnect());
    c.stale();
    EXPECT_TRUE(c.wantsReconnect());
    c.stale();  // a moment at which the reconnect could not start is not the last chance
    EXPECT_TRUE(c.wantsReconnect());
    c.fresh();
    EXPECT_FALSE(c.wantsReconnect());
    EXPECT_EQ(c.count(), 0);
}

TEST(CodeMachine, SequencesOfStates) {
    using F = MoveCode;
    using J = JumpCode;
    using S = StartAnimation;
    struct Step {
        F f;
        J js;
        bool alive;
        S start;
        Facing face;
        bool leaveGround;
    };
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"run right, turn left: Run once, the figure turns",
         {{F::Right, J::None, true, S::Run, Facing::Right, false},
          {F::Right, J::None, true, S::None, Facing::Right, false},
          {F::Left, J::None, true, S::None, Facing::Left, false},
          {F::Stop, J::None, true, S::Idle, Facing::Unchanged, false},
          {F::Stop, J::None, true, S::None, Facing::Unchanged, false}}},
        {"a jump once; more jump states do nothing until a run or idle state",
         {{F::Stop, J::Up, true, S::Jump, Facing::Unchanged, true},
          {F::Stop, J::Right, true, S::None, Facing::Unchanged, false},
          {F::Stop, J::Left, true, S::None, Facing::Unchanged, false},
          {F::Right, J::None, true, S::Run, Facing::Right, false},
          {F::Stop, J::Up, true, S::Jump, Facing::Unchanged, true},
          {F::Stop, J::None, true, S::Idle, Facing::Unchanged, false}}},
        {"a dead fighter keeps its animation",
         {{F::Right, J::None, false, S::None, Facing::Unchanged, false},
          {F::Stop, J::Up, false, S::None, Facing::Unchanged, false},
          {F::Left, J::None, true, S::Run, Facing::Left, false}}},
        {"no code: nothing", {{F::None, J::None, true, S::None, Facing::Unchanged, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One flag lives through all steps of a case, and each case starts with a new one. It is
        // why a second Right starts nothing. A dead fighter's codes must not change it: after a
        // dead Right, a living Left still has to start Run.
        MovementFlag flag;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& s = c.steps[i];
            const CodeAction act = applyCodes(flag, s.f, s.js, s.alive);
            EXPECT_EQ(act.start, s.start);
            EXPECT_EQ(act.face, s.face);
            EXPECT_EQ(act.leaveGround, s.leaveGround);
        }
    }
}
