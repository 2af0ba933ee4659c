// The match scene on the manual clock: the pre-start countdown and the start of play, the joins into
// a running round, the round clock's cues, the local fighter's death and respawn countdown, the
// camera's bounds, a start data without an arena, and the teardown on every way out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/display/transition.h"
#include "support/game_scene_fixture.h"

namespace {

using matchtest::GameSceneFixture;
using GameSceneTest = GameSceneFixture;

// A point where only the dimming overlay takes touches: right of the move area, above the buttons.
constexpr engine::display::Point kOverlayPoint{1400, 350};

// The banner a step started: the display's current one when it differs from the one before.
std::string started(match::GameEnvironmentUIClass* hud, const void*& before) {
    const void* now = hud ? hud->currentAnimation() : nullptr;
    const bool fresh = now && now != before;
    before = now;
    if (!fresh) return "";
    auto* e = hud->currentAnimationState()->getCurrent(0);
    return e && e->animation ? e->animation->name() : "?";
}

std::string bannerOf(match::GameEnvironmentUIClass* hud) {
    auto* state = hud ? hud->currentAnimationState() : nullptr;
    auto* e = state ? state->getCurrent(0) : nullptr;
    return e && e->animation ? e->animation->name() : "";
}

TEST_F(GameSceneTest, TheCountdownWaitsThenStartsPlayWithTheBlink) {
    seed();
    auto* scene = enter();
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(scene->loopRunning());
    EXPECT_EQ(mapPaths, std::vector<std::string>{"data/map/Vexillvl1_v3.json"});
    EXPECT_FALSE(scene->started());

    struct Step {
        double wtm;
        std::string text;  // the plate's text
        std::string banner;
        bool started;
    };
    const std::vector<Step> steps = {
        {6, "  Game Starts in : 6  ", "", false}, {5, "  Game Starts in : 5  ", "Gamestart", false},
        {4, "  Game Starts in : 4  ", "", false}, {3, "  Game Starts in : 3  ", "", false},
        {2, "  Game Starts in : 2  ", "", false}, {1, "  Game Starts in : 1  ", "", false},
        {0, scene->kReconnecting, "", true},
    };
    const void* banner = nullptr;
    for (const auto& s : steps) {
        SCOPED_TRACE("wtm " + std::to_string(int(s.wtm)));
        wtm(s.wtm);
        EXPECT_EQ(started(scene->gameEnvironmentUIObj(), banner), s.banner);
        rt.runFor(1000 - 17);
        EXPECT_EQ(reconnectText(), s.text);
        EXPECT_EQ(scene->started(), s.started);
        // The waiting look while counting down, the playing look once play runs.
        EXPECT_DOUBLE_EQ(overlayAlpha(), s.started ? 0.1 : 0.6);
        EXPECT_EQ(shown(scene->controls().shootbtn), s.started);
        EXPECT_EQ(shown(scene->titleArea().showFullScoreBtn), s.started);
        EXPECT_DOUBLE_EQ(scene->reconnectionArea().group->y(), s.started ? 100 : 0);
        EXPECT_EQ(scene->reconnectionArea().spinner->isVisible(), s.started);
    }
    // Every fighter blinks from the start: its skeleton is flipping.
    EXPECT_NE(fighter("me")->blink_timer, 0u);
    EXPECT_NE(fighter("bot")->blink_timer, 0u);

    // The round clock.
    for (double t : {60.0, 59.0, 58.0}) tm(t);
    EXPECT_EQ(scene->titleArea().timer->text(), "00:58");
}

TEST_F(GameSceneTest, AJoinIntoARunningRoundStartsPlayAtOnce) {
    struct Case {
        const char* name;
        std::optional<double> wtm;
        double tm;
        bool popUp;
        bool startedAfterOne, startedAfterTwo;
        std::optional<double> countdownAfter;
        bool blinks;
    };
    const std::vector<Case> cases = {
        // The countdown is known but the round already runs: forced to 0, play next frame.
        {"countdown and round", 4, 50, false, false, true, 0, true},
        // No countdown ever pushed: play at once, without the start's blink.
        {"round only", std::nullopt, 50, false, true, true, std::nullopt, false},
        // While the reconnect pop-up shows the countdown is left alone.
        {"pop-up shows", 4, 0, true, false, false, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        matchtest::GameSceneRig f;
        f.seed();
        auto* scene = f.enter(true);
        ASSERT_NE(scene, nullptr);
        EXPECT_TRUE(scene->reconnect());
        f.store.setIsReconnectPopVisible(c.popUp);
        if (c.wtm) f.net.push({{"wtm", *c.wtm}});
        f.net.push({{"tm", c.tm}});
        f.rt.runFrames(1);
        EXPECT_EQ(scene->started(), c.startedAfterOne);
        f.rt.runFrames(1);
        EXPECT_EQ(scene->started(), c.startedAfterTwo);
        EXPECT_EQ(f.store.getCountdownTime(), c.countdownAfter);
        EXPECT_EQ(f.fighter("me")->blink_timer != 0, c.blinks);
        if (c.popUp) {
            EXPECT_EQ(f.reconnectText().find("Game Starts in"), std::string::npos)
                << "no waiting look under the pop-up";
        }
    }
}

TEST_F(GameSceneTest, TheRoundClockLoopsTheEndSoundAndPlaysTimeupAtThree) {
    seed();
    auto* scene = enter();
    wtm(0);
    struct Step {
        double tm;
        std::string timer;
        bool soundStarted;
        bool timeUp;
    };
    const std::vector<Step> steps = {
        {12, "00:12", false, false}, {11, "00:11", false, false}, {10, "00:10", true, false},
        {9, "00:09", true, false},   {4, "00:04", true, false},   {3, "00:03", true, true},
        {2, "00:02", true, true},    {1, "00:01", true, true},    {0, "00:00", true, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE("tm " + std::to_string(int(s.tm)));
        tm(s.tm);
        EXPECT_EQ(scene->titleArea().timer->text(), s.timer);
        EXPECT_EQ(scene->roundEndSound().has_value(), s.soundStarted);
        EXPECT_EQ(scene->timeUpBegun(), s.timeUp);
        if (s.tm == 3) {  // the banner and the start of the fade
            EXPECT_EQ(bannerOf(scene->gameEnvironmentUIObj()), "Timeup");
            EXPECT_NEAR(overlayAlpha(), 0.1, 0.01);
        }
        rt.runFor(1000);
    }
    // The overlay went from 0.1 to 0.8 over 2500 ms and stays there although the fighter lives.
    EXPECT_DOUBLE_EQ(overlayAlpha(), 0.8);
    // ROUND_TIMER_END was started once, looped, and faded out at 0.
    const auto loops = fake.callsStartingWith("playSound");
    int endSounds = 0;
    for (const auto& c : loops)
        if (c.find("endtimer") != std::string::npos) ++endSounds;
    EXPECT_EQ(endSounds, 1);
    EXPECT_FALSE(fake.callsStartingWith("fadeOut").empty());
}

TEST_F(GameSceneTest, OutOfRangeCountdownAndRoundTimesKeepTheirTextsReadable) {
    seed();
    auto* scene = enter();
    wtm(1e19);
    EXPECT_EQ(reconnectText(), "  Game Starts in : 1e+19  ")
        << "the plate writes what no whole number holds as it stands";
    wtm(0);
    struct Step {
        double tm;
        const char* timer;
    };
    const Step steps[] = {{5999, "99:59"},  {6000, "99:59"},  {1e10, "99:59"}, {1e19, "99:59"},
                          {-1e19, "00:00"}, {1e308, "99:59"}, {65.5, "01:05"}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.tm);
        tm(s.tm);
        EXPECT_EQ(scene->titleArea().timer->text(), s.timer);
    }
}

TEST_F(GameSceneTest, ACountdownOrRoundThatSkipsItsMarkPlaysNoBanner) {
    seed();
    auto* scene = enter();
    for (double n : {6.0, 4.0, 0.0}) wtm(n);
    EXPECT_TRUE(scene->started());
    EXPECT_EQ(bannerOf(scene->gameEnvironmentUIObj()), "") << "5 never came";
    for (double n : {5.0, 2.0, 1.0}) tm(n);
    EXPECT_FALSE(scene->timeUpBegun()) << "3 never came";
}

TEST_F(GameSceneTest, ALocalDeathShowsTheBoardThenCountsTheRespawnDown) {
    seed();
    auto* scene = enter();
    wtm(0);
    tm(60);
    auto me = fighter("me");
    const double boardShownY = 0, boardHiddenY = -700;
    ASSERT_DOUBLE_EQ(scene->scoreBoard().group->y(), boardHiddenY);

    // The receiver's kill: not alive, the death animation, the respawn countdown from 6.
    store.setAlive(false, "me");
    players->dead("me", "bot");
    store.setRespawnTime(6);
    rt.runFrames(1);
    play(700);
    EXPECT_DOUBLE_EQ(scene->scoreBoard().group->y(), boardShownY) << "the board comes down while the death plays";
    // The death animation ends within a second or two; the waiting starts then.
    for (int i = 0; i < 12 && !me->canHide; ++i) play(250);
    ASSERT_TRUE(me->canHide);

    // From here on the respawn number in 500 ms steps, from a fresh countdown of 6.
    store.setRespawnTime(6);
    rt.runFrames(1);
    const std::vector<std::string> expected = {"  06  ", "  05  ", "  05  ", "  04  ", "  04  ", "  03  ",
                                               "  03  ", "  02  ", "  02  ", "  01  ", "  01  ", "  00  "};
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        seen.push_back(scene->bottomArea().respawnTime->text());
        EXPECT_TRUE(shown(scene->bottomArea().respawnTime));
        EXPECT_DOUBLE_EQ(overlayAlpha(), 0.6);
        // With more than 2 s left a touch on the overlay leaves the board where it is.
        if (i == 2) touch.tap(kOverlayPoint.x, kOverlayPoint.y);
        play(500);
        if (i < 8) {
            EXPECT_DOUBLE_EQ(scene->scoreBoard().group->y(), boardShownY) << "step " << i;
        }
    }
    EXPECT_EQ(seen, expected);
    // At 1.5 the board went up again (the hide takes 600 ms).
    play(700);
    EXPECT_DOUBLE_EQ(scene->scoreBoard().group->y(), boardHiddenY);

    // The receiver's respawn: the bar goes, the arena is bright again.
    players->respawn("me");
    rt.runFrames(2);
    EXPECT_FALSE(shown(scene->bottomArea().group));
    EXPECT_DOUBLE_EQ(overlayAlpha(), 0.1);
}

TEST_F(GameSceneTest, TheScoreButtonAndTheOverlayMoveTheBoard) {
    seed();
    auto* scene = enter();
    wtm(0);
    tm(60);
    // Out of sight the board is not drawn: its lowest rows reach below its hidden offset.
    EXPECT_FALSE(scene->scoreBoard().group->isVisible());
    ASSERT_TRUE(touch.tap(scene->titleArea().showFullScoreBtn));
    rt.runFor(1200);
    EXPECT_DOUBLE_EQ(scene->scoreBoard().group->y(), 0);
    EXPECT_TRUE(scene->scoreBoard().group->isVisible());
    ASSERT_TRUE(touch.tap(kOverlayPoint.x, kOverlayPoint.y));
    rt.runFor(1200);
    EXPECT_DOUBLE_EQ(scene->scoreBoard().group->y(), -700);
    EXPECT_FALSE(scene->scoreBoard().group->isVisible());
}

TEST_F(GameSceneTest, AReconnectPopUpKeepsTheArenaDimmed) {
    seed();
    auto* scene = enter();
    wtm(0);
    tm(60);
    ASSERT_DOUBLE_EQ(overlayAlpha(), 0.1);
    // What the fighter class does when a reconnect starts: the flag, the dimming.
    store.setIsReconnectPopVisible(true);
    scene->overlay()->setAlpha(0.6);
    tm(59);
    EXPECT_DOUBLE_EQ(overlayAlpha(), 0.6);
    store.setIsReconnectPopVisible(false);
    tm(58);
    EXPECT_DOUBLE_EQ(overlayAlpha(), 0.1);
}

TEST_F(GameSceneTest, TheCameraStaysInsideTheMapAndCentredOnASmallOne) {
    struct Case {
        const char* name;
        int columns, rows;  // tiles of 40
        double xMin, xMax, yMin, yMax;
    };
    // At scale 0.6 the 1920 x 1080 view shows 3200 x 1800 units of the map.
    const std::vector<Case> cases = {
        {"wide and high", 100, 50, 1600, 2400, 900, 1100},
        {"narrow and low", 50, 25, 1000, 1000, 500, 500},
        {"wide but low", 100, 25, 1600, 2400, 500, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        matchtest::GameSceneRig f;
        f.mapDoc["width"] = c.columns;
        f.mapDoc["height"] = c.rows;
        f.seed();
        auto* scene = f.enter();
        ASSERT_NE(scene, nullptr);
        auto& cam = scene->map()->camera();
        EXPECT_DOUBLE_EQ(cam.xMin(), c.xMin);
        EXPECT_DOUBLE_EQ(cam.xMax(), c.xMax);
        EXPECT_DOUBLE_EQ(cam.yMin(), c.yMin);
        EXPECT_DOUBLE_EQ(cam.yMax(), c.yMax);
        EXPECT_EQ(cam.focus(), f.fighter("me")->proxy);
        EXPECT_DOUBLE_EQ(cam.trackingLevel(), 0.1);
        f.rt.runFor(3000);
        EXPECT_GE(cam.x(), c.xMin);
        EXPECT_LE(cam.x(), c.xMax);
        EXPECT_GE(cam.y(), c.yMin);
        EXPECT_LE(cam.y(), c.yMax);
    }
}

TEST_F(GameSceneTest, AStartDataWithoutAnArenaShowsTheDisconnectionNotice) {
    for (std::optional<std::string> id : {std::optional<std::string>("M0"), std::optional<std::string>("M7"),
                                          std::optional<std::string>("m1"), std::optional<std::string>()}) {
        SCOPED_TRACE(id.value_or("<unset>"));
        matchtest::GameSceneRig f;
        f.seed(id);
        auto* scene = f.enter();
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(f.notices, 1);
        EXPECT_TRUE(f.mapPaths.empty());
        EXPECT_FALSE(scene->loopRunning());
        f.rt.runFor(500);
        // The notice's button leads to the start-up screen; the hide finds nothing half built.
        f.scenes.gotoScene(frame::keys::LOADING_SCENE);
        f.rt.runFor(100);
        EXPECT_FALSE(f.scenes.exists(frame::keys::GAME_SCENE));
        EXPECT_FALSE(f.fake.callsStartingWith("playStream").size() > 0) << "no music for a match never built";
    }
}

TEST_F(GameSceneTest, ShowPlaysTheMatchMusicAndRemembersTheFighter) {
    struct Case {
        bool localInSkins;
        std::optional<std::string> lastPlayed;
    };
    for (const auto& c : {Case{true, "r1"}, Case{false, std::nullopt}}) {
        SCOPED_TRACE(c.localInSkins);
        matchtest::GameSceneRig f;
        f.seed("M1", c.localInSkins);
        auto* scene = f.enter();
        ASSERT_NE(scene, nullptr);
        const auto music = f.audio.currentMusic();
        ASSERT_TRUE(music);
        EXPECT_TRUE(*music == frame::AudioManager::IN_GAME || *music == frame::AudioManager::IN_GAME_2);
        const auto saved = f.pref.getValue("lastPlayed");
        EXPECT_EQ(saved ? std::optional(saved->get<std::string>()) : std::nullopt, c.lastPlayed);
        // Without a local fighter the loop ends after the view update: nothing opens.
        f.wtm(3);
        EXPECT_EQ(f.reconnectText().find("Game Starts in") != std::string::npos, c.localInSkins);
    }
}

TEST_F(GameSceneTest, EveryWayOutTearsTheMatchDownOnce) {
    struct Case {
        const char* name;
        bool giveUpFirst;
        const char* to;
        bool tablesKept;
    };
    const std::vector<Case> cases = {
        {"to the game-over screen", false, frame::keys::GAMEOVER_SCENE, true},
        {"give-up, then the start-up screen", true, frame::keys::LOADING_SCENE, false},
        {"give-up, then the game-over screen", true, frame::keys::GAMEOVER_SCENE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        matchtest::GameSceneRig f;
        f.seed();
        auto* scene = f.enter();
        ASSERT_NE(scene, nullptr);
        f.wtm(0);
        f.tm(50);
        // Something of the match and something of the next screen move.
        engine::TransitionId own =
            engine::display::transitionTo(f.rt.transitions(), scene->overlay(), {.alpha = 1},
                                          {.time = 5000, .tag = match::GameScene::kTransitionTag});
        auto elsewhere = engine::display::Rect::create(f.scenes.overlay().get(), 0, 0, 10, 10);
        engine::display::transitionTo(f.rt.transitions(), elsewhere, {.x = 500}, {.time = 1000, .tag = "next"});
        if (c.giveUpFirst) {
            f.players->giveUp();
            EXPECT_EQ(scene->gameEnvironmentUIObj(), nullptr);
            EXPECT_FALSE(scene->loopRunning());
            EXPECT_FALSE(f.players->isRunning());
            EXPECT_TRUE(scene->map()->destroyed());
            EXPECT_FALSE(f.rt.transitions().isRunning(own));
        }
        f.scenes.gotoScene(c.to, {.effect = "fade", .time = 400});
        f.rt.runFor(1000);
        EXPECT_FALSE(f.scenes.exists(frame::keys::GAME_SCENE));
        EXPECT_FALSE(f.players->isRunning());
        EXPECT_FALSE(f.audio.currentMusic());
        EXPECT_EQ(f.store.getPlayerTable().empty(), !c.tablesKept);
        EXPECT_NEAR(elsewhere->x(), 500, 1e-6) << "the next screen's own movement ran to its end";
        f.rt.runFor(1000);
    }
}

}  // namespace
