#pragma once
// The heads-up display on the manual clock: a 1920 x 1080 screen, the generated atlases and
// skeletons, the recording audio fake and a state store seeded as the lobby leaves it (names,
// skins with colours, the player count); the scene's view is a group on the stage.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/simulated_audio.h"
#include "engine/core/runtime.h"
#include "engine/display/stage.h"
#include "engine/input/input.h"
#include "engine/storage/preferences.h"
#include "frame/audio_manager.h"
#include "frame/set_get_class.h"
#include "frame/skeleton_animation.h"
#include "frame/texture_manager.h"
#include "match/game_environment_ui_class.h"
#include "support/temp_dir.h"

namespace hudtest {

// The colour letters of the start data, one per player in order.
inline const char* colourLetter(int i) {
    static const char* letters[] = {"r", "o", "y", "g", "t", "a", "b", "p", "v", "m"};
    return letters[i % 10];
}

struct HudFixture : ::testing::Test {
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    engine::display::Stage stage{engine::display::makeContentArea(1920, 1080, 960, 540)};
    engine::input::Input input{rt, stage};
    testsupport::TempDir dir{"kr-hud"};
    engine::storage::Preference pref{dir.path};
    frame::SetGetState state{rt.timers(), pref};
    frame::SetGetClass store{state};
    engine::audio::FakeAudio fake{16};
    frame::AudioManager audio{rt, fake, "A"};
    frame::textureManager textures;
    frame::SkeletonAnimation skeletons{std::filesystem::path(KR_ASSET_DIR), &rt.dispatcher()};
    std::shared_ptr<engine::display::Group> view = engine::display::Group::create(stage.root().get());
    std::unique_ptr<match::GameEnvironmentUIClass> hud;

    match::GameEnvironmentUIServices services() {
        match::GameEnvironmentUIServices s;
        s.runtime = &rt;
        s.stage = &stage;
        s.input = &input;
        s.textures = &textures;
        s.skeletons = &skeletons;
        s.audio = &audio;
        s.store = &state;
        return s;
    }

    // Players "p1".."pn" named "name1".."namen", each with a fighter and a colour; the local one
    // is "p<local>". The player count is n unless another is given.
    void seed(int players, int local = 1, std::optional<int> count = {}) {
        store.setLocalID("p" + std::to_string(local));
        store.setPlayerCount(count.value_or(players));
        for (int i = 1; i <= players; ++i) {
            const std::string id = "p" + std::to_string(i);
            store.setPlayerNames(id, "name" + std::to_string(i));
            store.setSkinList(false, frame::SkinRecord{"r2", colourLetter(i - 1), 100.0 * i, 500}, id);
        }
    }
    void makeHud() { hud = std::make_unique<match::GameEnvironmentUIClass>(services()); }

    // A state frame's record of one player, as the receiver stores it.
    void score(const std::string& id, double kills, double deaths) {
        frame::PlayerInfo info;
        info.id = id;
        info.kill = kills;
        info.death = deaths;
        info.health = 100;
        store.setPlayerInfoTable(info, id);
    }

    static std::string textOf(const match::TextPtr& t) { return t ? t->text() : "<none>"; }
    // "rank name kills deaths" of a row.
    static std::string rowOf(const match::ScoreRow& r) {
        return textOf(r.rank) + " " + textOf(r.name) + " " + textOf(r.kills) + " " + textOf(r.deaths);
    }
};

}  // namespace hudtest
