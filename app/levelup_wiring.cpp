/*
 * Registers a factory that builds a new level-up scene from the application's services each time
 * it is called.
 */
#include "levelup_wiring.h"

#include "application.h"
#include "frame/audio_manager.h"
#include "frame/module_keys.h"
#include "frame/progress_bar.h"
#include "frame/skeleton_animation.h"
#include "frame/texture_manager.h"
#include "net/pomelo_networker.h"
#include "screens/level_up_scene.h"

namespace app {

void registerLevelUp(Application& app) {
    namespace k = frame::keys;
    app.scenes().registerScene(k::LEVELUP_SCENE, [&app] {
        auto& config = app.config();
        // Weak references let the callbacks outlive the connection and audio managers without
        // prolonging their lives.
        std::weak_ptr<net::PomeloNetworker> cm = config.classes.get<net::PomeloNetworker>(k::POMELO_NETWORKER);
        std::weak_ptr<frame::AudioManager> audio = config.libs.get<frame::AudioManager>(k::AUDIO_MANAGER);

        screens::LevelUpSceneServices s;
        s.ui.runtime = &app.runtime();
        s.ui.stage = &app.stage();
        s.ui.input = &app.input();
        // The three plain pointers here are owned by the library registry, which has to keep its
        // entries while the scene exists; a missing entry yields null.
        s.ui.textures = config.libs.get<frame::textureManager>(k::TEXTURE_MANAGER).get();
        s.ui.progressBars = config.libs.get<frame::progress_bar>(k::PROGRESS_BAR).get();
        s.ui.skeletons = config.libs.get<frame::SkeletonAnimation>(k::SKELETON_ANIMATION).get();
        s.store = &app.state();
        s.preferences = &app.preferences();
        s.playSound = [audio](std::string_view key, const frame::AudioOptions& o) {
            if (auto a = audio.lock()) a->playSound(key, o);
        };
        // The lock is held in a local variable so that the manager cannot be destroyed between the
        // test and the call.
        s.network.isConnected = [cm] {
            auto c = cm.lock();
            return c && c->isConnected();
        };
        s.network.showDisconnection = [cm] {
            if (auto c = cm.lock()) c->showDisconnection();
        };
        // If the connection manager is gone, the table is discarded and the reply is never called,
        // so the scene cannot count on an answer to every request.
        s.network.updateSkillPoints = [cm](nlohmann::json table, std::function<void(const nlohmann::json&)> reply) {
            if (auto c = cm.lock()) c->updateSkillPoints(std::move(table), std::move(reply));
        };
        // Read when the scene is made, so a changed setting applies from the next level-up scene
        // on.
        s.replyTimeoutMs = static_cast<double>(app.settings().getInt("levelup.replyTimeoutMs"));
        return std::make_unique<screens::LevelUpScene>(std::move(s));
    });
}

}  // namespace app
