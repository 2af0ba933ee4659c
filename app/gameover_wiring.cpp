/*
 * Registers a factory that builds the game-over scene with its sharing, network and lobby
 * callbacks. Each call looks up the registries afresh and packs what it finds into the scene's
 * services. Registry objects reached from callbacks are mostly held weakly, so a callback that
 * fires after its target is gone does nothing or reports false. The share picture is captured,
 * encoded and written in a single synchronous call.
 */
#include "gameover_wiring.h"

#include "application.h"
#include "engine/core/log.h"
#include "engine/display/renderer.h"
#include "engine/storage/private_file.h"
#include "frame/audio_manager.h"
#include "frame/firebase.h"
#include "frame/module_keys.h"
#include "frame/skeleton_animation.h"
#include "frame/system_event_handler.h"
#include "frame/texture_manager.h"
#include "lobby_wiring.h"
#include "net/pomelo_networker.h"
#include "screens/gameover_scene.h"
#include "startup_links.h"

namespace app {

namespace {

namespace k = frame::keys;

// The share picture: the card as the screen shows it, in the share sheet's private directory.
void captureSharePicture(Application& app, const engine::display::Object& card,
                         std::function<void(std::optional<std::string>)> done) {
    // Renders, encodes and writes in turn, each step running only if the one before gave a result.
    // A failure at any step leaves the path empty, and only a missing renderer is logged.
    auto* renderer = app.renderer();
    std::optional<std::string> file;
    if (renderer) {
        engine::display::CaptureOptions o;
        // Capturing at the renderer's current scale gives the picture the pixel size seen in the
        // window instead of the stage's content size.
        o.scale = renderer->area().scale;
        o.clipToScreen = true;
        if (auto pixels = renderer->capture(card, o))
            if (auto png = pixels->encodePng())
                if (auto path =
                        engine::storage::writePrivateFile(app.shareSheet().pictureDir(), "shareScore.png", *png))
                    file = path->string();
    } else {
        engine::log::warn("share", "no renderer to capture the share picture with");
    }
    // Called exactly once on either path, before this function returns, so the caller must be
    // ready for its callback to run inside the capture call. An empty result means there is no
    // picture.
    if (done) done(file);
}

// Builds the sharing callbacks for one scene. The share sheet is captured by reference, as the
// application owns it and destroys its scenes first; the event handler and analytics belong to the
// registry and are held weakly.
screens::ShareServices shareServices(Application& app) {
    auto& config = app.config();
    std::weak_ptr<frame::SystemEventHandler> events =
        config.classes.get<frame::SystemEventHandler>(k::SYSTEM_EVENT_HANDLER);
    std::weak_ptr<frame::Firebase> analytics = config.classes.get<frame::Firebase>(k::FIREBASE_ANALYTICS);
    auto& sheet = app.shareSheet();

    screens::ShareServices s;
    s.logEndScreenShare = [analytics] {
        if (auto a = analytics.lock()) a->logEndScreenShare();
    };
    s.canShowPopup = [&sheet](const std::string& service) { return sheet.canShowPopup(service); };
    s.showPopup = [&sheet](const std::string& service, const std::string& message, const std::string& image,
                           const std::string& link) {
        // The extra braces wrap the single link in a list, as the sheet's request takes several.
        sheet.showPopup({service, message, image, {link}});
    };
    s.capture = [&app](const engine::display::Object& card, std::function<void(std::optional<std::string>)> done) {
        captureSharePicture(app, card, std::move(done));
    };
    s.canReload = [events](bool on) {
        if (auto h = events.lock()) h->canReload(on);
    };
    s.setResume = [events](std::function<void()> callback) {
        if (auto h = events.lock()) h->setResume(std::move(callback));
    };
    // Writes the alert to the log and shows no dialog. Title "Share", text "failed" and the
    // buttons OK and Cancel give "Share failed [OK] [Cancel]".
    s.showAlert = [](const std::string& title, const std::string& text, const std::vector<std::string>& buttons) {
        std::string labels;
        for (const auto& b : buttons) labels += " [" + b + "]";
        engine::log::warn("alert", title + " " + text + labels);
    };
    s.isIOS = [&app] { return app.config().isIOS(); };
    // Fixed when the scene is made, unlike isIOS above, which asks the configuration each time.
    s.storeUrl =
        config.isIOS() ? app.settings().getString("links.store_ios") : app.settings().getString("links.store_android");
    return s;
}

}  // namespace

void registerGameover(Application& app) {
    app.scenes().registerScene(k::GAMEOVER_SCENE, [&app] {
        auto& config = app.config();
        auto networker = config.classes.get<net::PomeloNetworker>(k::POMELO_NETWORKER);
        // The weak copy serves the callbacks below; the shared one is passed only to
        // fileStoreFetch().
        std::weak_ptr<net::PomeloNetworker> cm = networker;
        std::weak_ptr<frame::AudioManager> audio = config.libs.get<frame::AudioManager>(k::AUDIO_MANAGER);

        screens::GameoverSceneServices s;
        s.ui.runtime = &app.runtime();
        s.ui.stage = &app.stage();
        s.ui.input = &app.input();
        s.ui.textures = config.libs.get<frame::textureManager>(k::TEXTURE_MANAGER).get();
        s.ui.skeletons = config.libs.get<frame::SkeletonAnimation>(k::SKELETON_ANIMATION).get();
        s.share = shareServices(app);
        s.store = &app.state();
        s.preferences = &app.preferences();
        s.playSound = [audio](std::string_view key, const frame::AudioOptions& o) {
            if (auto a = audio.lock()) a->playSound(key, o);
        };
        s.isIOS = [&app] { return app.config().isIOS(); };
        // A connection manager that is gone counts as not connected, so the scene needs no
        // separate check for it.
        s.network.isConnected = [cm] {
            auto c = cm.lock();
            return c && c->isConnected();
        };
        s.network.setRID = [cm](const std::optional<std::string>& rid) {
            if (auto c = cm.lock()) c->setRID(rid);
        };
        s.network.showDisconnection = [cm] {
            if (auto c = cm.lock()) c->showDisconnection();
        };
        s.network.showMaintenance = [cm] {
            if (auto c = cm.lock()) c->showMaintenance();
        };
        s.fetchFile = fileStoreFetch(&app.netLoop(), networker);
        // The returned function looks up the lobby connector when called, so the scene can be
        // built without one.
        s.startLobby = lobbyStart(app);
        return std::make_unique<screens::GameoverScene>(std::move(s));
    });
}

}  // namespace app
