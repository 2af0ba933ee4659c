// Widgets: the two-frame button, the scroll view and the text field.
#include <gtest/gtest.h>

#include "engine/core/clock.h"
#include "engine/core/runtime.h"
#include "engine/display/stage.h"
#include "engine/input/touch_driver.h"
#include "engine/widget/image_button.h"
#include "engine/widget/scroll_view.h"
#include "engine/widget/text_field.h"

namespace d = engine::display;
namespace w = engine::widget;

namespace {

// Every TEST_F runs on a fresh copy of this fixture. Members are built from top to bottom and
// destroyed in reverse, and that order matters: the runtime is given the clock, the input is given
// the runtime and the stage, and the touch driver is given the input. Time moves only when a test
// runs the runtime, and the handlers write what they hear into one shared log.
struct Widget : ::testing::Test {
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    d::Stage stage{d::makeContentArea(400, 200, 400, 200)};
    engine::input::Input input{rt, stage};
    engine::input::TouchDriver touch{input};
    std::shared_ptr<d::ImageSheet> sheet = [] {
        // 8 by 4 pixels at 4 bytes each make 128 bytes, all set to 255. The size must agree with
        // the 8 and 4 passed to fromPixels below.
        std::vector<std::uint8_t> px(8 * 4 * 4, 255);
        d::SheetData data;
        // The two 4x4 frames lie side by side, at x 0 and x 4, and together fill the 8x4 bitmap.
        // The positions given in frameIndex count from 1.
        data.frames = {{0, 0, 4, 4}, {4, 0, 4, 4}};
        data.sheetContentWidth = 8;
        data.sheetContentHeight = 4;
        data.frameIndex = {{"startup", 1}, {"startdown", 2}};
        return d::ImageSheet::fromBitmap(d::Bitmap::fromPixels(8, 4, px), data);
    }();
    std::vector<std::string> log;

    // All three handlers write to the same log, so a test can check their order as well as their
    // number. They capture the fixture, which therefore has to outlive the button.
    std::shared_ptr<w::ImageButton> button(double x, double y) {
        w::ImageButtonOptions o;
        o.sheet = sheet;
        o.defaultFrame = 1;
        o.overFrame = 2;
        o.width = 40;
        o.height = 20;
        o.x = x;
        o.y = y;
        o.id = "start";
        o.onPress = [this](const w::ButtonEvent&) { log.push_back("press"); };
        o.onRelease = [this](const w::ButtonEvent&) { log.push_back("release"); };
        o.onEvent = [this](const w::ButtonEvent& e) { log.push_back(d::touchPhaseName(e.phase)); };
        return w::ImageButton::create(stage.root().get(), input, o);
    }
};

TEST_F(Widget, ButtonShowsItsPressedFrameAndReleasesOnlyOnItself) {
    auto b = button(100, 100);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->defaultImage()->isVisible());
    EXPECT_FALSE(b->overImage()->isVisible());
    touch.began(100, 100);
    EXPECT_TRUE(b->isPressed());
    EXPECT_TRUE(b->overImage()->isVisible());
    EXPECT_FALSE(b->defaultImage()->isVisible());
    touch.moved(300, 100);  // off the button: released look, the touch stays with the button
    EXPECT_FALSE(b->isPressed());
    touch.moved(105, 100);
    EXPECT_TRUE(b->isPressed());
    touch.ended(105, 100);
    EXPECT_FALSE(b->isPressed());
    // The handler for the particular action runs before the general one: "press" comes before
    // "began" and "release" before "ended". Sliding off and back on logs two "moved" entries and
    // no second "press".
    EXPECT_EQ(log, (std::vector<std::string>{"press", "began", "moved", "moved", "release", "ended"}));

    log.clear();
    touch.began(100, 100);
    touch.ended(300, 100);  // lifted elsewhere: no release
    EXPECT_EQ(log, (std::vector<std::string>{"press", "began", "ended"}));
    log.clear();
    touch.began(100, 100);
    touch.cancelled(100, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"press", "began", "cancelled"}));
    EXPECT_FALSE(b->overImage()->isVisible());
}

TEST_F(Widget, DisabledHiddenAndRemovedButtons) {
    // Created before the button at the same spot, this rectangle lies beneath it. Its listener
    // hears a touch only when the button lets the touch through.
    auto under = d::Rect::create(stage.root().get(), 100, 100, 100, 100);
    under->addTouchListener([this](const d::TouchEvent&) {
        log.push_back("under");
        return true;
    });
    auto b = button(100, 100);
    b->setEnabled(false);
    touch.tap(100, 100);
    // One tap logs "under" twice, once for the start of the touch and once for its end, so the
    // disabled button took neither.
    EXPECT_EQ(log, (std::vector<std::string>{"under", "under"}));
    log.clear();
    b->setEnabled(true);
    b->setVisible(false);
    touch.tap(100, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"under", "under"}));
    log.clear();
    b->setVisible(true);
    // A release handler that removes its own button (a screen closing itself).
    b->setOnRelease([&](const w::ButtonEvent&) { b->removeSelf(); });
    touch.tap(100, 100);
    EXPECT_TRUE(b->isRemoved());
    // The new release handler replaced the logging one, so no "release" appears. No "ended"
    // follows either, because the button was removed inside that handler. The local pointer b
    // keeps the object alive through the call and for the check above.
    EXPECT_EQ(log, (std::vector<std::string>{"press", "began"}));
    // The sheet has two frames, so a pressed frame of 9 does not exist, and creation gives back
    // null instead of a button.
    EXPECT_EQ(w::ImageButton::create(stage.root().get(), input, {.sheet = sheet, .defaultFrame = 1, .overFrame = 9}),
              nullptr);
}

TEST_F(Widget, ScrollViewDragsUnlessLockedAndScrollsOverTime) {
    std::vector<std::string> heard;
    auto view = w::ScrollView::create(
        stage.root().get(), input,
        {.x = 200,
         .y = 100,
         .width = 200,
         .height = 100,
         .scrollWidth = 600,
         .isLocked = true,
         .listener = [&](const d::TouchEvent& e) { heard.push_back(d::touchPhaseName(e.phase)); }});
    auto item = d::Rect::create(nullptr, 50, 50, 20, 20);
    view->insert(item);
    // The view is centred on x 200 and 200 wide, so its left edge is at 100. The item is centred
    // on 50 and 20 wide, so it starts at 40 within the content.
    EXPECT_NEAR(item->contentBounds().xMin, 100 + 40, 1e-9);  // content origin at the view's left edge
    touch.drag({200, 100}, {120, 100});
    EXPECT_EQ(view->contentX(), 0);  // locked
    // The lock stops the scrolling but not the listener, which still hears the touch from
    // beginning to end.
    EXPECT_EQ(heard.front(), "began");
    EXPECT_EQ(heard.back(), "ended");
    view->setLocked(false);
    touch.drag({200, 100}, {120, 100});
    // The finger went from 200 to 120, and the content follows it by the same 80 to the left.
    EXPECT_EQ(view->contentX(), -80);
    // This drag is 279 to the right, which would take the content from -80 to 199 if nothing held
    // it at 0.
    touch.drag({120, 100}, {399, 100});
    EXPECT_EQ(view->contentX(), 0);  // clamped at the left margin

    bool done = false;
    // With content 600 wide in a view 200 wide there are 400 units to scroll, so -370 is within
    // reach and is not clamped.
    view->scrollToPosition(-370, 600, [&] { done = true; });
    // Half of the 600 ms has passed, so the position must lie strictly between start and target.
    // The 400 ms that follow carry it past the end.
    rt.runFor(300);
    EXPECT_LT(view->contentX(), 0);
    EXPECT_GT(view->contentX(), -370);
    rt.runFor(400);
    EXPECT_TRUE(done);
    EXPECT_EQ(view->contentX(), -370);
    // The view is removed just after a scroll has started. The scroll must leave no transition
    // running behind it.
    view->scrollToPosition(0, 600);
    view->removeSelf();
    rt.runFor(700);
    EXPECT_EQ(rt.transitions().runningCount(), 0u);
}

TEST_F(Widget, TextFieldTakesTypedTextWhileFocused) {
    std::vector<std::string> events;
    auto field = w::TextField::create(stage.root().get(), input,
                                      {.x = 200, .y = 100, .maxLength = 6, .listener = [&](const w::TextFieldEvent& e) {
                                           // Each event is stored as the number of its phase
                                           // followed by the text, so the expected strings depend
                                           // on the order of the phase enumeration.
                                           events.push_back(std::to_string(int(e.phase)) + e.text);
                                       }});
    field->setText("ab");
    EXPECT_EQ(field->text(), "ab");
    EXPECT_EQ(field->label()->text(), "ab");
    // Setting the text from code does not give the field the focus. The tap below does, and with
    // the focus comes the text sink that receives typed input.
    EXPECT_FALSE(input.hasTextSink());
    touch.tap(200, 100);
    EXPECT_TRUE(field->isFocused());
    EXPECT_TRUE(input.hasTextSink());
    using K = engine::input::TextInputEvent::Kind;
    input.dispatchText({K::Text, "c\xc3\xa9"});  // "cé"
    EXPECT_EQ(field->text(), "abc\xc3\xa9");
    input.dispatchText({K::Backspace, ""});
    EXPECT_EQ(field->text(), "abc");  // the whole two-byte character went
    input.dispatchText({K::Text, "de\nfgh"});
    // The line break is dropped, which leaves "abcdefgh", and the limit of 6 then keeps the first
    // six characters.
    EXPECT_EQ(field->text(), "abcdef");  // one line, cut at the limit
    input.dispatchText({K::Submit, ""});
    EXPECT_EQ(events.back(), "2abcdef");
    field->removeSelf();
    EXPECT_FALSE(input.hasTextSink());
}

}  // namespace

namespace {

TEST(WidgetLifetime, AFocusedFieldOutlivingTheInputServiceIsSafe) {
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    d::Stage stage{d::makeContentArea(400, 200, 400, 200)};
    // Held by pointer, unlike in the fixture, so that the service can be destroyed while the field
    // still exists.
    auto input = std::make_unique<engine::input::Input>(rt, stage);
    auto field = w::TextField::create(stage.root().get(), *input, {.x = 200, .y = 100});
    field->focus();
    ASSERT_TRUE(input->hasTextSink());
    input.reset();
    // From here on, losing focus, gaining focus and being removed must all work without reaching
    // for the destroyed service.
    field->unfocus();
    field->focus();
    field->removeSelf();  // nothing to call back any more
    EXPECT_TRUE(field->isRemoved());
}

}  // namespace
