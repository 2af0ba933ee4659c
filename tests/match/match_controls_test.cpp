// The match's touch controls from touch scripts on the manual clock: the joystick's run intents
// and knob, the stop intent and the run sound in the fighter loop, jumps, shots with their
// auto-fire, the scene's gates, and several fingers at once.
#include <gtest/gtest.h>

#include "engine/input/touch_driver.h"
#include "engine/widget/image_button.h"
#include "match/match_controls.h"
#include "support/receiver_fixture.h"

using namespace matchtest;
using nlohmann::json;
namespace d = engine::display;

namespace {

// These strings are compared in full with what the fake connection records, so they must match the
// routes the controls send. The helper moves() looks at the first three; jumps and shots are
// counted by their own route.
const std::string kRight = "connector.gameHandler.moveRight";
const std::string kLeft = "connector.gameHandler.moveLeft";
const std::string kStop = "connector.gameHandler.stop";
const std::string kJump = "connector.gameHandler.jump";
const std::string kShoot = "connector.gameHandler.shoot";

}  // namespace

// The controls laid out as the heads-up display lays them out, on a stage of their own.
struct Controls : ReceiverFixture {
    // The order of these members matters: the input is built from the stage, and the touch driver
    // from the input.
    d::Stage stage{d::makeContentArea(960, 540)};
    engine::input::Input input{rt, stage};
    engine::input::TouchDriver touch{input};
    std::shared_ptr<frame::Texture> ingame = textures.getTexture("ingame");
    match::MatchControlsParts parts;
    std::shared_ptr<engine::widget::ImageButton> jumpbtn;
    // The service hook reads this flag when it is called, so a test can flip it after the controls
    // are built.
    bool started = true;
    int boardHides = 0;
    // Declared last, so it is destroyed first, while the parts, the input and the flags its hooks
    // reach through this are still alive.
    std::unique_ptr<match::MatchControls> controlsUnit;

    // Well inside the move area, which spans x from 0 to 480. A finger that lands 100 to the right
    // is at 250, still far left of the jump and shoot buttons.
    const d::Point moveAt{150, 400};

    Controls() {
        input.setMultitouch(true);
        auto& root = *stage.root();
        auto group = d::Group::create();
        root.insert(group);
        parts.controls = group;
        auto move = d::Rect::create(&root, 240, 337.5, 480, 405);
        move->setAlpha(0);
        parts.moveArea = move;
        parts.shootbtn = textures.newImageRect(
            {.texture = ingame, .frame = "shootup", .w = 120, .h = 120, .x = 880, .y = 460, .parent = &root});
        // A press hides this button. It has to stay touchable while hidden, or a second finger
        // could not press it while the first one holds it.
        parts.shootbtn->setHitTestable(true);
        parts.pressed = textures.newImageRect(
            {.texture = ingame, .frame = "shootdown", .w = 120, .h = 120, .x = 880, .y = 460, .parent = group.get()});
        // Same place and size as the shoot button. The two swap visibility on press and release,
        // so one of them starts hidden.
        parts.pressed->setVisible(false);
        parts.dpadBase = textures.newImageRect({.texture = ingame, .frame = "analogbuttonbase", .parent = group.get()});
        parts.dpad = textures.newImageRect({.texture = ingame, .frame = "analogbutton", .parent = group.get()});
        parts.dpadBase->setVisible(false);
        parts.dpad->setVisible(false);

        match::MatchControlsServices s;
        s.runtime = &rt;
        s.input = &input;
        s.store = &state;
        s.started = [this] { return started; };
        s.hideFullBoard = [this] { ++boardHides; };
        // Built before the jump button, which takes its handler from this object. The parts are
        // handed over later through attach(), once they are all filled in.
        controlsUnit = std::make_unique<match::MatchControls>(std::move(s), *players);
        engine::widget::ImageButtonOptions o;
        o.sheet = ingame->getImageSheet();
        o.defaultFrame = *ingame->getFrameIndex("jumpup");
        o.overFrame = *ingame->getFrameIndex("jumpdown");
        o.width = o.height = 120;
        o.x = 740;
        o.y = 480;
        o.onEvent = controlsUnit->jumpHandler();
        jumpbtn = engine::widget::ImageButton::create(group.get(), input, std::move(o));
        controlsUnit->attach(parts);
    }

    // Run and stop intents sent so far, in order; the list starts over.
    std::vector<std::string> moves() {
        std::vector<std::string> out;
        for (const auto& r : net.routes())
            if (r == kRight || r == kLeft || r == kStop) out.push_back(r);
        // This drops shots and jumps too, not just the moves returned. A test that needs an
        // earlier shot count must take it before calling moves().
        net.sent.clear();
        return out;
    }
    std::size_t shots() const { return net.sentTo(kShoot).size(); }
    int runPlays() const {
        const std::string file = "playSound";
        int n = 0;
        // Goes through the whole call log, which moves() does not clear, so the count adds up over
        // a test: a restart of the sound gives 2, not 1.
        for (const auto& c : fake.calls())
            if (c.rfind("playSound", 0) == 0 &&
                c.find(frame::AudioManager::SOUND_FILES.find("run_sound")->second) != std::string::npos)
                ++n;
        return n;
    }
    // A drag on the move area through these x offsets from where it began, without letting go.
    void dragThrough(const std::vector<double>& dxs, std::uint64_t id = 0) {
        touch.began(moveAt.x, moveAt.y, id);
        // The offsets are absolute from the starting point, not steps: 20, 40, 60, 40 ends with a
        // move of 20 back to the left.
        for (double dx : dxs) touch.moved(moveAt.x + dx, moveAt.y, id);
    }
    void holdShoot(std::uint64_t id = 0) { touch.press(parts.shootbtn, id); }
    void releaseShoot(std::uint64_t id = 0) { touch.release(parts.shootbtn, id); }
};

// The idle frames after it add no further stop. The other tests rely on this when they expect
// exact lists of intents.
TEST_F(Controls, TheFirstFrameOfTheLoopSendsOneStopThoughNothingWasTouched) {
    EXPECT_EQ(firstFrame, (std::vector<std::string>{kStop}));
    frames(5);
    EXPECT_TRUE(moves().empty());
}

// The distance is measured from an anchor that moves along with the finger, not from where the
// touch began. Passing 20 in the direction already running moves the anchor but sends nothing.
TEST_F(Controls, ADragSendsARunIntentEachTimeItPassesTwentyUnitsInANewDirection) {
    struct Case {
        const char* name;
        std::vector<double> dxs;
        std::vector<std::string> sent;
    };
    // Two traces: with 20, 40, 60, 40 the anchor follows to 60, so 40 is already 20 back and turns
    // the run left. With -25, -45, -5 the anchor ends at -45, and -5 lies 40 to its right, so the
    // run turns right.
    const Case cases[] = {
        {"19 to the right", {19}, {}},
        {"20 to the right", {20}, {kRight}},
        {"on to 40 and 60", {20, 40, 60}, {kRight}},
        {"a slow drift re-anchors only at 20", {10, 19, 25}, {kRight}},
        {"back 20 from the latest anchor", {20, 40, 60, 40}, {kRight, kLeft}},
        {"and right again", {20, 0, 20}, {kRight, kLeft, kRight}},
        {"20 to the left", {-20, -45}, {kLeft}},
        {"left, then back right", {-25, -45, -5}, {kLeft, kRight}},
        {"up and down alone", {0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dragThrough(c.dxs);
        EXPECT_EQ(moves(), c.sent);
        // Letting go after a run: "-" and one stop at the next frame; without a run, nothing.
        touch.ended(moveAt.x, moveAt.y);
        EXPECT_EQ(me->facing, '-');
        EXPECT_FALSE(me->runActive);
        // Three frames rather than one, so that a stop repeated on a later frame would show up in
        // the list.
        frames(3);
        EXPECT_EQ(moves(), c.sent.empty() ? std::vector<std::string>{} : std::vector<std::string>{kStop});
    }
}

TEST_F(Controls, TheJoystickShowsUnderTheFingerAndTheKnobStaysWithinAQuarterOfTheBase) {
    const double reach = parts.dpadBase->width() / 4;
    ASSERT_GT(reach, 10);
    touch.began(moveAt.x, moveAt.y);
    EXPECT_TRUE(parts.dpadBase->isVisible());
    EXPECT_TRUE(parts.dpad->isVisible());
    EXPECT_EQ(parts.dpadBase->x(), moveAt.x);
    EXPECT_EQ(parts.dpadBase->y(), moveAt.y);
    struct Case {
        double dx, dy;
        double kx, ky;  // where the knob goes, from the base's centre
    };
    // A longer drag keeps its direction and is cut to the reach: (3, 4) times the reach is 5 long,
    // so it shrinks to (0.6, 0.8). The drag of (-10, -10) is about 14.1 long and is expected
    // uncut, which needs a base at least 57 wide.
    const Case cases[] = {
        {reach - 1, 0, reach - 1, 0},
        {reach + 40, 0, reach, 0},
        {3 * reach, 4 * reach, 0.6 * reach, 0.8 * reach},
        {-10, -10, -10, -10},
    };
    for (const auto& c : cases) {
        touch.moved(moveAt.x + c.dx, moveAt.y + c.dy);
        EXPECT_NEAR(parts.dpad->x(), moveAt.x + c.kx, 1e-9) << c.dx << "," << c.dy;
        EXPECT_NEAR(parts.dpad->y(), moveAt.y + c.ky, 1e-9) << c.dx << "," << c.dy;
    }
    // The finger lifts 3 units off centre, yet the knob must return to the base's centre, ready
    // for the next touch.
    touch.ended(moveAt.x + 3, moveAt.y);
    EXPECT_EQ(parts.dpad->x(), parts.dpadBase->x());
    EXPECT_FALSE(parts.dpadBase->isVisible());
    EXPECT_FALSE(parts.dpad->isVisible());
    EXPECT_EQ(input.focus(0), nullptr);
}

TEST_F(Controls, TheRunSoundPlaysWhileRunningOnTheGroundAndStopsInTheAirAndWithTheStop) {
    dragThrough({25});
    frames(3);
    EXPECT_EQ(runPlays(), 1) << "once, looping";
    EXPECT_EQ(audio.rememberedPlays(), 1u);
    me->onGround = false;
    frames(1);
    // The sound fades before it stops, so the remembered play is gone only after some time on the
    // clock.
    rt.runFor(250);
    EXPECT_EQ(audio.rememberedPlays(), 0u) << "faded out and stopped in the air";
    me->onGround = true;
    // The finger never left the move area, so landing alone restarts the sound without a new drag.
    frames(1);
    EXPECT_EQ(runPlays(), 2);
    touch.ended(moveAt.x + 25, moveAt.y);
    frames(1);
    rt.runFor(250);
    EXPECT_EQ(audio.rememberedPlays(), 0u) << "stopped with the stop";
    // Leaving the ground silenced the sound but sent no stop: the run itself went on through the
    // air.
    EXPECT_EQ(moves(), (std::vector<std::string>{kRight, kStop}));
}

TEST_F(Controls, HoldingShootFor350MsSendsFourShotsInTheDirectionFaced) {
    holdShoot();
    EXPECT_FALSE(parts.shootbtn->isVisible()) << "the pressed look";
    EXPECT_TRUE(parts.pressed->isVisible());
    // Ends halfway between two shots of the 100 ms timer, so the count does not hang on a tick
    // that falls exactly at the end.
    rt.runFor(350);
    EXPECT_EQ(shots(), 4u) << "at the press and after 100, 200 and 300 ms";
    releaseShoot();
    EXPECT_TRUE(parts.shootbtn->isVisible());
    EXPECT_FALSE(parts.pressed->isVisible());
    rt.runFor(500);
    EXPECT_EQ(shots(), 4u);
    EXPECT_EQ(controlsUnit->bulletShootMsgTimer(), 0u);
    for (const auto& body : net.sentTo(kShoot)) EXPECT_EQ(body, json::array({"s0e"}));

    net.sent.clear();
    me->shootFace = 'L';
    touch.tap(parts.shootbtn);
    EXPECT_EQ(net.sentTo(kShoot), (std::vector<json>{json::array({"s180e"})}));
    // One hold and one tap make 2. The three automatic shots of the hold did not count as presses.
    EXPECT_EQ(boardHides, 2) << "each press hides the full board";
}

TEST_F(Controls, AJumpPressPlaysTheJumpSoundAndSendsTheJump) {
    // The result is thrown away so that sounds from before the press stay out of the list checked
    // below.
    sounds();
    ASSERT_TRUE(touch.press(jumpbtn));
    EXPECT_EQ(net.sentTo(kJump), (std::vector<json>{json::object()}));
    EXPECT_EQ(sounds(), (std::vector<std::string>{"jump_sound@0.8"}));
    EXPECT_EQ(boardHides, 1);
    touch.release(jumpbtn);
    EXPECT_EQ(net.sentTo(kJump).size(), 1u) << "only the press jumps";
}

TEST_F(Controls, TheScenesGatesHoldBackEveryControlAsTheyShould) {
    struct Case {
        const char* name;
        std::function<void(Controls&)> gate;
        bool moves, jumps, shotAtPress;
        std::size_t shotsAfterHold;  // after 250 ms held
        int boardHides;
    };
    // The last number shows that the jump and shoot presses hide the board even when the pop-up or
    // death blocks their intents; before the start they do not. Held for 250 ms, open fire gives 3
    // shots: at 0, 100 and 200 ms.
    const Case cases[] = {
        {"before the start", [](Controls& c) { c.started = false; }, false, false, false, 0, 0},
        {"during the reconnect pop-up", [](Controls& c) { c.store.setIsReconnectPopVisible(true); }, false, false,
         false, 0, 2},
        {"dead: held fire waits for the respawn", [](Controls& c) { c.store.setAlive(false, "me"); }, false, false,
         false, 0, 2},
        {"playing", [](Controls&) {}, true, true, true, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so all three gates are opened again before the case closes
        // its own.
        started = true;
        store.setIsReconnectPopVisible(false);
        store.setAlive(true, "me");
        boardHides = 0;
        c.gate(*this);
        net.sent.clear();
        dragThrough({30});
        touch.ended(moveAt.x + 30, moveAt.y);
        EXPECT_EQ(net.sentTo(kRight).size(), c.moves ? 1u : 0u);
        touch.tap(jumpbtn);
        EXPECT_EQ(net.sentTo(kJump).size(), c.jumps ? 1u : 0u);
        holdShoot();
        EXPECT_EQ(shots(), c.shotAtPress ? 1u : 0u);
        rt.runFor(250);
        EXPECT_EQ(shots(), c.shotsAfterHold);
        // True in the dead case alone. The timer kept ticking through death without sending, so
        // the tick at 300 ms gives the first shot after the revival at 250 ms.
        if (store.getAlive("me") == false) {
            store.setAlive(true, "me");
            rt.runFor(100);
            EXPECT_EQ(shots(), 1u) << "auto-fire resumes without a new press";
        }
        releaseShoot();
        EXPECT_EQ(boardHides, c.boardHides);
    }
}

// Two presses give 2 shots, and one timer adds 3 in 350 ms, which makes 5. If the first timer
// survived the second press, there would be 8.
TEST_F(Controls, ASecondPressReplacesTheAutoFireSoItNeverRunsAway) {
    holdShoot(1);
    holdShoot(2);  // another finger
    EXPECT_EQ(shots(), 2u);
    rt.runFor(350);
    EXPECT_EQ(shots(), 5u) << "one timer, not two";
    releaseShoot(2);
    rt.runFor(500);
    EXPECT_EQ(shots(), 5u) << "the second finger's release stops the fire it started";
    releaseShoot(1);

    // A press whose release never came, then a new press by the same finger.
    net.sent.clear();
    touch.began(880, 460, 3);
    // Two presses plus the tick at 100 ms make 3 shots; a leftover timer would add a fourth.
    touch.began(880, 460, 3);
    rt.runFor(150);
    EXPECT_EQ(shots(), 3u);
    touch.ended(880, 460, 3);
    rt.runFor(500);
    EXPECT_EQ(shots(), 3u);
}

TEST_F(Controls, AReleaseDuringTheReconnectPopUpStillEndsTheRun) {
    dragThrough({25});
    frames(2);
    ASSERT_EQ(audio.rememberedPlays(), 1u);
    // Also empties the list, so the checks below see only what is sent after the release.
    ASSERT_EQ(moves(), (std::vector<std::string>{kRight}));
    store.setIsReconnectPopVisible(true);
    net.connected = false;
    touch.ended(moveAt.x + 25, moveAt.y);
    EXPECT_EQ(me->facing, '-');
    EXPECT_FALSE(me->runActive);
    EXPECT_FALSE(parts.dpadBase->isVisible());
    frames(1);
    rt.runFor(250);
    EXPECT_EQ(audio.rememberedPlays(), 0u) << "the run sound stops at once";
    frames(10);
    EXPECT_TRUE(moves().empty()) << "offline: the stop waits";
    // The pop-up flag is still set here, so it is the connection that holds the stop back, not the
    // pop-up. The ten offline frames leave one stop waiting, not ten.
    net.connected = true;
    frames(3);
    EXPECT_EQ(moves(), (std::vector<std::string>{kStop})) << "sent once the player is back";
}

TEST_F(Controls, TheJoystickFollowsTheLatestFingerOnTheMoveAreaWhileAnotherShoots) {
    dragThrough({25}, 1);
    holdShoot(2);
    EXPECT_EQ(shots(), 1u);
    // The new finger gets its own anchor at its landing point: moving from 100 to 70 is 30 to the
    // left, though it is still right of where the first finger began.
    touch.began(moveAt.x + 100, moveAt.y, 3);  // a third finger takes the joystick
    touch.moved(moveAt.x + 70, moveAt.y, 3);
    EXPECT_EQ(moves(), (std::vector<std::string>{kRight, kLeft}));
    touch.moved(moveAt.x + 80, moveAt.y, 1);
    touch.ended(moveAt.x + 80, moveAt.y, 1);
    EXPECT_TRUE(me->runActive) << "the first finger no longer steers";
    EXPECT_EQ(me->facing, 'L');
    touch.ended(moveAt.x + 70, moveAt.y, 3);
    EXPECT_FALSE(me->runActive);
    rt.runFor(250);
    // The shot at the press was cleared by moves() above, so these 2 are the automatic ones at 100
    // and 200 ms.
    EXPECT_EQ(shots(), 2u) << "the shoot finger fired all along";
    releaseShoot(2);
    EXPECT_EQ(input.focus(1), nullptr) << "the first finger's focus went with it";
}
