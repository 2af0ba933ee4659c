// The real client with its real main menu, headless, against the stand-in server: the start-up
// screen hands over to the menu, which shows what the server keeps for the player; Start reads the
// status file and asks for the lobby; Reconnect stands in for Start while the server says the
// player's match can be rejoined, needs 15 s of it, takes a game closed mid-match back into that
// match, and gives way to Start when the time is up; and a touch script plays a visit and leaves its
// screenshots.
#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/input/touch_driver.h"
#include "engine/storage/preferences.h"
#include "frame/set_get_class.h"
#include "screens/mainmenu_scene.h"
#include "support/game_run.h"
#include "touch_script_wiring.h"

using e2e_app::GameRun;
using e2e_app::StandInServer;
using nlohmann::json;

namespace {

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kr-e2e-menu-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

struct MainMenuE2E : ::testing::Test {
    TempDir dir;
    StandInServer server{dir.path / "server"};
    std::filesystem::path client = dir.path / "client";
    void SetUp() override { ASSERT_TRUE(server.start()) << server.log(); }

    static GameRun::Overrides realMenu() {
        GameRun::Overrides o;
        o.realMenu = true;
        return o;
    }
    static screens::MainmenuScene* menu(GameRun& run) {
        return dynamic_cast<screens::MainmenuScene*>(run.app->scenes().find(frame::keys::MAINMENU_SCENE));
    }
    static bool shown(GameRun& run, const std::string& name) {
        auto o = engine::input::TouchScriptPlayer::findShown(*run.app->stage().root(), name);
        return o != nullptr;
    }
    // Until the menu is up and settled (the hand-over's fade is over).
    static bool untilMenu(GameRun& run) {
        return run.runUntil([&] {
            return run.currentScene() == frame::keys::MAINMENU_SCENE && !run.app->scenes().isChanging() && menu(run);
        });
    }
    // A room the client believes it left running, as the lobby stores it.
    void storeRoom(const std::string& rid) {
        std::filesystem::create_directories(client);
        engine::storage::AppPreferences(client).setPreferences("app", {{"RID", rid}});
    }
};

}  // namespace

TEST_F(MainMenuE2E, TheStartUpScreenHandsOverAndStartAsksForTheLobbyThroughTheStatusFile) {
    GameRun run(server, client, realMenu());
    ASSERT_TRUE(untilMenu(run)) << server.log();
    // What the menu shows is what the entry reply brought.
    EXPECT_FALSE(frame::SetGetClass(run.app->state()).getUserName()) << "a guest's entry reply has no user name";
    EXPECT_EQ(run.textOf("mainmenu.profileSet.name"), "GUEST");
    EXPECT_EQ(run.textOf("mainmenu.gemCounter.gems"), "50");
    EXPECT_EQ(run.textOf("mainmenu.profileSet.lvlNum"), "1");
    EXPECT_TRUE(shown(run, "mainmenu.startBtn"));
    EXPECT_FALSE(shown(run, "mainmenu.reconnectBtnGroup.button"));

    // Start: busy until the status file is read, then the lobby; its Leave makes the menu idle again.
    engine::input::TouchDriver touch(run.app->input());
    ASSERT_TRUE(touch.tap(run.app->stage().root()->findByName("mainmenu.startBtn")));
    auto* m = menu(run);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->matchStartPending());
    EXPECT_FALSE(run.app->values().canQuit);
    auto* root = run.app->stage().root().get();
    ASSERT_TRUE(run.runUntil([&] { return root->findByName("lobby.leave") != nullptr; }, 20)) << server.log();
    EXPECT_EQ(server.received("connector.roomHandler.joinRoom"), 1);
    EXPECT_TRUE(m->matchStartPending());
    ASSERT_TRUE(touch.tap(root->findByName("lobby.leave")));
    ASSERT_TRUE(run.runUntil([&] { return !m->matchStartPending(); }, 20));
    EXPECT_TRUE(run.app->values().canQuit);
    EXPECT_FALSE(shown(run, "mainmenu.spinner"));
    EXPECT_EQ(run.app->preferences().getValue("previousLvl"), json(1));

    // Under maintenance, Start shows the notice instead.
    ASSERT_TRUE(server.setSwitches({{"files", {{"first.txt", R"({"test":true,"build":1010})"}}}}).is_object());
    ASSERT_TRUE(touch.tap(run.app->stage().root()->findByName("mainmenu.startBtn")));
    ASSERT_TRUE(run.runUntil([&] { return run.popupTitle() == "Under Maintenance!"; }, 20));
    EXPECT_TRUE(m->matchStartPending()) << "the notice's button leaves the game";
}

TEST_F(MainMenuE2E, ReconnectStandsInForStartWhileTheServerSaysTheMatchCanBeRejoined) {
    struct Case {
        int seconds;
        bool rejoins;
    };
    for (const Case& c : {Case{40, true}, Case{14, false}}) {
        storeRoom("room-7");
        ASSERT_TRUE(server.setSwitches({{"rejoin", {{"room-7", c.seconds}}}}).is_object());
        GameRun run(server, client, realMenu());
        ASSERT_TRUE(untilMenu(run)) << c.seconds << server.log();
        EXPECT_TRUE(shown(run, "mainmenu.reconnectBtnGroup.button")) << c.seconds;
        EXPECT_FALSE(shown(run, "mainmenu.startBtn")) << c.seconds;
        ASSERT_TRUE(run.runUntil(
            [&] { return run.textOf("mainmenu.reconnectBtnGroup.timerText").rfind("  ONGOING  MATCH : 00:", 0) == 0; },
            5))
            << c.seconds;

        engine::input::TouchDriver touch(run.app->input());
        touch.tap(run.app->stage().root()->findByName("mainmenu.reconnectBtnGroup.button"));
        auto* m = menu(run);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->matchStartPending(), c.rejoins) << c.seconds << ": 15 s at least are needed to rejoin";
        // A rejoin goes to the lobby, which asks the server for the room the client left.
        if (c.rejoins) {
            ASSERT_TRUE(run.runUntil([&] { return server.received("connector.roomHandler.joinRoom") >= 1; }, 20))
                << c.seconds;
        }
    }
}

TEST_F(MainMenuE2E, ReconnectRejoinsTheMatchTheClientLeftRunning) {
    // A quick room of one person and nine bots, and a round long enough to come back to.
    server.stop();
    ASSERT_TRUE(server.start({"--room-size", "10", "--room-min", "5", "--room-countdown", "3", "--room-bots", "9",
                              "--room-bot-wait", "1", "--match-seconds", "60"}))
        << server.log();
    {
        GameRun first(server, client, realMenu());
        ASSERT_TRUE(untilMenu(first)) << server.log();
        engine::input::TouchDriver touch(first.app->input());
        ASSERT_TRUE(touch.tap(first.app->stage().root()->findByName("mainmenu.startBtn")));
        ASSERT_TRUE(first.runUntil([&] { return first.currentScene() == frame::keys::GAME_SCENE; }, 40))
            << server.log();
        first.runUntil([] { return false; }, 2);
    }  // the game is closed in the middle of the match

    GameRun run(server, client, realMenu());
    ASSERT_TRUE(untilMenu(run)) << server.log();
    ASSERT_TRUE(shown(run, "mainmenu.reconnectBtnGroup.button")) << "the entry says the match can be rejoined";
    EXPECT_FALSE(shown(run, "mainmenu.startBtn"));
    engine::input::TouchDriver touch(run.app->input());
    ASSERT_TRUE(touch.tap(run.app->stage().root()->findByName("mainmenu.reconnectBtnGroup.button")));
    ASSERT_TRUE(run.runUntil([&] { return run.currentScene() == frame::keys::GAME_SCENE; }, 30)) << server.log();
    // The running match's frames reach the returned client.
    frame::SetGetClass store(run.app->state());
    auto newest = [&] {
        double ts = 0;
        for (const auto& [id, info] : store.getPlayerInfoTable()) ts = std::max(ts, info.ts.value_or(0));
        return ts;
    };
    ASSERT_TRUE(run.runUntil([&] { return newest() > 0; }, 10)) << server.log();
    const double first = newest();
    ASSERT_TRUE(run.runUntil([&] { return newest() > first + 1000; }, 10)) << "frames go on";
    EXPECT_EQ(run.currentScene(), frame::keys::GAME_SCENE);
}

TEST_F(MainMenuE2E, WhenTheRejoinTimeIsUpStartTakesReconnectsPlace) {
    storeRoom("room-9");
    ASSERT_TRUE(server.setSwitches({{"rejoin", {{"room-9", 2}}}}).is_object());
    GameRun run(server, client, realMenu());
    ASSERT_TRUE(untilMenu(run)) << server.log();
    ASSERT_TRUE(run.runUntil([&] { return shown(run, "mainmenu.startBtn"); }, 10));
    EXPECT_FALSE(shown(run, "mainmenu.reconnectBtnGroup.button"));
    EXPECT_FALSE(shown(run, "mainmenu.reconnectBtnGroup.timerText"));
}

TEST_F(MainMenuE2E, ATouchScriptPlaysAVisitAndLeavesItsScreenshots) {
    GameRun run(server, client, realMenu());
    std::vector<std::string> errors;
    auto script = engine::input::parseTouchScript(R"(
0    wait mainmenu.startBtn 60
+1   screenshot menu.png
+0   tap mainmenu.soundBtn
+0.2 screenshot muted.png
+0   tap mainmenu.soundBtn.soundOFF
+0.2 tap mainmenu.startBtn
+0.1 screenshot starting.png
+2   quit
)",
                                                  errors);
    ASSERT_TRUE(errors.empty()) << errors.front();
    auto player = app::playTouchScript(*run.app, std::move(script));
    ASSERT_TRUE(run.runUntil([&] { return run.app->runtime().quitRequested(); }, 90)) << server.log();
    EXPECT_FALSE(player->hasFailed());
    for (const char* shot : {"menu.png", "muted.png", "starting.png"})
        EXPECT_TRUE(std::filesystem::exists(client / "screenshots" / shot)) << shot;
    EXPECT_EQ(run.app->preferences().getValue("s"), json(1)) << "muted, then on again";
    EXPECT_EQ(run.app->preferences().getValue("previousLvl"), json(1)) << "Start was pressed";
}
