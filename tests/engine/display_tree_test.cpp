// The display tree: ownership, removal, ordering, coordinates, sheets and transitions.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/core/clock.h"
#include "engine/core/runtime.h"
#include "engine/display/content_area.h"
#include "engine/display/image.h"
#include "engine/display/object.h"
#include "engine/display/transition.h"

namespace d = engine::display;

namespace {

// The base size is 1080 by 1920, and the aspect (long side over short side) is compared with 1.78.
// At 1000x2000 the aspect is 2, so the long side grows to 1920 * 2 / 1.78, about 2157. At
// 1000x1500 it is 1.5, so the short side grows to 1080 * 1.78 / 1.5 = 1281.6. Landscape swaps the
// axes.
TEST(DisplayContentArea, FollowsTheLongSideRule) {
    struct Case {
        int pw, ph;
        double w, h;
    };
    // Portrait and landscape; aspect exactly 1.78, above and below it.
    const Case cases[] = {
        {1000, 1780, 1080, 1920}, {1000, 2000, 1080, 1920 * 2.0 / 1.78}, {1000, 1500, 1080 * 1.78 / 1.5, 1920},
        {1780, 1000, 1920, 1080}, {2000, 1000, 1920 * 2.0 / 1.78, 1080}, {1500, 1000, 1920, 1080 * 1.78 / 1.5},
    };
    for (const auto& c : cases) {
        const auto s = d::computeContentArea(c.pw, c.ph);
        EXPECT_NEAR(s.width, c.w, 1e-9) << c.pw << "x" << c.ph;
        EXPECT_NEAR(s.height, c.h, 1e-9) << c.pw << "x" << c.ph;
    }
    // Degenerate sizes do not divide by zero.
    const auto z = d::computeContentArea(0, 0);
    // NaN compares false with everything, so this also catches a 0/0 in the result, not just a
    // zero width.
    EXPECT_GT(z.width, 0);
}

TEST(DisplayContentArea, LetterboxMapsBothWays) {
    const auto a = d::makeContentArea(100, 100, 300, 100);  // scale 1, bars of 100 px
    EXPECT_DOUBLE_EQ(a.scale, 1);
    EXPECT_DOUBLE_EQ(a.offsetX, 100);
    EXPECT_DOUBLE_EQ(a.toContentX(150), 50);
    EXPECT_DOUBLE_EQ(a.toPixelX(50), 150);
    // The viewable width counts the bars too, so the left edge of the screen lies at a negative
    // content x.
    EXPECT_DOUBLE_EQ(a.viewableWidth(), 300);
    EXPECT_DOUBLE_EQ(a.screenOriginX(), -100);
}

TEST(DisplayTree, RemovedObjectsAreInertAndTheirChildrenGoToo) {
    auto root = d::Group::create();
    auto g = d::Group::create(root.get());
    auto r = d::Rect::create(g.get(), 10, 20, 30, 40);
    const auto token = r->liveness();
    g->removeSelf();
    EXPECT_TRUE(g->isRemoved());
    EXPECT_TRUE(r->isRemoved());
    EXPECT_FALSE(token.alive());
    EXPECT_EQ(root->numChildren(), 0u);
    // Setters on a removed object are ignored and its getters read zero, although r was created at
    // x 10 with width 30.
    r->setX(99);
    r->setWidth(99);
    EXPECT_EQ(r->x(), 0);
    EXPECT_EQ(r->width(), 0);
    EXPECT_FALSE(r->isVisible());
    EXPECT_TRUE(r->contentBounds().empty());
    EXPECT_EQ(r->addTouchListener([](const d::TouchEvent&) { return true; }), 0u);
    r->removeSelf();  // twice is harmless
    root->insert(r);  // a removed object cannot come back
    EXPECT_EQ(root->numChildren(), 0u);
}

TEST(DisplayTree, InsertReparentsAndOrders) {
    auto root = d::Group::create();
    auto a = d::Group::create(root.get());
    auto b = d::Group::create(root.get());
    auto r1 = d::Rect::create(a.get(), 0, 0, 1, 1);
    auto r2 = d::Rect::create(a.get(), 0, 0, 1, 1);
    auto r3 = d::Rect::create(a.get(), 0, 0, 1, 1);
    // Inserting an object that already has a parent moves it without marking it removed, which
    // leaves r2 and r3 in a.
    b->insert(r1);
    EXPECT_EQ(a->numChildren(), 2u);
    EXPECT_EQ(r1->parent(), b.get());
    EXPECT_FALSE(r1->isRemoved());
    // r3 is already in a, so the inserts just reorder: index 0 gives r3, r2 and index 100 gives
    // r2, r3.
    a->insert(0, r3);
    EXPECT_EQ(a->child(0), r3);
    a->insert(100, r3);  // clamped to the end
    EXPECT_EQ(a->child(1), r3);
    r3->toBack();
    EXPECT_EQ(a->child(0), r3);
    r3->toFront();
    EXPECT_EQ(a->child(1), r3);
    EXPECT_EQ(a->child(5), nullptr);
    // No cycles: a group cannot go into itself or below its own child.
    a->insert(a);
    auto inner = d::Group::create(a.get());
    // inner sits below a, so this would close a loop; the insert is refused and a stays under
    // root.
    inner->insert(a);
    EXPECT_EQ(a->parent(), root.get());
    a->remove(0);
    EXPECT_TRUE(r3->isRemoved() || r2->isRemoved());
}

TEST(DisplayTree, FindsByName) {
    auto root = d::Group::create();
    auto g = d::Group::create(root.get());
    auto r = d::Rect::create(g.get(), 0, 0, 1, 1);
    r->setName("start");
    EXPECT_EQ(d::findByName(root, "start"), r);
    EXPECT_EQ(d::findByName(root, "missing"), nullptr);
    EXPECT_EQ(root->findAllByName("start").size(), 1u);
}

TEST(DisplayTree, ContentCoordinatesAndBounds) {
    auto root = d::Group::create();
    auto g = d::Group::create(root.get());
    g->setPosition(100, 50);
    g->setScale(2, 2);
    // x and y place the centre by default, so within g the rect spans 0 to 20 across and -5 to 5
    // down. The group doubles that and adds (100, 50).
    auto r = d::Rect::create(g.get(), 10, 0, 20, 10);
    const auto b = r->contentBounds();
    EXPECT_DOUBLE_EQ(b.xMin, 100);  // (10 - 10) * 2 + 100
    EXPECT_DOUBLE_EQ(b.xMax, 140);
    EXPECT_DOUBLE_EQ(b.yMin, 40);
    EXPECT_DOUBLE_EQ(b.yMax, 60);
    const auto p = r->contentToLocal({120, 50});
    EXPECT_NEAR(p.x, 0, 1e-9);
    EXPECT_NEAR(p.y, 0, 1e-9);
    // With the anchor at the top left, x 10 becomes the left edge: 10 * 2 + 100 = 120.
    r->setAnchor(0, 0);
    EXPECT_DOUBLE_EQ(r->contentBounds().xMin, 120);
    EXPECT_TRUE(r->hitsContentPoint({125, 55}));
    EXPECT_FALSE(r->hitsContentPoint({119, 55}));
    // A group's width comes from its children and leaves out its own scale: 20, not 40.
    EXPECT_DOUBLE_EQ(g->width(), 20);
    // Mirroring keeps the bounds and flips the content.
    g->setXScale(-2);
    // A scale of -2 turns local 10 to 30 into content 80 to 40; the bounds are put back in order,
    // so the maximum is 80.
    EXPECT_DOUBLE_EQ(r->contentBounds().xMax, 80);
}

TEST(DisplaySheet, ParsesAndDropsBadEntries) {
    const auto table = nlohmann::json::parse(R"({
        "sheet": {"frames": [{"x": 0, "y": 0, "width": 4, "height": 2},
                             {"x": "bad"},
                             {"x": 2, "y": 0, "width": 9, "height": 2}],
                  "sheetContentWidth": 4, "sheetContentHeight": 2},
        "frameIndex": {"a": 1, "b": 2, "c": 3, "gone": 4, "text": "1"}})");
    // An unusable frame keeps its slot with width 0. Dropping it would shift the later frames, and
    // "c": 3 would no longer find the third one.
    auto data = d::parseSheetData(table);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->frames.size(), 3u);
    EXPECT_EQ(data->frameIndex.count("gone"), 0u);
    EXPECT_EQ(data->frameIndex.count("text"), 0u);
    EXPECT_EQ(data->frames[1].width, 0);
    for (const char* bad : {R"([])", R"({"sheet": 1})", R"({"sheet": {"frames": []}})"}) {
        std::string why;
        EXPECT_FALSE(d::parseSheetData(nlohmann::json::parse(bad), &why)) << bad;
        EXPECT_FALSE(why.empty());
    }
    // A frame reaching outside the image is clipped to it.
    std::vector<std::uint8_t> px(4 * 2 * 4, 255);
    auto sheet = d::ImageSheet::fromBitmap(d::Bitmap::fromPixels(4, 2, px), *data);
    ASSERT_TRUE(sheet);
    // Frame numbers start at 1. The third frame begins at x 2 and asks for 9, but the image is 4
    // wide, so 2 columns remain.
    EXPECT_EQ(sheet->frame(3)->width, 2);
    EXPECT_EQ(sheet->frame(0), nullptr);
    EXPECT_EQ(sheet->frame(4), nullptr);
    EXPECT_EQ(d::Image::fromSheet(nullptr, sheet, "nope"), nullptr);
    EXPECT_EQ(d::Image::fromSheet(nullptr, sheet, 9), nullptr);
}

TEST(DisplaySheet, ImagesKeepPixelsAfterTheSheetIsGone) {
    const std::size_t before = d::Bitmap::liveCount();
    std::shared_ptr<d::Image> img;
    {
        std::vector<std::uint8_t> px(4 * 2 * 4, 255);
        d::SheetData data;
        data.frames = {{0, 0, 2, 2}, {2, 0, 2, 2}};
        data.sheetContentWidth = 4;
        data.sheetContentHeight = 2;
        data.frameIndex = {{"left", 1}, {"right", 2}};
        auto sheet = d::ImageSheet::fromBitmap(d::Bitmap::fromPixels(4, 2, px), data);
        // A height of 0 falls back to the frame's own height, 2, while the width is stretched to
        // 10.
        img = d::Image::fromSheet(nullptr, sheet, "right", 10, 0);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->width(), 10);
        EXPECT_EQ(img->height(), 2);
    }
    ASSERT_TRUE(img->bitmap());
    EXPECT_EQ(img->source().x, 2);
    EXPECT_EQ(d::Bitmap::liveCount(), before + 1);
    // The image alone kept the sheet's bitmap alive; removal releases it at once, even though img
    // still points to the object.
    img->removeSelf();
    EXPECT_EQ(d::Bitmap::liveCount(), before);
}

TEST(DisplayTransition, AnimatesPropertiesAndEndsWithTheObject) {
    engine::ManualClock clock;
    engine::Runtime rt(clock);
    auto root = d::Group::create();
    auto r = d::Rect::create(root.get(), 0, 0, 10, 10);
    r->setMask(d::Mask{5, 5});
    bool done = false;
    d::TweenOptions opt;
    opt.time = 100;
    opt.onComplete = [&] { done = true; };
    d::transitionTo(rt.transitions(), r, d::TweenTo{.x = 100, .alpha = 0, .rotation = 90, .maskX = 50}, opt);
    rt.runFor(50);
    // The bounds are loose on purpose: halfway in time need not be halfway in distance, so the
    // test does not depend on the easing or the frame length.
    EXPECT_GT(r->x(), 20);
    EXPECT_LT(r->x(), 80);
    rt.runFor(100);
    EXPECT_TRUE(done);
    EXPECT_DOUBLE_EQ(r->x(), 100);
    EXPECT_DOUBLE_EQ(r->alpha(), 0);
    EXPECT_DOUBLE_EQ(r->rotation(), 90);
    EXPECT_DOUBLE_EQ(r->maskX(), 50);

    bool ended = false;
    d::TweenOptions o2;
    o2.time = 100;
    o2.onComplete = [&] { ended = true; };
    d::transitionTo(rt.transitions(), r, d::TweenTo{.y = 100}, o2);
    rt.runFor(30);
    // Removed 30 ms into 100, the object takes its transition with it: nothing stays running and
    // onComplete is not called.
    r->removeSelf();
    rt.runFor(200);
    EXPECT_FALSE(ended);
    EXPECT_EQ(rt.transitions().runningCount(), 0u);
    EXPECT_EQ(d::transitionTo(rt.transitions(), r, d::TweenTo{.x = 1}), 0u);
}

TEST(DisplayTransition, FromAndCancelByObject) {
    engine::ManualClock clock;
    engine::Runtime rt(clock);
    auto root = d::Group::create();
    auto r = d::Rect::create(root.get(), 0, 0, 10, 10);
    r->setRotation(0);
    d::TweenOptions opt;
    opt.time = 1000;
    d::transitionFrom(rt.transitions(), r, d::TweenTo{.rotation = 360}, opt);
    // A "from" transition jumps to the given value at once and then runs back to the value the
    // object had, here 0.
    EXPECT_DOUBLE_EQ(r->rotation(), 360);
    rt.runFor(500);
    EXPECT_LT(r->rotation(), 360);
    EXPECT_GT(r->rotation(), 0);
    EXPECT_EQ(d::cancelTransitions(rt.transitions(), *r), 1);
    const double stopped = r->rotation();
    rt.runFor(1000);
    EXPECT_DOUBLE_EQ(r->rotation(), stopped);
}

}  // namespace
