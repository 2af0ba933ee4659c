// Touch scripts: what the parser takes and refuses, and the player's timing, targets, waits,
// drags and failures on a manual clock.
#include <gtest/gtest.h>

#include "engine/core/clock.h"
#include "engine/core/runtime.h"
#include "engine/display/stage.h"
#include "engine/input/input.h"
#include "engine/input/touch_script.h"

namespace d = engine::display;
namespace in = engine::input;
using Action = in::ScriptStep::Action;

TEST(TouchScriptParse, ReadsEveryActionWithItsTimesAndTargets) {
    std::vector<std::string> errors;
    const auto s = in::parseTouchScript(R"(# a visit
6      wait  mainmenu.startBtn 20
+0.5   tap   mainmenu.startBtn   # the Start button

2.5    press 100,200.5
+0     move  -10,20
+1     release 30,40
+1     cancel
+1     drag  a 300,400 250
+1     drag  b c
+0.1   screenshot menu.png
+1     quit
)",
                                        errors);
    // Stops the test here, because the checks below index into the steps. The message is built on
    // failure alone, so front() is not called on an empty list.
    ASSERT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(s.steps.size(), 10u);
    struct Want {
        Action action;
        double seconds;
        bool relative;
        const char* name;
        int line;
    };
    const Want want[] = {
        {Action::Wait, 6, false, "mainmenu.startBtn", 2},
        {Action::Tap, 0.5, true, "mainmenu.startBtn", 3},
        {Action::Press, 2.5, false, "", 5},
        {Action::Move, 0, true, "", 6},
        {Action::Release, 1, true, "", 7},
        {Action::Cancel, 1, true, "", 8},
        {Action::Drag, 1, true, "a", 9},
        {Action::Drag, 1, true, "b", 10},
        {Action::Screenshot, 0.1, true, "", 11},
        {Action::Quit, 1, true, "", 12},
    };
    for (std::size_t i = 0; i < std::size(want); ++i) {
        const auto& st = s.steps[i];
        EXPECT_EQ(st.action, want[i].action) << i;
        EXPECT_DOUBLE_EQ(st.seconds, want[i].seconds) << i;
        EXPECT_EQ(st.relative, want[i].relative) << i;
        EXPECT_EQ(st.target.name, want[i].name) << i;
        EXPECT_EQ(st.line, want[i].line) << i;
    }
    EXPECT_DOUBLE_EQ(s.steps[0].waitSeconds, 20);
    EXPECT_DOUBLE_EQ(s.steps[2].target.x, 100);
    EXPECT_DOUBLE_EQ(s.steps[2].target.y, 200.5);
    EXPECT_DOUBLE_EQ(s.steps[3].target.x, -10);
    // An end of a drag is either a name or a point; when it is a point the name stays empty, which
    // is how the two are told apart.
    EXPECT_EQ(s.steps[6].to.name, "");
    EXPECT_DOUBLE_EQ(s.steps[6].to.x, 300);
    EXPECT_DOUBLE_EQ(s.steps[6].dragMs, 250);
    EXPECT_EQ(s.steps[7].to.name, "c");
    // A drag without a time takes 300 ms.
    EXPECT_DOUBLE_EQ(s.steps[7].dragMs, 300);
    EXPECT_EQ(s.steps[8].file, "menu.png");
}

TEST(TouchScriptParse, EachMalformedLineIsOneErrorNamingItsLine) {
    const char* lines[] = {
        "soon tap a",       // not a time
        "-1 tap a",         // negative time
        "+x tap a",         // not a relative time
        "1",                // no action
        "1 poke a",         // unknown action
        "1 tap",            // no target
        "1 tap a b",        // two targets
        "1 press 10,",      // half a point
        "1 move ,5",        // half a point
        "1 drag a",         // one target
        "1 drag a b fast",  // not a time
        "1 wait",           // no name
        "1 wait a soon",    // not a time
        "1 screenshot",     // no file
        "1 quit now",       // too much
        "1 tap nan,1",      // not a finite number
    };
    for (const char* line : lines) {
        std::vector<std::string> errors;
        // The good first line shows two things: the error counts lines from the start of the text,
        // and a bad line is dropped without losing the step before it.
        const auto s = in::parseTouchScript(std::string("0 quit\n") + line + "\n", errors);
        ASSERT_EQ(errors.size(), 1u) << line;
        // rfind with position 0 matches at the start alone, so this is a "starts with" test.
        EXPECT_EQ(errors[0].rfind("line 2: ", 0), 0u) << errors[0];
        EXPECT_EQ(s.steps.size(), 1u) << line;
    }
    std::vector<std::string> errors;
    // A file that cannot be read is reported through the same list as a malformed line.
    in::loadTouchScript("/nonexistent/script.txt", errors);
    EXPECT_EQ(errors.size(), 1u);
}

namespace {

// The order of the members matters: the runtime is built on the clock, and the input on the
// runtime and the stage, so what is used has to be declared first.
struct TouchScriptPlay : ::testing::Test {
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    d::Stage stage{d::makeContentArea(200, 100, 400, 200)};
    in::Input input{rt, stage};
    std::vector<std::string> log;  // "name:phase@ms" or "name:phase(x,y)"
    std::vector<std::string> shots, failures;
    int quits = 0;

    // Makes a 20x20 rect centred on the point, under the stage root unless a parent is given. Its
    // listener logs the phase with the engine time and answers true, so a touch stops there.
    std::shared_ptr<d::Rect> rect(double x, double y, const std::string& name, d::Group* parent = nullptr) {
        auto r = d::Rect::create(parent ? parent : stage.root().get(), x, y, 20, 20);
        r->setName(name);
        r->addTouchListener([this, name](const d::TouchEvent& e) {
            log.push_back(name + ":" + d::touchPhaseName(e.phase) + "@" + std::to_string(int(clock.engineMs())));
            return true;
        });
        return r;
    }
    // Parses the text, which must be free of errors, and starts a player whose hooks just record.
    // The caller keeps the returned player for as long as the script should run.
    std::unique_ptr<in::TouchScriptPlayer> play(const std::string& text) {
        std::vector<std::string> errors;
        auto script = in::parseTouchScript(text, errors);
        EXPECT_TRUE(errors.empty());
        in::TouchScriptHooks h;
        h.screenshot = [this](const std::filesystem::path& f) {
            shots.push_back(f.string());
            return true;
        };
        h.quit = [this] { ++quits; };
        h.failed = [this](const std::string& why) { failures.push_back(why); };
        return std::make_unique<in::TouchScriptPlayer>(rt, input, stage.root(), std::move(script), std::move(h));
    }
};

}  // namespace

TEST_F(TouchScriptPlay, StepsRunAtTheirTimesRelativeOnesAfterThePreviousStep) {
    rect(50, 50, "button");
    rt.runFor(1000);  // the script's clock starts when it is played
    auto p = play("1 tap button\n+0.5 press 50,50\n+0.25 release 50,50\n+1 screenshot a.png\n+0 quit\n");
    // The script is now at 990 ms, just short of the tap at 1000; the next 20 ms carry it past.
    rt.runFor(990);
    EXPECT_TRUE(log.empty());
    rt.runFor(20);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].substr(0, 13), "button:began@");
    EXPECT_EQ(log[1].substr(0, 13), "button:ended@");
    rt.runFor(1000);
    ASSERT_EQ(log.size(), 4u);
    const int began = std::stoi(log[2].substr(log[2].find('@') + 1));
    const int ended = std::stoi(log[3].substr(log[3].find('@') + 1));
    // The press is due at 1000 (before play) + 1000 (the tap) + 500 = 2500 on the engine clock.
    // The tolerance covers steps landing on frames.
    EXPECT_NEAR(began, 2500, 20);
    EXPECT_NEAR(ended - began, 250, 20);
    // The script is at 2010 ms, and the screenshot is due at 1000 + 500 + 250 + 1000 = 2750.
    EXPECT_TRUE(shots.empty());
    rt.runFor(1100);
    EXPECT_EQ(shots, std::vector<std::string>{"a.png"});
    EXPECT_EQ(quits, 1) << "a +0 step runs in the same frame";
    EXPECT_TRUE(p->finished());
    EXPECT_FALSE(p->hasFailed());
}

TEST_F(TouchScriptPlay, ANameTargetsTheTopmostShownObjectOfThatName) {
    auto hiddenGroup = d::Group::create(stage.root().get());
    rect(30, 50, "b");  // bottom
    rect(150, 50, "b", hiddenGroup.get());
    rect(100, 50, "b");  // top, shown
    hiddenGroup->setVisible(false);
    // The rect at 150 is visible itself but sits in a hidden group, so it does not count as shown.
    // Of the other two, the later one lies on top.
    auto top = in::TouchScriptPlayer::findShown(*stage.root(), "b");
    ASSERT_TRUE(top);
    EXPECT_DOUBLE_EQ(top->x(), 100);
    auto p = play("0 tap b\n");
    rt.runFrames(2);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(failures.empty());
}

TEST_F(TouchScriptPlay, AWaitHoldsTheScriptUntilTheObjectShowsOrFailsAfterItsTime) {
    auto late = rect(50, 50, "late");
    late->setVisible(false);
    auto p = play("0 wait late 5\n+0.5 tap late\n+0 wait never 2\n+0 quit\n");
    // Three seconds are within the 5 s limit of the first wait, so the script is still holding,
    // neither tapping nor failing.
    rt.runFor(3000);
    EXPECT_TRUE(log.empty());
    late->setVisible(true);
    rt.runFor(400);
    EXPECT_TRUE(log.empty()) << "the tap comes 0.5 s after the wait ended";
    rt.runFor(200);
    EXPECT_EQ(log.size(), 2u);
    // The second wait starts with the tap, around 3500 ms, and gives up 2 s later; the clock now
    // reads 5700.
    rt.runFor(2100);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("line 3"), std::string::npos) << failures[0];
    EXPECT_TRUE(p->hasFailed());
    rt.runFor(1000);
    EXPECT_EQ(quits, 0) << "nothing runs after a failure";
}

TEST_F(TouchScriptPlay, ATapOnANameThatIsNotShownFailsTheScript) {
    auto gone = rect(50, 50, "gone");
    gone->removeSelf();
    // Unlike a wait, a tap does not hold for its name to appear: it fails at once, and the quit
    // after it is not reached.
    auto p = play("0 tap gone\n+0 quit\n");
    rt.runFrames(2);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_EQ(quits, 0);
}

TEST_F(TouchScriptPlay, ADragMovesEvenlyOverItsTimeAndEndsAtItsTarget) {
    auto area = d::Rect::create(stage.root().get(), 100, 50, 200, 100);
    std::vector<d::TouchEvent> events;
    area->addTouchListener([&](const d::TouchEvent& e) {
        events.push_back(e);
        return true;
    });
    // Sent behind the area, so that the area, which covers the whole content, takes the touches.
    // The name is still found, since being covered does not make an object hidden.
    rect(150, 50, "there", nullptr)->toBack();
    auto p = play("0 drag 20,50 there 500\n+0 press 10,10\n");
    rt.runFor(520);
    // Twenty events in about 500 ms rule out a drag that jumps from start to end in a few steps.
    ASSERT_GE(events.size(), 20u);
    EXPECT_EQ(events.front().phase, d::TouchPhase::Began);
    EXPECT_DOUBLE_EQ(events.front().x, 20);
    // The last event is the press that follows the drag, so the drag's own end is the one before
    // it.
    const auto& end = events[events.size() - 2];
    EXPECT_EQ(end.phase, d::TouchPhase::Ended);
    EXPECT_DOUBLE_EQ(end.x, 150);
    // Compares the moves with one another; the release and the new press at the end are left out,
    // because the press goes back to x 10.
    for (std::size_t i = 2; i + 2 < events.size(); ++i) EXPECT_GE(events[i].x, events[i - 1].x);
    EXPECT_EQ(events.back().phase, d::TouchPhase::Began) << "the next step runs when the drag ends";
    EXPECT_TRUE(p->finished());
}

TEST_F(TouchScriptPlay, TouchStepsWaitWhileASceneChangeBlocksTouches) {
    rect(50, 50, "button");
    // While touches are blocked the tap is held back instead of being sent and lost, and this does
    // not count as a failure. The steps behind it wait too, which keeps the script in order.
    input.setBlocked(true);
    auto p = play("0 wait button 5\n+0 tap button\n+0 screenshot s.png\n");
    rt.runFor(1000);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(shots.empty()) << "the screenshot comes after the steps before it";
    input.setBlocked(false);
    rt.runFrames(2);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(shots.size(), 1u);
    EXPECT_TRUE(failures.empty());
}
