/*
 * Publishes the process-wide values, applies the platform settings and then hooks the application
 * into the runtime's timer, key and error events. Those handlers look up the connection manager in
 * the class registry at the moment they need it, and do without it if it is absent. The runtime,
 * configuration and values are held by reference and must outlive this object.
 */
#include "frame/custom_main.h"

#include "frame/firebase.h"
#include "frame/module_keys.h"

namespace frame {

ApplicationSetup::ApplicationSetup(engine::Runtime& runtime, CustomConfig& config, ProcessValues& values,
                                   SystemPort system, ScenePort scenes)
    : runtime_(runtime), config_(config), values_(values), system_(std::move(system)), scenes_(std::move(scenes)) {}

// The registered callbacks capture this, so they must be gone before the object is.
ApplicationSetup::~ApplicationSetup() {
    runtime_.timers().cancel(pollTimer_);
    runtime_.keyEvents().remove(keyListener_);
    runtime_.dispatcher().removeErrorListener(errorListener_);
}

// Meant to be called once: a second call would overwrite the stored handles, and the destructor
// could no longer remove the first registrations.
void ApplicationSetup::run() {
    values_.textS = values_.textTS = values_.textR = values_.textTR = 0;
    values_.canQuit = true;
    values_.APP_VERSION_CODE = kVersionCode;
    if (system_.setIdleTimer) system_.setIdleTimer(false);
    if (system_.hideStatusBar) system_.hideStatusBar();
    if (system_.setDefaultTextureFilter) system_.setDefaultTextureFilter("nearest", "nearest");
    if (auto analytics = config_.classes.get<Firebase>(keys::FIREBASE_ANALYTICS)) analytics->init();
    pollTimer_ = runtime_.timers().performWithDelay(
        kConnectivityPollMs, [this](const engine::TimerEvent&) { connectivityTick(); }, 0);
    keyListener_ = runtime_.keyEvents().add([this](const engine::KeyEvent& e) { return onKey(e); });
    errorListener_ =
        runtime_.dispatcher().addErrorListener([this](const engine::UnhandledError& e) { return errorHandler(e); });
    // Comes last, so that the values, settings and handlers are in place when the first scene
    // opens.
    if (scenes_.gotoScene) scenes_.gotoScene(keys::LOADING_SCENE, "", nlohmann::json::object());
}

std::string ApplicationSetup::currentScene() const {
    return scenes_.currentSceneName ? scenes_.currentSceneName() : std::string();
}

bool ApplicationSetup::onKey(const engine::KeyEvent& event) {
    if (event.keyName != "back") return false;
    // In other scenes, or with canQuit off, the key is swallowed without effect.
    if (currentScene() == keys::MAINMENU_SCENE && values_.canQuit) {
        if (auto cm = config_.classes.get<ConnectionNotices>(keys::POMELO_NETWORKER)) cm->showQuit();
    }
    return true;
}

bool ApplicationSetup::errorHandler(const engine::UnhandledError& error) {
    config_.getLogger().echo("Unhandled error in", error.where, ":", error.message);
    // Reloading opens the start-up screen, so an error raised on that screen would otherwise
    // reload it over and over.
    if (currentScene() != keys::LOADING_SCENE) {
        if (auto cm = config_.classes.get<ConnectionNotices>(keys::POMELO_NETWORKER)) cm->reload();
    }
    return true;
}

void ApplicationSetup::connectivityTick() {
    // Offline with a pop-up already on screen does nothing: rebuilding the notice every tick would
    // tear the connection down again and again.
    if (!system_.isOnline || system_.isOnline()) return;
    // Looked up on every tick, so a failed class load just means no notice.
    auto cm = config_.classes.get<ConnectionNotices>(keys::POMELO_NETWORKER);
    if (cm && !cm->isShowingDisconnection()) cm->showDisconnection();
}

}  // namespace frame
