// The whole game loop of the real client, headless, against the stand-in server: from the main
// menu through the lobby, a match and the game-over screen back to the menu, whose level-up screen
// spends the point the match brought, and on into a second and a third match by Start and Restart.
// And the level-up screen opened from a seeded profile with upgrade points, whose spent point the
// server keeps.
#include <gtest/gtest.h>

#include "engine/input/touch_driver.h"
#include "engine/input/touch_script.h"
#include "frame/set_get_class.h"
#include "support/game_run.h"
#include "support/temp_dir.h"

using e2e_app::GameRun;
using e2e_app::StandInServer;
using nlohmann::json;

namespace {

const char* kSkillPoints = "connector.entryHandler.updateSkillPoints";

struct GameLoopE2E : ::testing::Test {
    testsupport::TempDir dir{"kr-e2e-loop"};
    StandInServer server{dir.path / "server"};

    static bool shown(GameRun& run, const std::string& name) {
        auto o = run.app->stage().root()->findByName(name);
        for (const engine::display::Object* p = o.get(); p; p = p->parent())
            if (p->isRemoved() || !p->isVisible()) return false;
        return o != nullptr;
    }
    static bool tap(GameRun& run, const std::string& name) {
        engine::input::TouchDriver touch(run.app->input());
        return touch.tap(run.app->stage().root()->findByName(name));
    }
};

namespace keys = frame::keys;

// Quick rooms of one person and nine bots and ten-second rounds. A round is worth 1100 points of
// experience and a kill nothing, so the guest's first round (from 0) reaches level 2 with one
// upgrade point, and the second (2200) brings none. The journey does not look at the countdown, so
// it is kept short.
std::vector<std::string> shortRounds() {
    return {"--room-size", "10",   "--room-min",      "5", "--room-countdown",  "3",
            "--room-bots", "9",    "--room-bot-wait", "1", "--match-seconds",   "10",
            "--match-xp",  "1100", "--kill-xp",       "0", "--match-countdown", "6"};
}

// A run of the client followed from scene to scene: every scene that became current, in order, and
// any moment a settled screen stood with another scene still alive behind it.
struct Journey {
    GameRun& run;
    std::vector<std::string> scenes;
    std::vector<std::string> leftovers;

    explicit Journey(GameRun& r) : run(r) {}

    bool until(const std::function<bool()>& done, double seconds) {
        return run.runUntil(
            [&] {
                look();
                return done();
            },
            seconds);
    }
    // Until the named scene is current and its hand-over's fade is over.
    bool settledIn(const std::string& scene, double seconds) {
        return until([&] { return run.currentScene() == scene && !run.app->scenes().isChanging(); }, seconds);
    }
    bool shown(const std::string& name) const {
        return engine::input::TouchScriptPlayer::findShown(*run.app->stage().root(), name) != nullptr;
    }
    // Waits for the named object to show, then touches it where a finger would.
    bool tapWhenShown(const std::string& name, double seconds = 20) {
        if (!until([&] { return shown(name); }, seconds)) return false;
        engine::input::TouchDriver touch(run.app->input());
        return touch.tap(engine::input::TouchScriptPlayer::findShown(*run.app->stage().root(), name));
    }
    // The game-over screen once its buttons are up and the board's first row (and with it the share
    // card of a top-three place) is out; the card is closed, as a player would, to reach the buttons.
    bool gameOverButtons(double seconds) {
        if (!settledIn(keys::GAMEOVER_SCENE, seconds)) return false;
        if (!until([&] { return shown("gameover.menu") && shown("gameover.restart") && shown("gameover.row1.name"); },
                   20))
            return false;
        if (shown("share.close") && !tapWhenShown("share.close")) return false;
        return until([&] { return !shown("share.card"); }, 5);
    }

private:
    void look() {
        auto& sm = run.app->scenes();
        const std::string now = sm.currentName();
        if (!now.empty() && (scenes.empty() || scenes.back() != now)) scenes.push_back(now);
        if (sm.isChanging()) return;
        for (const char* name :
             {keys::LOADING_SCENE, keys::MAINMENU_SCENE, keys::LEVELUP_SCENE, keys::GAME_SCENE, keys::GAMEOVER_SCENE})
            if (name != now && sm.exists(name) &&
                (leftovers.empty() || leftovers.back() != std::string(name) + " behind " + now))
                leftovers.push_back(std::string(name) + " behind " + now);
    }
};

}  // namespace

TEST_F(GameLoopE2E, MenuLobbyMatchGameOverMenuLevelUpThenStartAndRestartIntoNewMatches) {
    ASSERT_TRUE(server.start(shortRounds())) << server.log();
    GameRun run(server, dir.path / "client", GameRun::Overrides{.realMenu = true});
    Journey j(run);
    frame::SetGetClass store(run.app->state());
    ASSERT_TRUE(j.settledIn(keys::MAINMENU_SCENE, 60)) << server.log();

    // Start: the lobby fills with bots and hands over to the match, which ends on the game-over screen.
    ASSERT_TRUE(j.tapWhenShown("mainmenu.startBtn"));
    ASSERT_TRUE(j.until([&] { return j.shown("lobby.status"); }, 20)) << server.log();
    ASSERT_TRUE(j.settledIn(keys::GAME_SCENE, 40)) << server.log();
    ASSERT_TRUE(j.gameOverButtons(60)) << server.log();
    EXPECT_EQ(store.getExp(), 1100) << "the round's result, as the server keeps the profile";
    EXPECT_EQ(store.getupgradePoint(), 1) << "the round's result brought the new level's point";
    EXPECT_EQ(run.app->preferences().getValue("played"), json(1));

    // Menu, pressed twice as an impatient player would: one hand-over to the main menu, which
    // (opened after a match) replays the round's gain in the boost pop-up; Later, with a point to
    // spend, hands over to the level-up screen.
    engine::input::TouchDriver touch(run.app->input());
    auto menuBtn = engine::input::TouchScriptPlayer::findShown(*run.app->stage().root(), "gameover.menu");
    ASSERT_TRUE(touch.tap(menuBtn));
    touch.tap(menuBtn);
    ASSERT_TRUE(j.settledIn(keys::MAINMENU_SCENE, 20)) << server.log();
    ASSERT_TRUE(j.until([&] { return run.textOf("mainmenu.boostPopUp.xpGained_Value") == "1100"; }, 20))
        << run.textOf("mainmenu.boostPopUp.xpGained_Value");
    ASSERT_TRUE(j.tapWhenShown("mainmenu.boostPopUp.laterBtn"));
    ASSERT_TRUE(j.settledIn(keys::LEVELUP_SCENE, 20)) << server.log();
    EXPECT_EQ(run.textOf("levelup.level"), "2");
    ASSERT_TRUE(j.tapWhenShown("levelup.card.speed.available"));
    ASSERT_TRUE(j.tapWhenShown("levelup.done", 5));
    ASSERT_TRUE(j.until([&] { return server.received(kSkillPoints) >= 1; }, 20));
    ASSERT_TRUE(j.settledIn(keys::MAINMENU_SCENE, 20)) << server.log();
    EXPECT_EQ(store.getupgradePoint(), 0);
    EXPECT_EQ(store.getSpeedStat(), 10);

    // The fighter the raised stat unlocked is celebrated on the menu, over everything, and then
    // the menu is the player's again.
    ASSERT_TRUE(j.until(
        [&] { return run.app->preferences().getValue("unlockID") == json(0) && !j.shown("mainmenu.invisibleArea"); },
        30));
    // A player who has not been asked yet is asked for a rating after the celebration: Later.
    ASSERT_TRUE(j.tapWhenShown("popup.later"));
    ASSERT_TRUE(j.until([&] { return !j.shown("popup.later"); }, 10));

    // Start again: a second match, and from its game-over screen Restart into a third.
    ASSERT_TRUE(j.tapWhenShown("mainmenu.startBtn"));
    ASSERT_TRUE(j.settledIn(keys::GAME_SCENE, 40)) << server.log();
    ASSERT_TRUE(j.gameOverButtons(60)) << server.log();
    EXPECT_EQ(store.getExp(), 2200) << "both rounds, as the server keeps them";
    EXPECT_EQ(store.getupgradePoint(), 0) << "2200 points of experience are still level 2";
    EXPECT_EQ(run.app->preferences().getValue("played"), json(2));
    ASSERT_TRUE(j.tapWhenShown("gameover.restart"));
    ASSERT_TRUE(j.until([&] { return j.shown("lobby.status"); }, 20)) << server.log();
    ASSERT_TRUE(j.settledIn(keys::GAME_SCENE, 40)) << server.log();
    ASSERT_TRUE(j.until([&] { return j.shown("hud.titleArea.timer"); }, 20));

    const std::vector<std::string> loop = {keys::MAINMENU_SCENE, keys::GAME_SCENE,     keys::GAMEOVER_SCENE,
                                           keys::MAINMENU_SCENE, keys::LEVELUP_SCENE,  keys::MAINMENU_SCENE,
                                           keys::GAME_SCENE,     keys::GAMEOVER_SCENE, keys::GAME_SCENE};
    ASSERT_FALSE(j.scenes.empty());
    EXPECT_EQ(std::vector<std::string>(j.scenes.begin() + 1, j.scenes.end()), loop) << "after the start-up screen";
    EXPECT_TRUE(j.leftovers.empty()) << j.leftovers.front();
    EXPECT_EQ(server.received(kSkillPoints), 1);
    EXPECT_EQ(run.notices.size(), 1u) << "the rating offer alone";
}

TEST_F(GameLoopE2E, TheLevelUpScreenSpendsAPointOnTheServer) {
    ASSERT_TRUE(server.start()) << server.log();
    const auto client = dir.path / "client";
    std::string uid;
    {
        GameRun first(server, client);
        ASSERT_TRUE(first.untilMenu()) << server.log();
        uid = *first.stored("UID");
    }
    ASSERT_TRUE(server.control("POST", "/player", {{"uid", uid}, {"set", {{"points", 2}}}}).is_object());

    GameRun run(server, client);
    ASSERT_TRUE(run.untilMenu()) << server.log();
    // What the main menu does with the entry's details: the stats go into the store, and with
    // upgrade points left the level-up screen follows.
    const json stats = run.menu[0]["stats"];
    ASSERT_EQ(stats["points"], 2) << stats.dump();
    frame::SetGetClass(run.app->state()).setStatsData(stats);
    run.app->scenes().gotoScene(frame::keys::LEVELUP_SCENE, "fade", 400, json::object());

    ASSERT_TRUE(run.runUntil([&] { return shown(run, "levelup.card.speed.available"); }, 20));
    EXPECT_EQ(run.textOf("levelup.level"), "2");
    ASSERT_TRUE(tap(run, "levelup.card.speed.available"));
    ASSERT_TRUE(run.runUntil([&] { return shown(run, "levelup.done"); }, 5));
    ASSERT_TRUE(tap(run, "levelup.done"));

    ASSERT_TRUE(run.untilMenu(2, 20)) << server.log();
    // One point is left, and speed 10 unlocks a fighter.
    EXPECT_EQ(run.menu[1], (json{{"destroy", true}, {"unlock", true}})) << run.menu[1].dump();
    EXPECT_EQ(server.received(kSkillPoints), 1);
    frame::SetGetClass sg(run.app->state());
    EXPECT_EQ(sg.getSpeedStat(), 10);
    EXPECT_EQ(sg.getupgradePoint(), 1);
    // The unlock the new value brings is kept for the menu's celebration.
    const auto unlock = run.app->preferences().getValue("unlockID");
    ASSERT_TRUE(unlock);
    EXPECT_EQ(*unlock, "r3");

    // The server kept it: the next entry brings the raised stat.
    GameRun again(server, client);
    ASSERT_TRUE(again.untilMenu()) << server.log();
    EXPECT_EQ(again.menu[0]["stats"]["speed"], 10);
    EXPECT_EQ(again.menu[0]["stats"]["points"], 1);
}
