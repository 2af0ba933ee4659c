// The screens after a match against the stand-in server: the real client, headless, entered as a
// guest whose profile has upgrade points, opens the level-up screen as the main menu does, spends a
// point on a stat, and the server's answer takes it back to the menu.
#include <gtest/gtest.h>

#include "engine/input/touch_driver.h"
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
    void SetUp() override { ASSERT_TRUE(server.start()) << server.log(); }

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

}  // namespace

TEST_F(GameLoopE2E, TheLevelUpScreenSpendsAPointOnTheServer) {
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
