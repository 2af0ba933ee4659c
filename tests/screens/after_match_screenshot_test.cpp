// Headless screenshots of the three screens after a match, written as PNG files under the build's
// screenshots/ folder and read back: the game-over board with its podium and buttons, the share
// card of a second place, and the level-up screen with a card chosen.
#include <gtest/gtest.h>

#include "support/after_match_fixture.h"
#include "support/screenshot_camera.h"

using after_match_test::AfterMatchFixture;
namespace d = engine::display;

namespace {

using screenshot_test::Rgb;
using screenshot_test::str;

struct AfterMatchScreenshot : ::testing::Test, screenshot_test::Camera {
    AfterMatchFixture f;

    void SetUp() override { ASSERT_TRUE(startCamera(f.stage)); }
    Rgb middleOf(const std::string& name) const {
        auto o = f.find(name);
        if (!o) return {-1, -1, -1};
        const auto b = o->contentBounds();
        return at((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    }
    // How many pixels of the object's bounds differ clearly from the colour at its corner.
    int drawnPixels(const std::string& name) const {
        auto o = f.find(name);
        if (!o) return 0;
        const auto b = o->contentBounds();
        const Rgb corner = at(b.xMin + 1, b.yMin + 1);
        int n = 0;
        for (double y = b.yMin; y < b.yMax; y += 4)
            for (double x = b.xMin; x < b.xMax; x += 4) {
                const Rgb c = at(x, y);
                n += std::abs(c.r - corner.r) + std::abs(c.g - corner.g) + std::abs(c.b - corner.b) > 60;
            }
        return n;
    }
};

const std::vector<after_match_test::Seat> kMatch = {{"u1", "ana", "r1", "r", 7, 2},
                                                    {"u2", "bo", "a1", "b", 5, 4},
                                                    {"u3", "cy", "h1", "g", 5, 1},
                                                    {"u4", "di", "s1", "y", 2, 6},
                                                    {"u5", "eli", "r2", "p", 0, 5}};

}  // namespace

TEST_F(AfterMatchScreenshot, GameoverBoardAndPodium) {
    f.seedMatch(kMatch, "u4");
    f.openGameover();
    f.rt.runFor(5 * screens::GameoverScene::kRevealMs + 300);
    shoot("gameover");
    for (const char* figure : {"gameover.figure.u1", "gameover.figure.u3", "gameover.figure.u2"})
        EXPECT_GT(drawnPixels(figure), 20) << figure;
    EXPECT_TRUE(f.shown("gameover.restart"));
    EXPECT_TRUE(f.shown("gameover.menu"));
    // The local player's row stands on the highlight.
    EXPECT_TRUE(f.shown("gameover.myplayer"));
    EXPECT_NEAR(f.find("gameover.myplayer")->y(), f.find("gameover.row4.name")->y(), 1e-6);
    EXPECT_GT(drawnPixels("gameover.row1.name"), 3);
}

TEST_F(AfterMatchScreenshot, ShareCardOfASecondPlace) {
    f.seedMatch(kMatch, "u3");
    f.openGameover();
    f.rt.runFor(screens::GameoverScene::kRevealMs + 1300);
    shoot("gameover-share");
    // The backdrop darkens the screen around the card.
    const auto card = f.find("share.card")->contentBounds();
    const Rgb outside = at(card.xMin / 2, 20);
    EXPECT_LT(outside.r + outside.g + outside.b, 120) << str(outside);
    EXPECT_GT(drawnPixels("share.portrait"), 50);
    EXPECT_GT(drawnPixels("share.badge"), 20);
    EXPECT_GT(drawnPixels("share.userName"), 3);
}

TEST_F(AfterMatchScreenshot, LevelUpWithACardChosen) {
    f.seedStats(std::array<double, 5>{20, 10, 30, 5, 15}, 1);
    f.openLevelUp();
    f.rt.runFor(2600);
    ASSERT_TRUE(f.tap("levelup.card.speed.available"));
    f.rt.runFor(300);
    shoot("levelup");
    EXPECT_GT(drawnPixels("levelup.title"), 50);
    EXPECT_GT(drawnPixels("levelup.card.speed.raised"), 5);
    EXPECT_GT(drawnPixels("levelup.done"), 50);
    EXPECT_GT(drawnPixels("levelup.level"), 5);
}
