// Three fighters in the small arena as a player sees them: tinted figures, health bars (green for
// the local player, red for the others, one of them hit), names, a bullet in flight and a hit
// effect where another struck the wall. The PNG lands in the build tree's screenshots folder.
#include <gtest/gtest.h>

#include "engine/display/renderer.h"
#include "support/match_fixture.h"

using namespace matchtest;
namespace d = engine::display;

struct FighterScreenshot : MatchFixture {};

TEST_F(FighterScreenshot, FightersBarsNamesABulletAndAHitEffect) {
    d::Stage stage{d::makeContentArea(2000, 1000, 1000, 500)};
    auto renderer = d::Renderer::create(stage, {.headless = true, .pixelWidth = 1000, .pixelHeight = 500});
    ASSERT_TRUE(renderer);
    stage.root()->insert(map->group());
    auto me = addPlayer("me", "r1", 400, 785, "g");
    auto bot = addPlayer("bot", "s1", 1000, 785, "b");
    auto hv = addPlayer("hv", "h1", 1350, 785, "o");
    ASSERT_TRUE(me && bot && hv);
    store.setServerClockOffSet(0);
    players->startRuntime("me");
    for (const auto& f : {me, bot, hv}) f->figure.play(0, "Idle1_glow", true);
    setInfo("bot", serverNow(), 1000, 785, "-", 40);
    hv->figure.skeleton->flipX = false;                // facing the others
    players->shoot(shot("hv", "01", 180, 1310, 700));  // flying left
    rt.runFor(200);
    players->shoot(shot("me", "02", 180, 110, 650));  // into the left wall at once
    rt.runFor(100);

    auto pixels = renderer->capture(*stage.root());
    ASSERT_TRUE(pixels);
    const auto dir = std::filesystem::path(KR_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(pixels->savePng(dir / "fighters.png"));

    // The capture covers the arena at one pixel per unit. A bar's group lies at (x - 120, y - 200)
    // of its fighter, its fill 235 wide inside a 249 x 39 base.
    ASSERT_EQ(pixels->width, 2000);
    auto barColour = [&](const match::Fighter& f, double fraction) {
        const double x = f.group->x() - 120 + 7 + 235 * fraction, y = f.group->y() - 200 + 19;
        return pixels->at(static_cast<int>(x), static_cast<int>(y));
    };
    const auto mine = barColour(*me, 0.1), theirs = barColour(*hv, 0.1), hurt = barColour(*bot, 0.1),
               hurtEnd = barColour(*bot, 0.95);
    EXPECT_GT(mine.g, mine.r + 60) << "the local player's bar is green";
    EXPECT_GT(theirs.r, theirs.g + 60) << "another player's bar is red";
    EXPECT_GT(hurt.r, hurt.g + 60);
    EXPECT_LT(hurtEnd.r, hurtEnd.b) << "past 40 percent the hit fighter's bar shows its empty base";
    // A figure flipped faces right: its gun is on the right; the one that shot left faces left.
    EXPECT_GT(bot->figure.skeleton->findBone("muzzle")->worldX, 0);
    EXPECT_LT(me->figure.skeleton->findBone("muzzle")->worldX, 0);
    ASSERT_TRUE(players->bullet("hv01"));
    EXPECT_FALSE(players->bullet("me02")) << "it struck the wall";
    EXPECT_EQ(playing(me->getHit), "Bullethit");
}
