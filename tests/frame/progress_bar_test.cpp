// progress_bar: the fill geometry, animated and immediate sets, tints and overhang.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/clock.h"
#include "engine/core/runtime.h"
#include "frame/progress_bar.h"

namespace {

namespace d = engine::display;
using frame::progress_bar;

// Members are built in this order and destroyed in reverse: the runtime needs the clock, and the
// bars take the runtime's transitions, so neither may move below its user.
struct ProgressBarFixture : ::testing::Test {
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    frame::textureManager tm;
    // The two sizes decide where a bar without x and y lands: at their halves, 960 and 540.
    progress_bar bars{rt.transitions(), 1920, 1080};
    std::shared_ptr<d::Group> root = d::Group::create();

    // Red and green start at 0 and the full layer at 100, so each test can move one layer without
    // the others hiding the result. The group is passed as a raw pointer; the fixture's root keeps
    // it alive.
    std::shared_ptr<progress_bar::Bar> healthBar(std::optional<std::string> color = std::nullopt) {
        return bars.new_({.texture = tm.getTexture("healthbar"),
                          .empty = "healthbarbase",
                          .red = "healthbarbase",
                          .green = "healthbar",
                          .full = "healthbar",
                          .color = color,
                          .defaultRed = 0,
                          .defaultGreen = 0,
                          .defaultProgress = 100,
                          .group = root.get(),
                          .x = 0,
                          .y = 0});
    }

    // The visible share of a layer and where it starts, as a fraction of the layer's width.
    struct Shown {
        double fraction = 0, from = 0;
    };
    // Both rectangles are brought to content coordinates before they are intersected. With the
    // image at 7 to 242 (235 wide) and a fill of 150, the window covers 124.5 to 242, so 117.5 /
    // 235 gives fraction 0.5 and from 0.5.
    static Shown shown(const progress_bar::Bar& bar, int layer) {
        const auto clip = bar.container(layer)->contentTransform().transformBounds(bar.container(layer)->clipBounds());
        const auto img = bar.layer(layer)->contentBounds();
        const auto seen = clip.intersect(img);
        // A sliver left by rounding counts as nothing visible; from is then 0 and has no meaning.
        if (seen.empty() || seen.width() < 1e-9) return {};
        return {seen.width() / img.width(), (seen.xMin - img.xMin) / img.width()};
    }
};

TEST_F(ProgressBarFixture, FillTable) {
    auto bar = healthBar();
    ASSERT_TRUE(bar);
    struct Case {
        double percent, fraction, from;
    };
    // Left part up to 100; then the window slides on to the right; nothing at 0, 200 and beyond.
    const Case cases[] = {{0, 0, 0},         {25, 0.25, 0}, {50, 0.5, 0}, {100, 1, 0}, {150, 0.5, 0.5},
                          {175, 0.25, 0.75}, {200, 0, 0},   {250, 0, 0},  {-50, 0, 0}};
    // One bar goes through all the cases, so a fill must depend on its own percent and not on the
    // one set before.
    for (const auto& c : cases) {
        bar->setGreenProgress(c.percent);
        const auto s = shown(*bar, 1);
        EXPECT_NEAR(s.fraction, c.fraction, 1e-6) << c.percent;
        // With nothing visible there is no start to compare.
        if (c.fraction > 0) {
            EXPECT_NEAR(s.from, c.from, 1e-6) << c.percent;
        }
        // The percent is stored as given, not clamped: 250 and -50 are read back although both
        // show nothing.
        EXPECT_EQ(bar->getGreenProgress(), c.percent);
        // The layer itself never moves on screen, and vertical positions never change.
        EXPECT_NEAR(bar->layer(1)->contentBounds().xMin, (249 - 235) / 2.0, 1e-9);
        // The layer, 25 high, is centred on a base 39 high, so its top stays at 7.
        EXPECT_NEAR(bar->layer(1)->contentBounds().yMin, (39 - 25) / 2.0, 1e-9);
    }
}

TEST_F(ProgressBarFixture, DefaultsAndTheAnimatedFullLayer) {
    auto bar = healthBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->getProgress(), 100);
    EXPECT_EQ(bar->getRedProgress(), 0);
    EXPECT_NEAR(shown(*bar, 0).fraction, 0, 1e-9);
    EXPECT_NEAR(shown(*bar, 1).fraction, 0, 1e-9);
    // The default of the full layer is checked after a frame has run, because that layer moves
    // through transitions.
    rt.runFrames(1);
    EXPECT_NEAR(shown(*bar, 2).fraction, 1, 1e-9);

    int calls = 0;
    // Even without a time or delay the full layer does not jump: the percent is stored now, the
    // fill follows with the next frame. Layer 2 belongs to setProgress, layer 1 to green and layer
    // 0 to red.
    bar->setProgress(50, std::nullopt, std::nullopt, [&] { ++calls; });
    EXPECT_EQ(bar->getProgress(), 50);              // recorded at once
    EXPECT_NEAR(shown(*bar, 2).fraction, 1, 1e-9);  // moved only by the transition
    rt.runFrames(1);
    EXPECT_NEAR(shown(*bar, 2).fraction, 0.5, 1e-9);
    // The extra frames give the completion time to run, and would show a second call.
    rt.runFrames(3);
    EXPECT_EQ(calls, 1);
}

TEST_F(ProgressBarFixture, GreenAndRedMoveAtOnceWithoutTime) {
    auto bar = healthBar();
    ASSERT_TRUE(bar);
    rt.runFrames(1);
    int calls = 0;
    // Without a time green moves inside the call itself, no transition is started, and so the
    // completion is never called.
    bar->setGreenProgress(30, std::nullopt, std::nullopt, [&] { ++calls; });
    EXPECT_NEAR(shown(*bar, 1).fraction, 0.3, 1e-9);
    rt.runFor(100);
    EXPECT_EQ(calls, 0);

    // With a time of 200 ms and a delay of 10 ms red does go through a transition, and its
    // completion counts.
    bar->setRedProgress(60, 200, 10, [&] { ++calls; });
    EXPECT_NEAR(shown(*bar, 0).fraction, 0, 1e-9);
    rt.runFor(8);  // still in the delay
    EXPECT_NEAR(shown(*bar, 0).fraction, 0, 1e-9);
    // 108 ms have now passed, about 98 of them in the movement, so the fill is near half of 0.6.
    // The wide limits leave room for frame steps and easing.
    rt.runFor(100);
    const double mid = shown(*bar, 0).fraction;
    EXPECT_GT(mid, 0.1);
    EXPECT_LT(mid, 0.5);
    // At 258 ms the 210 ms of delay and movement are over. The single call is red's; green's
    // completion still has not run.
    rt.runFor(150);
    EXPECT_NEAR(shown(*bar, 0).fraction, 0.6, 1e-9);
    EXPECT_EQ(calls, 1);
}

TEST_F(ProgressBarFixture, SuccessiveSetsRunSideBySideEachCompletingOnceAndTheBarSettlesOnTheLast) {
    struct Set {
        double percent, time, delay;
    };
    struct Case {
        const char* name;
        Set first;
        double gap;  // ms between the two calls
        Set second;
        double shownDuringSecondDelay;  // the fill just before the second set begins to move; < 0: not checked
    };
    const Case cases[] = {
        {"shorterSecond", {80, 500, 0}, 50, {20, 100, 0}, -1},
        {"secondAtOnce", {80, 500, 0}, 50, {30, 0, 0}, -1},
        {"equalTimes", {80, 300, 10}, 100, {20, 300, 10}, -1},
        {"firstEndsInTheSecondsDelay", {80, 100, 0}, 20, {20, 100, 300}, 0.8},
        {"firstWaitsLonger", {80, 100, 500}, 0, {20, 100, 0}, -1},
    };
    for (const auto& c : cases) {
        auto bar = healthBar();
        ASSERT_TRUE(bar);
        rt.runFrames(1);
        int firstDone = 0, secondDone = 0;
        bar->setProgress(c.first.percent, c.first.time, c.first.delay, [&] { ++firstDone; });
        const double firstEnd = c.first.time + c.first.delay;
        rt.runFor(c.gap);
        bar->setProgress(c.second.percent, c.second.time, c.second.delay, [&] { ++secondDone; });
        EXPECT_EQ(bar->getProgress(), c.second.percent) << c.name;
        if (c.shownDuringSecondDelay >= 0) {
            rt.runFor(c.second.delay - 20);
            EXPECT_NEAR(shown(*bar, 2).fraction, c.shownDuringSecondDelay, 1e-9) << c.name << ": side by side";
        }
        // The first movement's completion runs when that movement ends, not before.
        const double elapsed = c.gap + (c.shownDuringSecondDelay >= 0 ? c.second.delay - 20 : 0);
        if (firstEnd - 40 > elapsed) {
            rt.runFor(firstEnd - 40 - elapsed);
            EXPECT_EQ(firstDone, 0) << c.name;
        }
        rt.runFor(1000);
        EXPECT_EQ(firstDone, 1) << c.name;
        EXPECT_EQ(secondDone, 1) << c.name;
        EXPECT_NEAR(shown(*bar, 2).fraction, c.second.percent / 100, 1e-9) << c.name;
    }
}

TEST_F(ProgressBarFixture, AMovementStartsWhereTheSetBeforeItLeftTheFill) {
    // The layer stays put on screen while its clip moves, whichever way the movement is set up.
    struct Case {
        const char* name;
        std::function<void(progress_bar::Bar&)> set;
    };
    // Both cases bring the fill to 100 and then move it to 50, once from plain code and once from
    // inside the completion of the movement before. The second must not start from a stale fill of
    // 0.
    const Case cases[] = {
        {"atOnceThenMoving",
         [](progress_bar::Bar& b) {
             // Zero time and zero delay, given explicitly, set the full layer at once, unlike
             // leaving both out.
             b.setProgress(100, 0, 0);
             b.setProgress(50, 200, 10);
         }},
        {"fromACompletion",
         [](progress_bar::Bar& b) { b.setProgress(100, 5, 0, [&b] { b.setProgress(50, 200, 10); }); }},
    };
    for (const auto& c : cases) {
        auto bar = healthBar();
        ASSERT_TRUE(bar);
        bar->setProgress(0, 0, 0);
        EXPECT_NEAR(shown(*bar, 2).fraction, 0, 1e-9) << c.name << ": 0 and 0 set the fill at once";
        rt.runFrames(2);
        // The left edge is taken before any movement, so every later frame is compared with the
        // resting place.
        const double imageLeft = bar->layer(2)->contentBounds().xMin;
        std::vector<double> fractions;
        c.set(*bar);
        // Sixteen frames must outlast the delay and the 200 ms movement, because the last fraction
        // is expected to be exactly 0.5.
        for (int i = 0; i < 16; ++i) {
            rt.runFrames(1);
            fractions.push_back(shown(*bar, 2).fraction);
            EXPECT_NEAR(bar->layer(2)->contentBounds().xMin, imageLeft, 1e-9) << c.name << i;
        }
        // A movement that began at the old fill of 0 would fail here, and would also rise where
        // the loop below allows only falling or equal values.
        EXPECT_NEAR(fractions.front(), 1.0, 0.1) << c.name;
        for (std::size_t i = 1; i < fractions.size(); ++i)
            EXPECT_LE(fractions[i], fractions[i - 1] + 1e-9) << c.name << i;
        EXPECT_NEAR(fractions.back(), 0.5, 1e-9) << c.name;
    }
}

TEST_F(ProgressBarFixture, TintsAndOverhang) {
    auto local = healthBar("green");
    auto other = healthBar("red");
    auto plain = healthBar();
    ASSERT_TRUE(local && other && plain);
    // The colour name becomes the fill colour of the full layer; without one the fill is white,
    // which leaves the image's own colours unchanged.
    EXPECT_EQ(local->layer(2)->fill(), (d::Color{0, 1, 0, 1}));
    EXPECT_EQ(other->layer(2)->fill(), (d::Color{1, 0, 0, 1}));
    EXPECT_EQ(plain->layer(2)->fill(), (d::Color{1, 1, 1, 1}));

    auto level = bars.new_({.texture = tm.getTexture("mainmenu"),
                            .empty = "levelbase",
                            .red = "levelbarboosted",
                            .green = "levelbarboosted",
                            .full = "levelbar",
                            .group = root.get(),
                            .x = 0,
                            .y = 0,
                            .name = "Profile"});
    ASSERT_TRUE(level);
    // The layer is wider than the span of 391 it is centred on: it reaches 19 past each side, from
    // -19 to 410, so a negative offset must not be cut to 0.
    EXPECT_NEAR(level->layer(2)->contentBounds().xMin, -19, 1e-9);
    EXPECT_NEAR(level->layer(2)->contentBounds().xMax, 391 + 19, 1e-9);
}

TEST_F(ProgressBarFixture, PlacementAndMissingPieces) {
    auto centred = bars.new_({.texture = tm.getTexture("healthbar"),
                              .empty = "healthbarbase",
                              .red = "healthbarbase",
                              .green = "healthbar",
                              .full = "healthbar"});
    ASSERT_TRUE(centred);
    // No x, y or defaultProgress is given: the group goes to half of 1920 by 1080 and the progress
    // is 0.
    EXPECT_EQ(centred->getProgressGroup()->x(), 960);
    EXPECT_EQ(centred->getProgressGroup()->y(), 540);
    EXPECT_EQ(centred->getProgress(), 0);
    // Frame names the atlas does not have give a null bar instead of an exception, so callers must
    // test the result.
    EXPECT_EQ(bars.new_({.texture = tm.getTexture("healthbar"), .empty = "x", .red = "x", .green = "x", .full = "x"}),
              nullptr);

    // Once its display objects are gone a bar ignores sets and records nothing.
    auto bar = healthBar();
    // Only the display objects go; the shared pointer still holds the bar, so calling it stays
    // valid.
    bar->getProgressGroup()->removeSelf();
    bar->setProgress(10);
    bar->setGreenProgress(10, 100);
    // These are the defaults 100 and 0, not the 10 of the two sets.
    EXPECT_EQ(bar->getProgress(), 100);
    EXPECT_EQ(bar->getGreenProgress(), 0);
    // This outlasts the 100 ms asked for above, so a transition started on the removed objects
    // would run here.
    rt.runFor(200);
}

}  // namespace

// A small screen drawn headless and captured to PNG: atlas images, a text, a bar at 30 % and a
// masked image each land where they must.
#include <SDL.h>

#include <filesystem>

#include "engine/display/renderer.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"

namespace {

TEST(HeadlessCapture, SmallSceneLandsWherePlaced) {
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    d::Stage stage{d::makeContentArea(400, 300, 400, 300)};
    // The pixel size equals the content size, so the checks below can use content positions
    // directly as pixel positions.
    auto renderer = d::Renderer::create(stage, {.headless = true, .pixelWidth = 400, .pixelHeight = 300});
    ASSERT_TRUE(renderer);
    stage.setArea(d::makeContentArea(400, 300, 400, 300));
    renderer->attach(rt);

    frame::textureManager tm;
    auto scene = d::Group::create(stage.root().get());
    // An opaque black ground gives every uncovered pixel a known colour to compare with.
    d::Rect::create(scene.get(), 200, 150, 400, 300)->setFill({0, 0, 0, 1});
    auto menu = tm.getTexture("mainmenu");
    // x and y are the centre: 120 by 50 at (80, 60) puts the left edge at 20 and the top at 35.
    auto start = tm.newImageRect(
        {.texture = menu, .frame = "startup", .w = 120, .h = 50, .x = 80, .y = 60, .parent = scene.get()});
    ASSERT_TRUE(start);
    auto label = d::Text::create(scene.get(), {.text = "30%",
                                               .font = *tm.getFontFileName("Bronic"),
                                               .fontSize = 40,
                                               .color = {1, 1, 1, 1},
                                               .x = 300,
                                               .y = 60});
    progress_bar bars{rt.transitions(), 400, 300};
    // Here x and y give the top left corner of the bar, unlike the centred images around it.
    auto bar = bars.new_({.texture = tm.getTexture("healthbar"),
                          .empty = "healthbarbase",
                          .red = "healthbarbase",
                          .green = "healthbar",
                          .full = "healthbar",
                          .group = scene.get(),
                          .x = 20,
                          .y = 140});
    ASSERT_TRUE(bar);
    bar->setProgress(30);
    auto jump = tm.newImageRect({.texture = tm.getTexture("ingame"),
                                 .frame = "jumpup",
                                 .w = 100,
                                 .h = 100,
                                 .x = 300,
                                 .y = 220,
                                 .parent = scene.get()});
    ASSERT_TRUE(jump);
    // The mask offset counts from the image centre: 300 - 30 = 270, and a width of 40 reaches 20
    // to each side.
    jump->setMask(d::Mask{40, 100});
    jump->setMaskX(-30);  // only x 250..290 shows
    // The bar's move to 30 needs frames to happen; captured right away it would not show that
    // fill.
    rt.runFrames(3);

    const auto file = std::filesystem::temp_directory_path() / "kr_headless_scene.png";
    ASSERT_TRUE(renderer->captureToPng(*scene, file));
    auto shot = d::Bitmap::load(file.string());
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width(), 400);
    ASSERT_EQ(shot->height(), 300);
    // Rows are stepped by pitch because a surface may pad them. Four bytes per pixel are assumed,
    // the fourth is dropped, and x and y must lie inside the bitmap.
    auto px = [&](const d::Bitmap& b, int x, int y) {
        const auto* s = b.surface();
        const auto* row = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch + x * 4;
        return std::array<int, 3>{row[0], row[1], row[2]};
    };
    // What the atlas holds at a share (fx, fy) of a frame.
    auto atlasAt = [&](const std::shared_ptr<frame::Texture>& t, const std::string& name, double fx, double fy) {
        // The frame must exist, as the optional is dereferenced unchecked. Shares are cut to whole
        // pixels within the frame.
        const auto f = *t->getFrame(name);
        return px(*t->getImageSheet()->bitmap(), f.x + int(fx * f.width), f.y + int(fy * f.height));
    };
    // Each channel may differ by up to 11, which absorbs the blending that scaling brings.
    auto near = [](std::array<int, 3> a, std::array<int, 3> b) {
        return std::abs(a[0] - b[0]) < 12 && std::abs(a[1] - b[1]) < 12 && std::abs(a[2] - b[2]) < 12;
    };
    const std::array<int, 3> black{0, 0, 0};

    // The button frame, at its place and size.
    EXPECT_TRUE(near(px(*shot, 20 + 12, 35 + 10), atlasAt(menu, "startup", 0.1, 0.2)));
    // x 15 lies just left of the button's edge at 20.
    EXPECT_TRUE(near(px(*shot, 15, 60), black));
    // The text: bright pixels inside its box, none far right of it.
    const auto box = label->contentBounds();
    int bright = 0;
    // The text is white on black, so a high red value alone marks a glyph pixel.
    for (int x = int(box.xMin); x < int(box.xMax); ++x)
        for (int y = int(box.yMin); y < int(box.yMax); ++y) bright += px(*shot, x, y)[0] > 200;
    EXPECT_GT(bright, 20);
    EXPECT_TRUE(near(px(*shot, 395, 60), black));
    // The bar: the full layer over its first 30 %, the empty frame after it.
    const auto full = tm.getTexture("healthbar");
    const double fullLeft = 20 + 7;  // healthbar (235 wide) centred on healthbarbase (249)
    // 27 + 35.25 is cut to column 62, halfway into the filled 30 %. Row 159 is 12 below the
    // layer's top at 147, about the middle of its 25 rows.
    EXPECT_TRUE(near(px(*shot, int(fullLeft + 235 * 0.15), 140 + 19), atlasAt(full, "healthbar", 0.15, 0.5)));
    const int after = int(fullLeft + 235 * 0.7);
    // The column is 191, so the matching share of the base is (191 - 20) / 249, about 0.69.
    EXPECT_TRUE(near(px(*shot, after, 140 + 4), atlasAt(full, "healthbarbase", (after - 20) / 249.0, 4.0 / 39)));
    // The masked image: only its left part shows.
    const auto jumpTex = tm.getTexture("ingame");
    // The image spans 250 to 350 across and starts at 170 down, so (260, 180) is a tenth in from
    // both edges.
    EXPECT_TRUE(near(px(*shot, 260, 180), atlasAt(jumpTex, "jumpup", 0.1, 0.1)));
    // x 330 is inside the image but outside the mask, so the black ground must show.
    EXPECT_TRUE(near(px(*shot, 330, 180), black));
    std::filesystem::remove(file);
}

}  // namespace
