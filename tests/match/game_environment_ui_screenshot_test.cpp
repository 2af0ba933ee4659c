// The heads-up display over an arena as a player sees it, in each state of a match: the pre-start
// countdown, play, an in-match reconnect, the respawn countdown and time-up. The view is put
// together as the match scene does it (the map, the dimming overlay, then the display's builders in
// the scene's order) on a seeded state store; the PNGs land in the build tree's screenshots folder.
#include <gtest/gtest.h>

#include "engine/display/renderer.h"
#include "engine/tilemap/tilemap.h"
#include "support/hud_fixture.h"

using hudtest::HudFixture;
namespace d = engine::display;

namespace {

struct HudScreenshot : HudFixture {
    std::unique_ptr<d::Renderer> renderer;
    std::unique_ptr<engine::tilemap::TileMap> map;
    std::shared_ptr<d::Rect> overlay;
    match::ScoreBoard board;
    match::TitleArea title;
    match::Controls controls;
    match::ReconnectionArea plate;
    match::BottomArea bar;

    void SetUp() override {
        renderer = d::Renderer::create(stage, {.headless = true, .pixelWidth = 960, .pixelHeight = 540});
        ASSERT_TRUE(renderer);
        seed(10, 6);
        const double scores[][2] = {{12, 3}, {9, 4}, {9, 2}, {7, 7}, {6, 5}, {5, 6}, {4, 4}, {2, 8}, {1, 9}, {0, 11}};
        for (int i = 0; i < 10; ++i) score("p" + std::to_string(i + 1), scores[i][0], scores[i][1]);
        store.setPlayerNames("p3", "Marauder");
        store.setPlayerNames("p6", "You");
        makeHud();

        map = engine::tilemap::TileMap::load("data/map/Vexillvl1_v1.json");
        ASSERT_TRUE(map);
        map->setScale(0.6, 0.6);
        view->insert(map->group());
        map->camera().setPosition(2400, 1380);
        map->updateView();
        overlay = d::Rect::create(view.get(), stage.contentCenterX(), stage.contentCenterY(), stage.contentWidth(),
                                  stage.contentHeight());
        overlay->setFill({0, 0, 0, 1});
        overlay->setAlpha(0.1);
        board = hud->createScoreBoard(*view);
        title = hud->createTitleArea(*view);
        controls = hud->createControls(*view, nullptr);
        plate = hud->createReconnectionArea(*view);
        bar = hud->createBottomArea(*view);
        hud->showScore();
        hud->showRoundTime(300);
    }

    // The scene's two looks of the match's start.
    void waitingLook(int countdown) {
        for (const auto& o : std::initializer_list<std::shared_ptr<d::Object>>{
                 title.showFullScoreBtn, title.group, controls.group, controls.shootbtn, plate.spinner})
            o->setVisible(false);
        overlay->setAlpha(0.6);
        plate.text->setText("  Game Starts in : " + std::to_string(countdown) + "  ");
        plate.text->setX(plate.frame->x());
        plate.group->setY(0);
    }
    void playingLook() {
        overlay->setAlpha(0.1);
        plate.group->setY(100);
        plate.text->setX(plate.frame->x() + 50);
        plate.text->setText("  Trying To Reconnect...  ");
        for (const auto& o : std::initializer_list<std::shared_ptr<d::Object>>{
                 plate.spinner, controls.group, controls.shootbtn, title.group, title.showFullScoreBtn})
            o->setVisible(true);
    }

    d::PixelBuffer shoot(const std::string& name) {
        auto pixels = renderer->capture(*stage.root());
        EXPECT_TRUE(pixels);
        if (!pixels) return {};
        const auto dir = std::filesystem::path(KR_BINARY_DIR) / "screenshots";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(pixels->savePng(dir / ("hud-" + name + ".png")));
        return *pixels;
    }
    // Brightness of the capture at a content point (one pixel per unit).
    static int brightness(const d::PixelBuffer& p, double x, double y) {
        const auto c = p.at(static_cast<int>(x), static_cast<int>(y));
        return c.r + c.g + c.b;
    }
};

}  // namespace

TEST_F(HudScreenshot, CountdownPlayReconnectRespawnAndTimeUp) {
    // An empty stretch of sky to read the overlay's dimming from.
    const double skyX = 700, skyY = 420;

    waitingLook(5);
    hud->GamestartAnimation(*view);
    rt.runFor(700);
    const auto countdown = shoot("countdown");

    rt.runFor(3000);  // "Gamestart" is over
    playingLook();
    store.setShooterVictimList("p4", "p1");
    store.setShooterVictimList("p6", "p3");
    store.setShooterVictimList("p2", "p6");
    hud->updateKillFeed(*view);
    score("p6", 6, 6);
    hud->showScore();
    hud->showRoundTime(227);
    // A thumb on the move area, dragged to the right: the joystick under it.
    controls.dpadBase->setPosition(330, 820);
    controls.dpad->setPosition(380, 820);
    controls.dpadBase->setVisible(true);
    controls.dpad->setVisible(true);
    const auto playing = shoot("playing");
    EXPECT_GT(brightness(playing, skyX, skyY), brightness(countdown, skyX, skyY) + 60) << "play is not dimmed";

    // The connection is lost: the plate slides up with its countdown, the arena dims.
    overlay->setAlpha(0.6);
    plate.group->toFront();
    plate.group->setY(0);
    plate.text->setText("  Trying To Reconnect(27)... ");
    plate.spinner->setRotation(300);
    controls.dpadBase->setVisible(false);
    controls.dpad->setVisible(false);
    const auto reconnecting = shoot("reconnecting");
    const double plateX = plate.frame->x() + 300, plateY = plate.frame->y();
    EXPECT_NE(brightness(reconnecting, plateX, plateY), brightness(playing, plateX, plateY)) << "the plate shows";

    // The local fighter has died: the full board, the respawn bar, no controls.
    plate.group->setY(100);
    ASSERT_TRUE(hud->showFullBoard());
    rt.runFor(700);
    controls.group->setVisible(false);
    controls.shootbtn->setVisible(false);
    bar.group->setVisible(true);
    hud->showRespawnTime(5.5);
    hud->showRoundTime(181);
    const auto respawn = shoot("respawn");
    EXPECT_EQ(textOf(bar.respawnTime), "  05  ");
    const auto frame = board.scoreBoardFrame->contentBounds();
    EXPECT_GE(frame.yMin, 0) << "the board is on screen";

    // Round time 3: "Timeup" over an arena dimmed to 0.8.
    ASSERT_TRUE(hud->hideFullBoard());
    rt.runFor(1200);
    bar.group->setVisible(false);
    playingLook();
    overlay->setAlpha(0.8);
    hud->showRoundTime(3);
    hud->GameEndAnimation(*view);
    rt.runFor(800);
    shoot("timeup");
    EXPECT_TRUE(hud->isFrameStepRunning());
}
