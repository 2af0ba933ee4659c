/*
 * Registers a factory that gathers the services for a match scene and builds a new scene on each
 * call. Plain pointers refer to objects owned by the application or its registries, which have to
 * outlive the scene. The player and receiver classes and the connection manager are reached
 * through callbacks, so the scene can still be made when one of them is absent.
 */
#include "game_scene_wiring.h"

#include "application.h"
#include "frame/audio_manager.h"
#include "frame/module_keys.h"
#include "frame/skeleton_animation.h"
#include "frame/texture_manager.h"
#include "match/game_scene.h"
#include "net/pomelo_networker.h"

namespace app {

namespace {
namespace k = frame::keys;

// Maps from their files, as the tile-map library loads them.
struct MapLoader {
    // A stateless function object, so the scene can hold it by value; it passes the path and
    // options straight to the static loader.
    std::unique_ptr<engine::tilemap::TileMap> operator()(const std::string& path,
                                                         const engine::tilemap::LoadOptions& o) const {
        return engine::tilemap::TileMap::load(path, o);
    }
};
}  // namespace

void registerGameScene(Application& app) {
    // The banners' frame step carries over from one match to the next.
    auto hudShared = std::make_shared<match::GameEnvironmentUIShared>();
    // The shared pointer lives in the registered factory, so every scene it makes receives the
    // same HUD state.
    app.scenes().registerScene(k::GAME_SCENE, [&app, hudShared] {
        auto& config = app.config();
        auto* audio = config.libs.get<frame::AudioManager>(k::AUDIO_MANAGER).get();

        match::GameSceneServices s;
        s.runtime = &app.runtime();
        s.stage = &app.stage();
        s.input = &app.input();
        s.store = &app.state();
        s.preferences = &app.preferences();
        s.audio = audio;
        s.hud.runtime = &app.runtime();
        s.hud.stage = &app.stage();
        s.hud.input = &app.input();
        s.hud.textures = config.libs.get<frame::textureManager>(k::TEXTURE_MANAGER).get();
        s.hud.skeletons = config.libs.get<frame::SkeletonAnimation>(k::SKELETON_ANIMATION).get();
        s.hud.audio = audio;
        s.hud.store = &app.state();
        s.hud.shared = hudShared;
        // Looks the class up on each call and returns a copy, so a scene changing its player
        // leaves the registry's entry untouched. A missing entry gives nullopt.
        s.players = [&app]() -> std::optional<match::PlayerClass> {
            auto p = app.config().classes.get<match::PlayerClass>(k::PLAYER_CLASS);
            if (!p) return std::nullopt;
            return *p;
        };
        s.receiver = [&app]() -> std::optional<match::NetworkFunctionClass> {
            auto r = app.config().classes.get<match::NetworkFunctionClass>(k::NETWORK_CLASS);
            if (!r) return std::nullopt;
            return *r;
        };
        s.loadMap = MapLoader{};
        // Held weakly so that the scene does not keep the connection manager alive; once it is
        // gone, the callback does nothing.
        std::weak_ptr<net::PomeloNetworker> cm = config.classes.get<net::PomeloNetworker>(k::POMELO_NETWORKER);
        s.showDisconnection = [cm] {
            if (auto c = cm.lock()) c->showDisconnection();
        };
        return std::make_unique<match::GameScene>(std::move(s));
    });
}

}  // namespace app
