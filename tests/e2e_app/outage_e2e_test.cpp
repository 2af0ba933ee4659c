// The real client on the main menu while the stand-in server is down: crashed (no closing
// handshake) and started again on the same ports a while later. A short outage is bridged by the
// connection manager's own reconnection, without a word; a long one ends in the disconnection
// notice, whose button starts over and reconnects once the server is back.
#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/input/touch_driver.h"
#include "support/game_run.h"
#include "support/temp_dir.h"

using e2e_app::GameRun;
using e2e_app::StandInServer;

namespace {

std::string seen(const GameRun& run) {
    std::string s = " statuses:";
    for (const auto& x : run.statuses) s += " | " + x;
    s += " notices:";
    for (const auto& n : run.notices) s += " | " + n.title + " @" + std::to_string(int(n.atMs));
    return s;
}

struct OutageE2E : ::testing::Test {
    testsupport::TempDir dir{"kr-outage"};
    StandInServer server{dir.path / "server"};
    void SetUp() override { ASSERT_TRUE(server.start()) << server.log(); }

    // On the main menu, entered; the server then crashes and stays down for downSeconds.
    void outage(GameRun& run, double downSeconds, double& crashedAtMs) {
        ASSERT_TRUE(run.untilMenu()) << seen(run) << server.log();
        ASSERT_TRUE(run.networker()->isConnected());
        server.crash();
        crashedAtMs = run.now();
        run.runFor(downSeconds);
        ASSERT_TRUE(server.startOnTheSamePorts()) << server.log();
    }
};

}  // namespace

TEST_F(OutageE2E, FiveSecondsDownIsBridgedWithoutANotice) {
    GameRun run(server, dir.path / "client");
    double crashedAt = 0;
    outage(run, 5, crashedAt);
    ASSERT_FALSE(HasFatalFailure());
    const auto uid = run.stored("UID");
    EXPECT_FALSE(run.networker()->isConnected()) << "the server was down";
    ASSERT_TRUE(run.runUntil([&] { return run.networker()->isConnected(); }, 30)) << seen(run) << server.log();
    EXPECT_TRUE(run.notices.empty()) << "a short outage needs no word" << seen(run);
    EXPECT_EQ(run.currentScene(), frame::keys::MAINMENU_SCENE);
    EXPECT_EQ(run.stored("UID"), uid) << "the same player is back";
    EXPECT_EQ(run.menu.size(), 1u) << "no restart from the start-up screen";
}

TEST_F(OutageE2E, ThirtySecondsDownEndsInTheNoticeWhoseButtonReconnects) {
    GameRun run(server, dir.path / "client");
    double crashedAt = 0;
    outage(run, 30, crashedAt);
    ASSERT_FALSE(HasFatalFailure());
    const auto uid = run.stored("UID");
    ASSERT_EQ(run.notices.size(), 1u) << seen(run);
    EXPECT_EQ(run.notices[0].title, "Disconnected!");
    EXPECT_GE(run.notices[0].atMs - crashedAt, 19000) << "first the game tries for itself" << seen(run);
    EXPECT_EQ(run.textOf("popup.text"), "Please check your internet connection");

    // The server is back, but nothing reconnects behind the notice: its button does.
    run.runFor(4);
    EXPECT_FALSE(run.networker()->isConnected());
    EXPECT_EQ(run.popupTitle(), "Disconnected!");
    engine::input::TouchDriver touch(run.app->input());
    ASSERT_TRUE(touch.tap(run.app->stage().root()->findByName("popup.button")));
    EXPECT_EQ(run.currentScene(), frame::keys::LOADING_SCENE);
    ASSERT_TRUE(run.untilMenu(2)) << seen(run) << server.log();
    EXPECT_TRUE(run.networker()->isConnected());
    EXPECT_EQ(run.stored("UID"), uid);
    EXPECT_EQ(run.popupTitle(), "");
}
