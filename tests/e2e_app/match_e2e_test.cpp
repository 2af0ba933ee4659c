// Whole matches of the real client against the stand-in server: one person and nine bots play a
// 60-second round from the lobby through the server's own countdown to the game-over screen, with
// kills and respawns on the client's screen; and a match whose sockets the server cuts, which the
// client rejoins and goes on playing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/input/touch_script.h"
#include "frame/set_get_class.h"
#include "match/game_scene.h"
#include "net/lobby_connector.h"
#include "support/game_run.h"
#include "support/temp_dir.h"

using e2e_app::GameRun;
using e2e_app::StandInServer;

namespace {

// A quick room of one person and nine bots, started after three seconds; a 60-second round.
std::vector<std::string> quickMatch() {
    return {"--room-size", "10", "--room-min",      "5", "--room-countdown", "3",
            "--room-bots", "9",  "--room-bot-wait", "1", "--match-seconds",  "60"};
}

// What the client showed of a match, frame by frame.
struct Watched {
    int deaths = 0, respawns = 0;  // of any fighter, as the client's fighters went down and came back
    std::size_t feedLines = 0;     // most kill-feed lines on screen at once
    bool started = false;
    double lastFrameTs = 0;  // the newest state frame's stamp the client stored
    int frameStamps = 0;     // how many times that stamp moved on
    std::map<std::string, bool> alive;
    // Before play: each countdown the plate showed, whether the controls showed beside it, and
    // whether the start banner came.
    std::vector<std::string> countdowns;
    bool controlsWhileWaiting = false;
    bool bannerBeforePlay = false;

    void look(GameRun& run) {
        auto* scene = dynamic_cast<match::GameScene*>(run.app->scenes().find(frame::keys::GAME_SCENE));
        if (!scene || !scene->gameEnvironmentUIObj()) return;
        if (!scene->started()) waiting(run);
        started = started || scene->started();
        feedLines = std::max(feedLines, scene->gameEnvironmentUIObj()->killFeed().size());
        frame::SetGetClass store(run.app->state());
        for (const auto& [id, fighter] : store.getPlayerTable()) {
            if (!fighter) continue;
            auto [it, fresh] = alive.try_emplace(id, fighter->alive);
            if (!fresh && it->second != fighter->alive) (fighter->alive ? respawns : deaths)++;
            it->second = fighter->alive;
        }
        double ts = 0;
        for (const auto& [id, info] : store.getPlayerInfoTable()) ts = std::max(ts, info.ts.value_or(0));
        if (ts > lastFrameTs) {
            lastFrameTs = ts;
            ++frameStamps;
        }
    }

    void waiting(GameRun& run) {
        const auto& root = *run.app->stage().root();
        const std::string plate = run.textOf("hud.reconnectionArea.text");
        if (plate.starts_with("  Game Starts in : ")) {
            if (countdowns.empty() || countdowns.back() != plate) countdowns.push_back(plate);
            controlsWhileWaiting =
                controlsWhileWaiting || engine::input::TouchScriptPlayer::findShown(root, "hud.controls.jumpbtn");
        }
        bannerBeforePlay = bannerBeforePlay || root.findByName("hud.Gamestart");
    }
};

struct MatchE2E : ::testing::Test {
    testsupport::TempDir dir{"kr-e2e-match"};
    StandInServer server{dir.path / "server"};
    int leaves = 0, disconnects = 0;

    std::unique_ptr<GameRun> toMatch(const std::vector<std::string>& extra = {}) {
        auto args = quickMatch();
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_TRUE(server.start(args)) << server.log();
        auto run = std::make_unique<GameRun>(server, dir.path / "client");
        EXPECT_TRUE(run->untilMenu()) << server.log();
        auto c = run->app->config().classes.get<net::LobbyConnetor>(frame::keys::LOBBY_CONNECT);
        EXPECT_TRUE(c);
        if (!c) return run;
        c->start(
            run->app->scenes().current()->view(), "h1", [this] { ++leaves; }, [this] { ++disconnects; }, false);
        EXPECT_TRUE(run->runUntil([&] { return run->currentScene() == frame::keys::GAME_SCENE; }, 40)) << server.log();
        run->watch("hud.titleArea.timer");
        return run;
    }
};

}  // namespace

TEST_F(MatchE2E, OnePersonAndNineBotsPlayAWholeRoundToTheGameOverScreen) {
    auto run = toMatch();
    // The countdown ran on during the lobby's calibration: the scene's first frame shows it, not
    // play's look with its controls.
    run->runFor(0.1);
    EXPECT_TRUE(run->textOf("hud.reconnectionArea.text").starts_with("  Game Starts in : "))
        << run->textOf("hud.reconnectionArea.text");
    EXPECT_FALSE(engine::input::TouchScriptPlayer::findShown(*run->app->stage().root(), "hud.controls.jumpbtn"));
    Watched w;
    ASSERT_TRUE(run->runUntil(
        [&] {
            w.look(*run);
            return run->currentScene() == frame::keys::GAMEOVER_SCENE;
        },
        100))
        << server.log();
    EXPECT_TRUE(w.started);
    // The countdown outlasts the lobby's clock calibration: the scene shows it, and the banner at 5.
    EXPECT_TRUE(std::ranges::find(w.countdowns, "  Game Starts in : 5  ") != w.countdowns.end())
        << testing::PrintToString(w.countdowns);
    EXPECT_EQ(w.countdowns.empty() ? "" : w.countdowns.back(), "  Game Starts in : 1  ");
    EXPECT_FALSE(w.controlsWhileWaiting) << "the waiting look hides the controls";
    EXPECT_TRUE(w.bannerBeforePlay) << "\"Gamestart\" before play";
    EXPECT_GT(w.frameStamps, 60 * 10) << "state frames all through the round";
    EXPECT_GE(w.deaths, 1) << "nine bots shooting for a minute kill someone";
    EXPECT_GE(w.respawns, 1);
    EXPECT_GE(w.feedLines, 1u) << "each kill goes to the feed";
    EXPECT_TRUE(run->saw("hud.titleArea.timer", "00:59"));
    EXPECT_TRUE(run->saw("hud.titleArea.timer", "00:00"));
    // Once the fade to the game-over screen is over the match scene is gone: each match gets a fresh one.
    EXPECT_TRUE(run->runUntil([&] { return !run->app->scenes().exists(frame::keys::GAME_SCENE); }, 3));

    // The game-over screen ranks the match's tables, and the result came for the local player.
    frame::SetGetClass store(run->app->state());
    EXPECT_EQ(store.getPlayerInfoTable().size(), 10u);
    ASSERT_TRUE(run->runUntil([&] { return store.getGameOverDataFlag().value_or(false); }, 10));
    EXPECT_EQ(disconnects, 0);
    EXPECT_TRUE(run->notices.empty()) << run->notices.front().title;
}

TEST_F(MatchE2E, ACutSocketRejoinsTheRunningMatchAndFramesGoOn) {
    auto run = toMatch({"--match-countdown", "6", "--drop-in-match", "12000"});
    Watched w;
    // Play until the server has cut the socket and the client has come back.
    auto networker = run->networker();
    bool lost = false;
    ASSERT_TRUE(run->runUntil(
        [&] {
            w.look(*run);
            lost = lost || !networker->isConnected();
            frame::SetGetClass store(run->app->state());
            return lost && networker->isConnected() && !store.getIsReconnectPopVisible().value_or(false);
        },
        50))
        << server.log();
    EXPECT_EQ(run->currentScene(), frame::keys::GAME_SCENE);
    // Frames keep coming into the same match after the return.
    const int before = w.frameStamps;
    run->runUntil(
        [&] {
            w.look(*run);
            return false;
        },
        5);
    EXPECT_GT(w.frameStamps - before, 40) << "about 20 frames a second after the return";
    EXPECT_EQ(run->currentScene(), frame::keys::GAME_SCENE);
    EXPECT_TRUE(run->notices.empty()) << run->notices.front().title;
    EXPECT_NE(server.log().find("inGameReconnect"), std::string::npos) << server.log();
}
