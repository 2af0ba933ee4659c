#pragma once
// The match scene on the manual clock, as the application puts it together: a 1920 x 1080 stage
// with input and the scene manager, the fighter class and the in-match receiver on the stand-in
// connection manager, the recording audio fake and a state store seeded as the lobby leaves it.
// Maps come from the match fixture's arena document (any size); the start-up and game-over
// screens are empty scenes to leave for.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/display/stage.h"
#include "engine/input/input.h"
#include "engine/input/touch_driver.h"
#include "engine/scene/scene_manager.h"
#include "match/game_scene.h"
#include "match/network_function_class.h"
#include "support/match_fixture.h"

namespace matchtest {

// One match scene with all it stands on; cases of a table each make their own.
struct GameSceneRig {
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    engine::display::Stage stage{engine::display::makeContentArea(1920, 1080, 960, 540)};
    engine::input::Input input{rt, stage};
    engine::input::TouchDriver touch{input};
    TempDir dir;
    engine::storage::Preference pref{dir.path};
    frame::SetGetState state{rt.timers(), pref};
    frame::SetGetClass store{state};
    engine::audio::FakeAudio fake{16};
    frame::AudioManager audio{rt, fake, "A"};
    frame::textureManager textures;
    frame::SkeletonAnimation skeletons{std::filesystem::path(KR_ASSET_DIR), &rt.dispatcher()};
    frame::progress_bar bars{rt.transitions(), 1920, 1080};
    std::shared_ptr<engine::physics::World> world;
    FakeNetwork net;
    std::shared_ptr<match::PlayerClassState> classState;
    std::shared_ptr<match::NetworkFunctionState> netState;
    std::optional<match::PlayerClass> players;
    std::optional<match::NetworkFunctionClass> receiver;
    // Last, so that a scene still up when the rig goes is destroyed while all it uses is there.
    engine::scene::SceneManager scenes{rt, stage, &input};

    nlohmann::json mapDoc = arenaJson();  // 2000 x 1000
    std::vector<std::string> mapPaths;    // the files the scene asked for
    int notices = 0;                      // disconnection notices of the scene itself

    GameSceneRig() {
        rt.random().seed(7);
        world =
            std::make_shared<engine::physics::World>(rt.dispatcher(), engine::physics::WorldOptions::forSpeed(10000));
        world->setPositionIterations(16);
        world->attach(rt);
        match::PlayerClassServices s;
        s.runtime = &rt;
        s.store = &state;
        s.textures = &textures;
        s.skeletons = &skeletons;
        s.bars = &bars;
        s.audio = &audio;
        s.world = world;
        s.network = net.port();
        s.scenes = scenePort();
        classState = std::make_shared<match::PlayerClassState>(std::move(s));
        players.emplace(classState);
        match::NetworkFunctionServices n;
        n.runtime = &rt;
        n.store = &state;
        n.preferences = &pref;
        n.network = net.port();
        n.scenes = scenePort();
        netState = std::make_shared<match::NetworkFunctionState>(std::move(n), *players);
        receiver.emplace(netState);

        scenes.registerScene(frame::keys::GAME_SCENE,
                             [this] { return std::make_unique<match::GameScene>(services()); });
        for (const char* other : {frame::keys::LOADING_SCENE, frame::keys::GAMEOVER_SCENE})
            scenes.registerScene(other, [] { return std::make_unique<engine::scene::Scene>(); });
    }

    frame::ScenePort scenePort() {
        frame::ScenePort p;
        p.currentSceneName = [this] { return scenes.currentName(); };
        p.gotoScene = [this](const std::string& name, const std::string& effect, const nlohmann::json& params) {
            scenes.gotoScene(name, {.effect = effect, .params = params});
        };
        return p;
    }

    match::GameSceneServices services() {
        match::GameSceneServices s;
        s.runtime = &rt;
        s.stage = &stage;
        s.input = &input;
        s.store = &state;
        s.preferences = &pref;
        s.audio = &audio;
        s.hud.runtime = &rt;
        s.hud.stage = &stage;
        s.hud.input = &input;
        s.hud.textures = &textures;
        s.hud.skeletons = &skeletons;
        s.hud.audio = &audio;
        s.hud.store = &state;
        s.players = [this] { return players; };
        s.receiver = [this] { return receiver; };
        s.loadMap = [this](const std::string& path, const engine::tilemap::LoadOptions& o) {
            mapPaths.push_back(path);
            std::string error;
            auto m = engine::tilemap::TileMap::fromJson(mapDoc, KR_ASSET_DIR, o, &error);
            EXPECT_TRUE(m) << error;
            return m;
        };
        s.showDisconnection = [this] { ++notices; };
        return s;
    }

    // The room as the lobby leaves it: "me" (letter A, digit 0) and "bot" (B, 1) on map mapId.
    void seed(const std::optional<std::string>& mapId = "M3", bool localInSkins = true) {
        store.setLocalID("me");
        store.setMapId(mapId);
        store.setPlayerCount(2);
        if (localInSkins) store.setSkinList(false, frame::SkinRecord{"r1", "g", 300, 785}, std::string("me"));
        store.setSkinList(false, frame::SkinRecord{"s1", "b", 900, 785}, std::string("bot"));
        store.setPlayerNames("me", "Mina");
        store.setPlayerNames("bot", "Bolt");
        store.setIndexs("me", "A", 0);
        store.setIndexs("bot", "B", 1);
        store.setServerClockOffSet(0);
        store.setRoundTripTime(50);
    }
    // The lobby's hand-over, without an effect.
    match::GameScene* enter(bool reconnect = false) {
        scenes.gotoScene(frame::keys::GAME_SCENE, {.effect = "", .params = {{"reconnect", reconnect}}});
        return scene();
    }
    match::GameScene* scene() const { return dynamic_cast<match::GameScene*>(scenes.find(frame::keys::GAME_SCENE)); }
    std::shared_ptr<match::Fighter> fighter(const std::string& id) const { return players->fighter(id); }

    // A clock push as the server sends it, then one frame.
    void wtm(double n) {
        net.push({{"wtm", n}});
        rt.runFrames(1);
    }
    void tm(double n) {
        net.push({{"tm", n}});
        rt.runFrames(1);
    }
    // Frames for ms with the round time pushed again every 250 ms, as the server keeps the link busy:
    // the silence watchdog stays quiet.
    void play(double ms) {
        for (double done = 0; done < ms; done += 250) {
            rt.runFor(std::min(250.0, ms - done));
            net.push({{"tm", store.getRoundTime()}});
        }
    }
    std::string reconnectText() const {
        auto* s = scene();
        return s && s->reconnectionArea().text ? s->reconnectionArea().text->text() : "<none>";
    }
    double overlayAlpha() const { return scene() && scene()->overlay() ? scene()->overlay()->alpha() : -1; }
    // Whether every ancestor of o up to the stage is visible too.
    static bool shown(const std::shared_ptr<engine::display::Object>& o) {
        for (auto* p = o.get(); p; p = p->parent())
            if (!p->isVisible()) return false;
        return o != nullptr;
    }
    std::vector<std::string> calls(const std::string& verb) const {
        std::vector<std::string> out;
        for (const auto& c : fake.calls())
            if (c.rfind(verb, 0) == 0) out.push_back(c);
        return out;
    }
};

struct GameSceneFixture : ::testing::Test, GameSceneRig {};

}  // namespace matchtest
