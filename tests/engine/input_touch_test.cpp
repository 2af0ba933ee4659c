// Touch delivery: stacking, stopping, focus, multitouch, hidden objects, clips, device events.
#include <SDL.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/clock.h"
#include "engine/core/runtime.h"
#include "engine/display/stage.h"
#include "engine/input/input.h"
#include "engine/input/touch_driver.h"

namespace d = engine::display;
namespace in = engine::input;

namespace {

// The driver feeds touches into the input as a device would, so the tests can place fingers
// directly in content units. The input is built on the runtime and the stage, and the driver on
// the input, hence the order of the members.
struct InputTouch : ::testing::Test {
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    d::Stage stage{d::makeContentArea(200, 100, 400, 200)};
    in::Input input{rt, stage};
    in::TouchDriver touch{input};
    std::vector<std::string> log;

    // A listener that records "<name>:<phase>" and answers `handled`.
    d::TouchListener recorder(const std::string& name, bool handled) {
        // Captures copies of the name and the answer, because the listener outlives this call.
        return [this, name, handled](const d::TouchEvent& ev) {
            log.push_back(name + ":" + d::touchPhaseName(ev.phase));
            return handled;
        };
    }
    std::shared_ptr<d::Rect> rect(d::Group* parent, double x, double y, double w, double h, const std::string& name,
                                  bool handled) {
        auto r = d::Rect::create(parent, x, y, w, h);
        r->setName(name);
        r->addTouchListener(recorder(name, handled));
        return r;
    }
};

TEST_F(InputTouch, TopFirstAndAHandlerStopsTheWalk) {
    auto root = stage.root().get();
    auto bottom = rect(root, 50, 50, 40, 40, "bottom", true);
    // Added later, so it lies above bottom. It answers false, which lets the walk go on to what is
    // below.
    auto top = rect(root, 50, 50, 20, 20, "top", false);
    touch.began(50, 50);
    EXPECT_EQ(log, (std::vector<std::string>{"top:began", "bottom:began"}));
    log.clear();
    // Without focus, a touch is matched to objects anew at its current position, so bottom hears
    // this end although the touch began on both. x 35 is within 30 to 70 but outside top's 40 to
    // 60.
    touch.ended(35, 50);  // only the bottom one is there
    EXPECT_EQ(log, (std::vector<std::string>{"bottom:ended"}));

    log.clear();
    auto stopper = rect(root, 50, 50, 10, 10, "stopper", true);
    EXPECT_TRUE(touch.tap(50, 50));
    EXPECT_EQ(log, (std::vector<std::string>{"stopper:began", "stopper:ended"}));
    // The group hears a touch on its child after the child, before what lies under the group.
    log.clear();
    stopper->removeSelf();
    // The group is added last and is therefore on top. It has no area of its own; the hit on its
    // child brings it into the walk.
    auto g = d::Group::create(root);
    g->addTouchListener(recorder("group", false));
    rect(g.get(), 50, 50, 10, 10, "child", false);
    touch.began(50, 50);
    EXPECT_EQ(log, (std::vector<std::string>{"child:began", "group:began", "top:began", "bottom:began"}));
}

TEST_F(InputTouch, FocusKeepsATouchOnItsObjectUntilItEnds) {
    auto root = stage.root().get();
    auto a = rect(root, 20, 20, 20, 20, "a", false);
    auto b = rect(root, 80, 20, 20, 20, "b", true);
    // A second listener on the same object. The recorder answers false, yet this one still runs
    // and takes the focus when the touch begins.
    a->addTouchListener([this, a](const d::TouchEvent& ev) {
        if (ev.phase == d::TouchPhase::Began) input.setFocus(a, ev.id);
        return true;
    });
    touch.began(20, 20);
    touch.moved(80, 20);  // over b, but focused on a
    touch.ended(80, 20);
    EXPECT_EQ(log, (std::vector<std::string>{"a:began", "a:moved", "a:ended"}));
    EXPECT_EQ(input.focus(0), nullptr);
    log.clear();
    touch.began(80, 20);
    EXPECT_EQ(log, (std::vector<std::string>{"b:began"}));

    // A focused object that is removed lets the touch go to what is under it.
    log.clear();
    // The touch that began on b is still down. It is tied to a, then a goes away, and the next
    // move must fall back to the normal walk and reach b.
    input.setFocus(a, 0);
    a->removeSelf();
    touch.moved(80, 20);
    EXPECT_EQ(log, (std::vector<std::string>{"b:moved"}));
}

TEST_F(InputTouch, MultitouchOffFollowsOnlyTheFirstTouch) {
    auto r = rect(stage.root().get(), 50, 50, 100, 100, "r", true);
    struct Case {
        bool multitouch;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {false, {"r:began", "r:moved", "r:ended", "r:began"}},
        {true, {"r:began", "r:began", "r:moved", "r:ended", "r:ended", "r:began"}},
    };
    for (const auto& c : cases) {
        log.clear();
        input.setMultitouch(c.multitouch);
        // With multitouch off, finger 2 is ignored from start to end, even after finger 1 has
        // lifted. Only a touch that begins after that, number 3, is followed.
        touch.began(10, 10, 1);
        touch.began(20, 20, 2);  // second finger
        touch.moved(30, 30, 1);
        touch.ended(30, 30, 1);
        touch.ended(20, 20, 2);
        touch.began(20, 20, 3);  // after the first has ended a new touch is followed again
        touch.ended(20, 20, 3);
        // Touch 3 was ended so that the next case starts with no finger down; its "ended" is
        // dropped here to keep the expected lists short.
        log.pop_back();
        EXPECT_EQ(log, c.expected) << "multitouch " << c.multitouch;
    }
}

TEST_F(InputTouch, HiddenHitTestableAlphaZeroAndClips) {
    auto root = stage.root().get();
    auto hidden = rect(root, 20, 20, 20, 20, "hidden", true);
    hidden->setVisible(false);
    auto sticky = rect(root, 60, 20, 20, 20, "sticky", true);
    sticky->setVisible(false);
    // Hit testable overrides hidden: sticky is not drawn but still takes touches.
    sticky->setHitTestable(true);
    auto clear = rect(root, 100, 20, 20, 20, "clear", true);
    clear->setAlpha(0);
    // The container spans 140 to 160 and its child 100 to 200. A touch at 150 is inside both; one
    // at 180 is on the child but clipped away.
    auto box = d::Container::create(root, 20, 20);
    box->setPosition(150, 20);
    rect(box.get(), 0, 0, 100, 100, "clipped", true);
    // The child itself is visible; the group above it is what keeps touches away.
    auto hiddenGroup = d::Group::create(root);
    hiddenGroup->setVisible(false);
    rect(hiddenGroup.get(), 20, 80, 20, 20, "inHiddenGroup", true);

    const std::pair<d::Point, std::vector<std::string>> cases[] = {
        {{20, 20}, {}},  {{60, 20}, {"sticky:began"}}, {{100, 20}, {"clear:began"}}, {{150, 20}, {"clipped:began"}},
        {{180, 20}, {}},  // on the child, outside its container
        {{20, 80}, {}},
    };
    for (const auto& [p, expected] : cases) {
        log.clear();
        touch.began(p.x, p.y);
        // Ends the touch so that the next point begins a fresh one; the line below removes the
        // cancel from the log, leaving just who heard the start.
        touch.cancelled(p.x, p.y);
        std::erase_if(log, [](const std::string& s) { return s.ends_with(":cancelled"); });
        EXPECT_EQ(log, expected) << p.x << "," << p.y;
    }
}

TEST_F(InputTouch, BlockedStageListenersAndFaultyListeners) {
    auto root = stage.root().get();
    auto r = rect(root, 50, 50, 20, 20, "r", false);
    input.addStageListener(recorder("stage", true));
    input.setBlocked(true);
    // A blocked input reports the tap as not handled, and not even the stage listener hears it.
    EXPECT_FALSE(touch.tap(50, 50));
    EXPECT_TRUE(log.empty());
    input.setBlocked(false);
    touch.began(50, 50);
    // The stage listener comes last, after the objects under the touch, and is reached because r
    // answered false.
    EXPECT_EQ(log, (std::vector<std::string>{"r:began", "stage:began"}));
    touch.ended(50, 50);

    // A listener that throws is reported and the walk goes on; one that removes its object is safe.
    log.clear();
    auto thrower = d::Rect::create(root, 50, 50, 20, 20);
    thrower->addTouchListener([](const d::TouchEvent&) -> bool { throw std::runtime_error("boom"); });
    auto remover = d::Rect::create(root, 50, 50, 20, 20);
    // Holds a weak pointer, since a shared one inside the object's own listener would make the
    // object own itself.
    remover->addTouchListener([remover = std::weak_ptr<d::Rect>(remover)](const d::TouchEvent&) {
        if (auto self = remover.lock()) self->removeSelf();
        return false;
    });
    const int errors = rt.dispatcher().errorsReported();
    // The order is remover, thrower, r, stage. Neither the removal in the middle of the walk nor
    // the exception keeps the touch from the last two, and the exception adds one reported error.
    touch.began(50, 50, 7);
    EXPECT_EQ(rt.dispatcher().errorsReported(), errors + 1);
    EXPECT_TRUE(remover->isRemoved());
    EXPECT_EQ(log, (std::vector<std::string>{"r:began", "stage:began"}));
}

TEST_F(InputTouch, DeviceEventsArriveInContentUnitsAndKeysAsNames) {
    // Content 200x100 in 400x200 pixels: scale 2.
    auto r = rect(stage.root().get(), 50, 50, 20, 20, "r", true);
    SDL_Event ev{};
    ev.type = SDL_MOUSEBUTTONDOWN;
    ev.button.button = SDL_BUTTON_LEFT;
    // Device positions are in window pixels: 100 / 2 = 50, the centre of the rect.
    ev.button.x = 100;
    ev.button.y = 100;
    input.handleSdlEvent(ev);
    // The same event is reused, so the release happens at the position of the press.
    ev.type = SDL_MOUSEBUTTONUP;
    input.handleSdlEvent(ev);
    EXPECT_EQ(log, (std::vector<std::string>{"r:began", "r:ended"}));

    std::vector<std::string> keys;
    rt.keyEvents().add([&](const engine::KeyEvent& k) {
        keys.push_back(k.keyName + (k.phase == engine::KeyPhase::Down ? "+" : "-"));
        return true;
    });
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    // Escape and the Android back key arrive under one name, "back", so a listener handles both
    // alike.
    key.key.keysym.sym = SDLK_ESCAPE;
    input.handleSdlEvent(key);
    key.key.keysym.sym = SDLK_AC_BACK;
    input.handleSdlEvent(key);
    key.type = SDL_KEYUP;
    key.key.keysym.sym = SDLK_a;
    input.handleSdlEvent(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"back+", "back+", "a-"}));

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Closing the window just raises a request that the runtime can be asked about.
    input.handleSdlEvent(quit);
    EXPECT_TRUE(rt.quitRequested());
}

}  // namespace
