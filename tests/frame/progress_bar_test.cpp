// progress_bar: the fill geometry, animated and immediate sets, tints and overhang.
#include <gtest/gtest.h>

#include "engine/core/clock.h"
#include "engine/core/runtime.h"
#include "frame/progress_bar.h"

namespace {

namespace d = engine::display;
using frame::progress_bar;

struct ProgressBarFixture : ::testing::Test {
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    frame::textureManager tm;
    progress_bar bars{rt.transitions(), 1920, 1080};
    std::shared_ptr<d::Group> root = d::Group::create();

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
    static Shown shown(const progress_bar::Bar& bar, int layer) {
        const auto clip = bar.container(layer)->contentTransform().transformBounds(bar.container(layer)->clipBounds());
        const auto img = bar.layer(layer)->contentBounds();
        const auto seen = clip.intersect(img);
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
    const Case cases[] = {{0, 0, 0},      {25, 0.25, 0},  {50, 0.5, 0}, {100, 1, 0},
                          {150, 0.5, 0.5}, {175, 0.25, 0.75}, {200, 0, 0}, {250, 0, 0},
                          {-50, 0, 0}};
    for (const auto& c : cases) {
        bar->setGreenProgress(c.percent);
        const auto s = shown(*bar, 1);
        EXPECT_NEAR(s.fraction, c.fraction, 1e-6) << c.percent;
        if (c.fraction > 0) {
            EXPECT_NEAR(s.from, c.from, 1e-6) << c.percent;
        }
        EXPECT_EQ(bar->getGreenProgress(), c.percent);
        // The layer itself never moves on screen, and vertical positions never change.
        EXPECT_NEAR(bar->layer(1)->contentBounds().xMin, (249 - 235) / 2.0, 1e-9);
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
    rt.runFrames(1);
    EXPECT_NEAR(shown(*bar, 2).fraction, 1, 1e-9);

    int calls = 0;
    bar->setProgress(50, std::nullopt, std::nullopt, [&] { ++calls; });
    EXPECT_EQ(bar->getProgress(), 50);  // recorded at once
    EXPECT_NEAR(shown(*bar, 2).fraction, 1, 1e-9);  // moved only by the transition
    rt.runFrames(1);
    EXPECT_NEAR(shown(*bar, 2).fraction, 0.5, 1e-9);
    rt.runFrames(3);
    EXPECT_EQ(calls, 1);
}

TEST_F(ProgressBarFixture, GreenAndRedMoveAtOnceWithoutTime) {
    auto bar = healthBar();
    ASSERT_TRUE(bar);
    rt.runFrames(1);
    int calls = 0;
    bar->setGreenProgress(30, std::nullopt, std::nullopt, [&] { ++calls; });
    EXPECT_NEAR(shown(*bar, 1).fraction, 0.3, 1e-9);
    rt.runFor(100);
    EXPECT_EQ(calls, 0);

    bar->setRedProgress(60, 200, 10, [&] { ++calls; });
    EXPECT_NEAR(shown(*bar, 0).fraction, 0, 1e-9);
    rt.runFor(8);  // still in the delay
    EXPECT_NEAR(shown(*bar, 0).fraction, 0, 1e-9);
    rt.runFor(100);
    const double mid = shown(*bar, 0).fraction;
    EXPECT_GT(mid, 0.1);
    EXPECT_LT(mid, 0.5);
    rt.runFor(150);
    EXPECT_NEAR(shown(*bar, 0).fraction, 0.6, 1e-9);
    EXPECT_EQ(calls, 1);
}

TEST_F(ProgressBarFixture, ALaterSetCancelsTheRunningMovement) {
    auto bar = healthBar();
    ASSERT_TRUE(bar);
    rt.runFrames(1);
    bool firstDone = false, secondDone = false;
    bar->setProgress(80, 500, 0, [&] { firstDone = true; });
    rt.runFor(50);
    bar->setProgress(20, 100, 0, [&] { secondDone = true; });
    rt.runFor(1000);
    EXPECT_TRUE(secondDone);
    EXPECT_FALSE(firstDone);
    EXPECT_NEAR(shown(*bar, 2).fraction, 0.2, 1e-9);
    EXPECT_EQ(bar->getProgress(), 20);
}

TEST_F(ProgressBarFixture, TintsAndOverhang) {
    auto local = healthBar("green");
    auto other = healthBar("red");
    auto plain = healthBar();
    ASSERT_TRUE(local && other && plain);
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
    EXPECT_EQ(centred->getProgressGroup()->x(), 960);
    EXPECT_EQ(centred->getProgressGroup()->y(), 540);
    EXPECT_EQ(centred->getProgress(), 0);
    EXPECT_EQ(bars.new_({.texture = tm.getTexture("healthbar"), .empty = "x", .red = "x", .green = "x", .full = "x"}),
              nullptr);

    // Once its display objects are gone a bar ignores sets and records nothing.
    auto bar = healthBar();
    bar->getProgressGroup()->removeSelf();
    bar->setProgress(10);
    bar->setGreenProgress(10, 100);
    EXPECT_EQ(bar->getProgress(), 100);
    EXPECT_EQ(bar->getGreenProgress(), 0);
    rt.runFor(200);
}

}  // namespace
