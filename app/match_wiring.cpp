/*
 * Fills the registries' loader tables with closures, each building one match object when its
 * loader runs. The loaders depend on each other through the registry: the network class needs the
 * player class loaded first and throws without it, while the animation class makes do with a fresh
 * Stickman. The player and network classes share one set of connection operations, which search
 * the registry at every call and do nothing while no manager is there. Closures that need the
 * application hold it by reference, so it must outlive them.
 */
#include "match_wiring.h"

#include <stdexcept>

#include "application.h"
#include "engine/physics/physics.h"
#include "frame/module_keys.h"
#include "frame/pex.h"
#include "match/animation_class.h"
#include "match/collision_handler_class.h"
#include "match/network_function_class.h"
#include "match/particle_manager.h"
#include "match/player_class.h"
#include "net/pomelo_networker.h"

namespace app {

namespace {

constexpr int kPositionIterations = 16;

// The connection manager's operations for the match, looked up through find at every call: the
// fighters are made before the manager is registered.
match::MatchNetwork matchNetworkOf(std::function<std::shared_ptr<net::PomeloNetworker>()> find) {
    // Every closure keeps its own copy of find, so the returned struct can be copied and outlives
    // this function's argument.
    match::MatchNetwork n;
    // No manager counts as not connected.
    n.isConnected = [find] {
        auto m = find();
        return m && m->isConnected();
    };
    // A message sent while no manager is registered is dropped, not queued.
    n.notify = [find](const std::string& route, const nlohmann::json& body) {
        if (auto m = find()) m->notify(route, body);
    };
    n.setCallbacks = [find](net::ListenerMap map) {
        if (auto m = find()) m->setCallbacks(std::move(map));
    };
    n.setRID = [find](const std::optional<std::string>& rid) {
        if (auto m = find()) m->setRID(rid);
    };
    n.teardown = [find] {
        if (auto m = find()) m->teardown();
    };
    // Without a manager neither onJoin nor onRefused is called.
    n.reconnect = [find](match::MatchNetwork::OnJoin onJoin, std::function<void()> onRefused) {
        if (auto m = find()) m->reconnectCallbacks(std::move(onJoin), std::move(onRefused));
    };
    n.showDisconnection = [find] {
        if (auto m = find()) m->showDisconnection();
    };
    return n;
}

}  // namespace

void bindMatchClasses(Application& app) {
    using frame::Registry;
    namespace k = frame::keys;
    auto& loaders = app.config().loaders();

    loaders.libs[k::PEX_IMPORT] = [&app] {
        return Registry::makeEntry(std::make_shared<frame::Pex>(app.options().assetDir));
    };

    loaders.classes[k::STICKMAN_INFO] = [] { return Registry::makeEntry(std::make_shared<match::Stickman>()); };
    loaders.classes[k::ANIMATION_CLASS] = [&app] {
        auto stickman = app.config().classes.get<match::Stickman>(k::STICKMAN_INFO);
        // With no registered Stickman the animations get a fresh one, so the constructor is never
        // handed null; that object is not in the registry.
        if (!stickman) stickman = std::make_shared<match::Stickman>();
        return Registry::makeEntry(std::make_shared<match::AnimationClass>(app.runtime().timers(), stickman));
    };
    loaders.classes[k::PARTICLE_MANAGER] = [&app] {
        match::ParticleManagerServices s;
        s.runtime = &app.runtime();
        // Null when PEX_IMPORT is not loaded; otherwise the library registry has to keep the
        // object alive.
        s.pex = app.config().libs.get<frame::Pex>(k::PEX_IMPORT).get();
        // Asked anew at each call, so the layer is the view of whichever scene is current, or the
        // stage root while there is none.
        s.layer = [&app]() -> engine::display::Group* {
            auto* scene = app.scenes().current();
            return scene ? scene->view().get() : app.stage().root().get();
        };
        return Registry::makeEntry(std::make_shared<match::ParticleManager>(std::move(s)));
    };
    loaders.classes[k::COLLISION_CLASS] = [] {
        return Registry::makeEntry(std::make_shared<match::CollisionHandlerClass>());
    };
    // The connection manager is registered after the fighters: looked up at every use.
    auto network =
        matchNetworkOf([&app] { return app.config().classes.get<net::PomeloNetworker>(k::POMELO_NETWORKER); });

    // network is captured by copy because the local ends with bindMatchClasses, while the loader
    // may run later.
    loaders.classes[k::PLAYER_CLASS] = [&app, network] {
        auto& libs = app.config().libs;
        match::PlayerClassServices s;
        s.runtime = &app.runtime();
        s.store = &app.state();
        s.textures = libs.get<frame::textureManager>(k::TEXTURE_MANAGER).get();
        s.skeletons = libs.get<frame::SkeletonAnimation>(k::SKELETON_ANIMATION).get();
        s.bars = libs.get<frame::progress_bar>(k::PROGRESS_BAR).get();
        s.audio = libs.get<frame::AudioManager>(k::AUDIO_MANAGER).get();
        // Variable time step, 16 position iterations, default gravity; scaled so that the fastest
        // bullet the game expects is not slowed by the engine's per-step cap.
        s.world = std::make_shared<engine::physics::World>(
            app.runtime().dispatcher(),
            engine::physics::WorldOptions::forSpeed(app.settings().getDouble("match.maxBulletSpeed")));
        // Set up and attached before std::move(s) below hands the world to the player state, which
        // shares its ownership from then on.
        s.world->setPositionIterations(kPositionIterations);
        s.world->attach(app.runtime());
        s.network = network;
        s.scenes = app.scenePort();
        // Milliseconds as doubles: the defaults give 5000.0 of silence and 30000.0 for the
        // reconnect.
        s.silenceMs = static_cast<double>(app.settings().getInt("match.silenceReconnectMs"));
        s.reconnectGiveUpMs = static_cast<double>(app.settings().getInt("match.reconnectGiveUpMs"));
        auto state = std::make_shared<match::PlayerClassState>(std::move(s));
        return Registry::makeEntry(std::make_shared<match::PlayerClass>(std::move(state)));
    };
    loaders.classes[k::NETWORK_CLASS] = [&app, network] {
        auto players = app.config().classes.get<match::PlayerClass>(k::PLAYER_CLASS);
        // players is dereferenced below, so a missing entry stops the load here with a message
        // instead.
        if (!players) throw std::runtime_error("the fighter class is not loaded");
        match::NetworkFunctionServices s;
        s.runtime = &app.runtime();
        s.store = &app.state();
        s.preferences = &app.preferences();
        s.network = network;
        s.scenes = app.scenePort();
        // Each button only closes the alert.
        s.alert = [&app](const std::string& title, const std::string& text, const std::vector<std::string>& buttons) {
            app.alerts().show({title, text, buttons}, [](int) {});
        };
        auto state = std::make_shared<match::NetworkFunctionState>(std::move(s), *players);
        return Registry::makeEntry(std::make_shared<match::NetworkFunctionClass>(std::move(state)));
    };
}

}  // namespace app
