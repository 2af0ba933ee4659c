#include "mainmenu_wiring.h"

#include "application.h"
#include "engine/core/log.h"
#include "frame/audio_manager.h"
#include "frame/firebase.h"
#include "frame/module_keys.h"
#include "frame/progress_bar.h"
#include "frame/skeleton_animation.h"
#include "frame/system_event_handler.h"
#include "frame/texture_manager.h"
#include "lobby_wiring.h"
#include "net/pomelo_networker.h"
#include "screens/mainmenu_scene.h"
#include "signin_wiring.h"
#include "startup_links.h"

namespace app {

namespace {

namespace k = frame::keys;

// The social network's dialogs are a phone service; here they are a log line a person can read.
void showDialogStandIn(const std::string& action, const nlohmann::json& options) {
    engine::log::info("social dialog", action + " " + options.dump());
}

}  // namespace

void registerMainMenu(Application& app) {
    app.scenes().registerScene(k::MAINMENU_SCENE, [&app] {
        auto& config = app.config();
        auto networker = config.classes.get<net::PomeloNetworker>(k::POMELO_NETWORKER);
        std::weak_ptr<net::PomeloNetworker> cm = networker;
        auto events = config.classes.get<frame::SystemEventHandler>(k::SYSTEM_EVENT_HANDLER);
        std::weak_ptr<frame::SystemEventHandler> handler = events;
        auto analytics = config.classes.get<frame::Firebase>(k::FIREBASE_ANALYTICS);
        std::weak_ptr<frame::Firebase> firebase = analytics;

        screens::MainmenuSceneServices s;
        s.ui.runtime = &app.runtime();
        s.ui.stage = &app.stage();
        s.ui.input = &app.input();
        s.ui.textures = config.libs.get<frame::textureManager>(k::TEXTURE_MANAGER).get();
        s.ui.progressBars = config.libs.get<frame::progress_bar>(k::PROGRESS_BAR).get();
        s.ui.skeletons = config.libs.get<frame::SkeletonAnimation>(k::SKELETON_ANIMATION).get();
        s.ui.store = &app.state();
        s.audio = config.libs.get<frame::AudioManager>(k::AUDIO_MANAGER).get();
        s.preferences = &app.preferences();
        s.values = &app.values();
        s.isIOS = [&app] { return app.config().isIOS(); };
        s.canReload = [handler](bool on) {
            if (auto h = handler.lock()) h->canReload(on);
        };
        s.holdReload = [handler]() -> frame::ReloadHold {
            auto h = handler.lock();
            return h ? h->holdReload() : nullptr;
        };
        s.network.isConnected = [cm] {
            auto c = cm.lock();
            return c && c->isConnected();
        };
        s.network.showDisconnection = [cm] {
            if (auto c = cm.lock()) c->showDisconnection();
        };
        s.network.showMaintenance = [cm] {
            if (auto c = cm.lock()) c->showMaintenance();
        };
        s.network.showRateUs = [cm] {
            if (auto c = cm.lock()) c->showRateUs();
        };
        s.network.showFLike = [cm] {
            if (auto c = cm.lock()) c->showFLike();
        };
        s.network.purchaseChar = [cm](const std::string& code, screens::MainMenuNetwork::Reply reply) {
            if (auto c = cm.lock()) c->purchaseChar(code, std::move(reply));
        };
        s.network.boost = [cm](screens::MainMenuNetwork::Reply reply) {
            if (auto c = cm.lock()) c->boost(std::move(reply));
        };
        s.boostReplyTimeoutMs = static_cast<double>(app.settings().getInt("mainmenu.boostReplyTimeoutMs"));
        s.purchaseReplyTimeoutMs = static_cast<double>(app.settings().getInt("mainmenu.purchaseReplyTimeoutMs"));
        s.fetchFile = fileStoreFetch(&app.netLoop(), networker);
        s.startLobby = lobbyStart(app);
        s.logFacebookInvite = [firebase] {
            if (auto f = firebase.lock()) f->logFacebookInvite();
        };
        s.showDialog = showDialogStandIn;
        s.iosStoreUrl = app.settings().getString("links.store_ios");
        s.androidStoreUrl = app.settings().getString("links.store_android");
        s.login = loginPagesServices(app);
        return std::make_unique<screens::MainmenuScene>(std::move(s));
    });
}

}  // namespace app
