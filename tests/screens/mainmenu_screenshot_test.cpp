// Headless screenshots of the main menu as a guest and signed in, written as PNG files under the
// build's screenshots/ folder and read back: the sign-up tip and Login for the guest only, the
// Start button, the level bar's fill, the ongoing-match look, and Login's provider page over the
// dimmed menu.
#include <gtest/gtest.h>

#include "support/mainmenu_fixture.h"
#include "support/screenshot_camera.h"

using mainmenu_test::MainMenuFixture;
namespace d = engine::display;

namespace {

using screenshot_test::Rgb;
using screenshot_test::str;

struct MainMenuScreenshot : ::testing::Test, screenshot_test::Camera {
    MainMenuFixture f;

    void SetUp() override { ASSERT_TRUE(startCamera(f.stage)); }
    // The pixel a little inside the left edge of an object, at its middle height.
    Rgb inside(const std::string& name, double fromLeft = 0.15) const {
        auto o = f.find(name);
        if (!o) return {-1, -1, -1};
        const auto b = o->contentBounds();
        return at(b.xMin + (b.xMax - b.xMin) * fromLeft, (b.yMin + b.yMax) / 2);
    }
};

bool greenish(Rgb c) { return c.g > c.r + 40 && c.g > c.b + 40; }
bool bluish(Rgb c) { return c.b > c.r + 60 && c.b > c.g + 20; }
bool yellowish(Rgb c) { return c.r > 180 && c.g > 130 && c.b < 120; }

}  // namespace

TEST_F(MainMenuScreenshot, GuestAndSignedIn) {
    f.open(MainMenuFixture::details(5000));
    f.rt.runFor(1500);
    shoot("mainmenu-guest");
    EXPECT_TRUE(yellowish(inside("mainmenu.titleBar.signUPstip", 0.05)))
        << str(inside("mainmenu.titleBar.signUPstip", 0.05));
    EXPECT_TRUE(bluish(inside("mainmenu.titleBar.button"))) << str(inside("mainmenu.titleBar.button"));
    EXPECT_TRUE(greenish(inside("mainmenu.startBtn", 0.06))) << str(inside("mainmenu.startBtn", 0.06));
    // The level bar: filled (cyan) at its start, empty (dark) near its end at 59 %.
    auto bar = f.find("mainmenu.Profile");
    ASSERT_TRUE(bar);
    const auto b = bar->contentBounds();
    const Rgb start = at(b.xMin + 40, (b.yMin + b.yMax) / 2), end = at(b.xMax - 60, (b.yMin + b.yMax) / 2);
    EXPECT_TRUE(start.b > 150 && start.g > 120) << str(start);
    EXPECT_LT(end.r + end.g + end.b, 250) << str(end);

    // The same player signed in, on the next visit.
    f.scenes.removeScene(frame::keys::MAINMENU_SCENE);
    f.open(MainMenuFixture::details(5000, "ana"));
    f.rt.runFor(1500);
    shoot("mainmenu-signedin");
    EXPECT_FALSE(f.shown("mainmenu.titleBar.button"));
    // Where Login stood, the background shows (green-blue, dark), no blue button.
    auto login = f.find("mainmenu.titleBar.button");
    ASSERT_TRUE(login);
    const auto lb = login->contentBounds();
    const Rgb there = at(lb.xMin + (lb.xMax - lb.xMin) * 0.15, (lb.yMin + lb.yMax) / 2);
    EXPECT_FALSE(bluish(there)) << str(there);
    EXPECT_TRUE(greenish(inside("mainmenu.startBtn", 0.06)));
}

TEST_F(MainMenuScreenshot, OngoingMatch) {
    f.store().setReconnectTime(125);
    f.open(MainMenuFixture::details(5000, "ana"));
    f.rt.runFor(1200);
    shoot("mainmenu-ongoing-match");
    const Rgb reconnect = inside("mainmenu.reconnectBtnGroup.button", 0.06);
    auto text = f.find("mainmenu.reconnectBtnGroup.timerText");
    ASSERT_TRUE(text);
    EXPECT_LE(text->contentBounds().xMax, f.stage.contentWidth()) << "the countdown stays on screen";
    EXPECT_TRUE(reconnect.r > 180 && reconnect.g > 90 && reconnect.b < 90) << "orange: " << str(reconnect);
    EXPECT_EQ(f.textOf("mainmenu.reconnectBtnGroup.timerText"), "  ONGOING  MATCH : 02:04");
}

TEST_F(MainMenuScreenshot, CarouselCentredLockedAndCelebrating) {
    f.store().setProfileData(nlohmann::json{{"chars", "[\"r2\",\"r1\",\"a1P\"]"}, {"exp", 5000}, {"gems", 140}});
    f.open();
    f.rt.runFor(1200);
    shoot("mainmenu-carousel-centred");
    EXPECT_TRUE(f.shown("mainmenu.startBtn"));
    EXPECT_EQ(f.textOf("mainmenu.charName"), "Bill");

    // Two to the left: Kat, to be bought; one more: Rey, locked.
    f.tap("mainmenu.buttonR");
    f.tap("mainmenu.buttonR");
    f.rt.runFor(900);
    shoot("mainmenu-carousel-purchase");
    EXPECT_TRUE(f.shown("mainmenu.charPurchaseGrp"));
    f.tap("mainmenu.buttonR");
    f.rt.runFor(900);
    shoot("mainmenu-carousel-locked");
    EXPECT_TRUE(f.shown("mainmenu.lockTip"));
    EXPECT_FALSE(f.shown("mainmenu.startBtn"));

    MainMenuFixture g;
    renderer = d::Renderer::create(g.stage, {.headless = true, .pixelWidth = 960, .pixelHeight = 540});
    g.prefs->save({{"unlockID", "r1"}});
    g.store().setProfileData(nlohmann::json{{"chars", "[\"r2\",\"r1\"]"}, {"exp", 5000}});
    g.open(nlohmann::json{{"unlock", true}});
    g.rt.runFor(1800);
    shoot("mainmenu-carousel-celebration");
    EXPECT_TRUE(g.shown("mainmenu.invisibleArea"));
    // The overlay darkens the menu around the celebration.
    EXPECT_LT(at(40, 1000).r + at(40, 1000).g + at(40, 1000).b, 200) << str(at(40, 1000));
    g.rt.runFor(500);
    shoot("mainmenu-carousel-celebration-hero");
    EXPECT_TRUE(g.shown("mainmenu.unLockchar")) << "the new fighter in colour";
}

TEST_F(MainMenuScreenshot, BoostOfferAndPostMatchPopUp) {
    f.prefs->save({{"previousLvl", 2}});
    auto s = f.store();
    s.setProfileData(nlohmann::json{{"chars", "[\"r2\"]"}, {"exp", 1500}, {"gems", 100}});
    s.setUserLvl(1500);
    s.setPreviousLvl(2);
    s.setPreviousExp(1500);
    s.setExp(2400);
    s.setBoostData(nlohmann::json{{"gems", 20}, {"xp", 500}, {"games", 1}});
    f.open(nlohmann::json{{"gameOver", true}});
    f.rt.runFor(4500);
    shoot("mainmenu-boost-popup");
    EXPECT_TRUE(f.shown("mainmenu.boostPopUp.button"));
    EXPECT_TRUE(f.shown("mainmenu.boostPopUp.laterBtn"));
    f.tap("mainmenu.boostPopUp.laterBtn");
    f.rt.runFor(800);
    shoot("mainmenu-boost-offer");
    EXPECT_TRUE(f.shown("mainmenu.boostSet.button"));
}

TEST_F(MainMenuScreenshot, LoginOpensTheProviderPageOverTheDimmedMenu) {
    f.open(MainMenuFixture::details(5000));
    f.rt.runFor(1500);
    shoot("mainmenu-guest-before-login");
    const Rgb startBefore = inside("mainmenu.startBtn", 0.06);
    ASSERT_TRUE(f.tap("mainmenu.titleBar.button"));
    f.rt.runFor(100);
    shoot("mainmenu-login");
    // The menu darkens under the dimmer; the provider buttons stand bright above it.
    const Rgb startAfter = inside("mainmenu.startBtn", 0.06);
    EXPECT_LT(startAfter.g * 3, startBefore.g) << str(startBefore) << " -> " << str(startAfter);
    EXPECT_TRUE(bluish(inside("mainmenu.login.social", 0.06))) << str(inside("mainmenu.login.social", 0.06));
}
