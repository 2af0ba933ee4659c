/*
 * Registers the loader of the lobby connector and provides the function with which screens start
 * it. The loader runs once the connection manager is in the registry and gives the connector
 * callbacks for making a pop-up, showing an alert and opening the match. Screens receive a
 * function that finds the connector on each call, so they hold no reference to it.
 */
#include "lobby_wiring.h"

#include "application.h"
#include "engine/core/log.h"
#include "frame/audio_manager.h"
#include "frame/module_keys.h"
#include "frame/texture_manager.h"
#include "net/lobby_connector.h"
#include "net/pomelo_networker.h"
#include "screens/lobby.h"

namespace app {

void bindLobby(Application& app) {
    namespace k = frame::keys;
    // Only stores the loader; the lookups inside need the libraries and the connection manager to
    // be loaded by the time it runs.
    app.config().loaders().classes[k::LOBBY_CONNECT] = [&app] {
        auto& config = app.config();
        auto textures = config.libs.get<frame::textureManager>(k::TEXTURE_MANAGER);
        std::weak_ptr<frame::AudioManager> audio = config.libs.get<frame::AudioManager>(k::AUDIO_MANAGER);
        auto playSound = [audio](std::string_view key, const frame::AudioOptions& o) {
            if (auto a = audio.lock()) a->playSound(key, o);
        };
        // The minimum player count a room waits for outlives each pop-up.
        auto module = std::make_shared<screens::LobbyModule>();

        net::LobbyConnectorServices s;
        s.runtime = &app.runtime();
        s.store = &app.state();
        s.preferences = &app.preferences();
        s.values = &app.values();
        s.network = net::lobbyNetworkOf(config.classes.get<net::PomeloNetworker>(k::POMELO_NETWORKER));
        // Each call makes a new pop-up, but all of them share one module. The captured shared
        // pointer keeps the texture manager alive for the plain pointer passed on.
        s.newLobby = [&app, textures, playSound, module]() -> std::shared_ptr<net::LobbyPopupPort> {
            screens::LobbyServices l;
            l.runtime = &app.runtime();
            l.input = &app.input();
            l.stage = &app.stage();
            l.textures = textures.get();
            l.playSound = playSound;
            l.module = module;
            return std::make_shared<screens::Lobby>(std::move(l));
        };
        s.playSound = playSound;
        // The answer is moved into the alert service, which shows the dialog through the presenter
        // set at start-up.
        s.showAlert = [&app](const net::LobbyAlert& a, std::function<void(int)> answer) {
            app.alerts().show({a.title, a.text, a.buttons}, std::move(answer));
        };
        // Passes the parameters on unchanged, with no transition effect, and returns the scene
        // manager's own result so the connector can act on it.
        s.openMatch = [&app](const nlohmann::json& params) {
            return app.scenes().gotoScene(k::GAME_SCENE, {.effect = "", .params = params});
        };
        s.platform = config.getPlatform();
        s.startTimeoutMs = static_cast<double>(app.settings().getInt("lobby.startTimeoutMs"));
        return frame::Registry::makeEntry(std::make_shared<net::LobbyConnetor>(std::move(s)));
    };
}

// Captures the application by reference, so the returned function must not be called after it is
// destroyed.
screens::LobbyStart lobbyStart(Application& app) {
    return [&app](const std::shared_ptr<engine::display::Group>& parent, const std::string& shortCode,
                  std::function<void()> onLeave, std::function<void()> onLobbyDisconnect, bool reconnectFlag) {
        auto& classes = app.config().classes;
        // The shared pointer keeps the connector alive for the whole of start(), even if the
        // registry drops its entry meanwhile.
        if (auto lobby = classes.get<net::LobbyConnetor>(frame::keys::LOBBY_CONNECT)) {
            lobby->start(parent, shortCode, std::move(onLeave), std::move(onLobbyDisconnect), reconnectFlag);
            return;
        }
        engine::log::warn("lobby", "no lobby connector to start a match with " + shortCode);
        // Without a connector the attempt ends as a disconnection: the caller is told first so it
        // can tidy up, then the notice is shown if there is a connection manager. onLeave is not
        // called on this path.
        if (onLobbyDisconnect) onLobbyDisconnect();
        if (auto cm = classes.get<net::PomeloNetworker>(frame::keys::POMELO_NETWORKER)) cm->showDisconnection();
    };
}

}  // namespace app
