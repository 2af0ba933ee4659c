// The heads-up display's share of a match frame with ten players: the ranking into both boards,
// the kill-feed pass, the timer and the respawn number, and the texts' rasters as drawing asks
// for them. "allocs" counts heap allocations per frame (0 is the goal while nothing changes).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "engine/core/runtime.h"
#include "engine/display/stage.h"
#include "engine/input/input.h"
#include "engine/storage/preferences.h"
#include "frame/set_get_class.h"
#include "frame/texture_manager.h"
#include "match/game_environment_ui_class.h"
#include "support/allocations.h"
#include "support/temp_dir.h"

namespace {

namespace d = engine::display;

struct Hud {
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    d::Stage stage{d::makeContentArea(1920, 1080, 960, 540)};
    engine::input::Input input{rt, stage};
    testsupport::TempDir dir{"kr-bench-hud"};
    engine::storage::Preference pref{dir.path};
    frame::SetGetState state{rt.timers(), pref};
    frame::SetGetClass store{state};
    frame::textureManager textures;
    std::shared_ptr<d::Group> view = d::Group::create(stage.root().get());
    std::unique_ptr<match::GameEnvironmentUIClass> hud;
    std::vector<match::TextPtr> texts;

    Hud() {
        const char* colours[] = {"r", "o", "y", "g", "t", "a", "b", "p", "v", "m"};
        store.setLocalID("player-07");
        store.setPlayerCount(10);
        for (int i = 0; i < 10; ++i) {
            const std::string id = "player-0" + std::to_string(i);
            store.setPlayerNames(id, "a player called " + std::to_string(i));  // longer than a short string
            store.setSkinList(false, frame::SkinRecord{"r2", colours[i], 0.0, 0.0}, id);
            setScore(id, 20 - 2 * i, i);
        }
        match::GameEnvironmentUIServices s;
        s.runtime = &rt;
        s.stage = &stage;
        s.input = &input;
        s.textures = &textures;
        s.store = &state;
        hud = std::make_unique<match::GameEnvironmentUIClass>(s);
        auto board = hud->createScoreBoard(*view);
        auto title = hud->createTitleArea(*view);
        hud->createControls(*view, nullptr);
        hud->createReconnectionArea(*view);
        auto bottom = hud->createBottomArea(*view);
        texts = {title.timer, bottom.respawnTime};
        for (const auto& rows : {board.scores, title.miniPlayerInfo})
            for (const auto& r : rows) texts.insert(texts.end(), {r.rank, r.name, r.kills, r.deaths});
        for (int i = 0; i < 3; ++i) store.setShooterVictimList("player-01", "player-00");
        frame();
    }
    void setScore(const std::string& id, double kills, double deaths) {
        frame::PlayerInfo info;
        info.id = id;
        info.kill = kills;
        info.death = deaths;
        store.setPlayerInfoTable(info, id);
    }
    // What the match scene asks of the display in one frame, and the rasters drawing asks for.
    void frame() {
        hud->showScore();
        hud->updateKillFeed(*view);
        hud->showRoundTime(store.getRoundTime());
        hud->showRespawnTime(store.getRespawnTime().value_or(0));
        for (const auto& t : texts) t->raster();
    }
};

// Nothing changes between frames: nothing is set, formatted or rasterised.
void BM_HudFrameSteady(benchmark::State& state) {
    Hud h;
    h.store.setRoundTime(200);
    h.frame();
    const std::size_t before = bench::allocations();
    for (auto _ : state) h.frame();
    bench::reportAllocations(state, before);
}
BENCHMARK(BM_HudFrameSteady);

// A frame in which the state frames changed the ranking: one player's deaths go up each frame
// (its row is written again and its deaths text rasterised), and every sixtieth frame the clock's
// second changes. The state frame's own work is not counted.
void BM_HudFrameScoreChange(benchmark::State& state) {
    Hud h;
    const std::size_t before = bench::allocations();
    long long n = 0;
    for (auto _ : state) {
        ++n;
        h.store.getPlayerInfoTable()["player-04"].death = 4 + static_cast<double>(n % 3);
        if (n % 60 == 0) h.store.setRoundTime(300 - static_cast<double>(n / 60 % 300));
        h.frame();
    }
    bench::reportAllocations(state, before);
}
BENCHMARK(BM_HudFrameScoreChange);

}  // namespace

BENCHMARK_MAIN();
