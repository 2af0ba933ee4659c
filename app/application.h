#pragma once
// The application object: owns the runtime, the settings, the platform services and every single
// instance of the game, binds the registries' modules, and runs the start-up sequence.
//
// Members are declared so that everything that refers to a service is destroyed before it: the
// registries (and the game's instances in them) after the services, the scenes first of all.

#include <filesystem>
#include <memory>

#include "desktop_wiring.h"
#include "engine/audio/audio_service.h"
#include "engine/core/runtime.h"
#include "engine/core/settings.h"
#include "engine/display/renderer.h"
#include "engine/display/stage.h"
#include "engine/input/input.h"
#include "engine/native/alerts.h"
#include "engine/native/analytics.h"
#include "engine/native/outside.h"
#include "engine/native/share_sheet.h"
#include "engine/net/net_loop.h"
#include "engine/net/tcp_probe.h"
#include "engine/scene/scene_manager.h"
#include "engine/storage/preferences.h"
#include "frame/app_ports.h"
#include "frame/callback_handler.h"
#include "frame/custom_config.h"
#include "frame/custom_main.h"
#include "frame/event_emitter.h"
#include "frame/logger.h"
#include "frame/set_get_class.h"
#include "pomelo/pomelo_config.h"

namespace screens {
class Popup;
}

namespace app {

struct Options {
    bool headless = false;
    std::filesystem::path dataDir;
    std::filesystem::path assetDir;
};

class Application {
public:
    // The clock is the caller's, so tests can run the real start-up on a ManualClock.
    Application(engine::Clock& clock, engine::Settings settings, Options options,
                frame::Logger::Sink console = nullptr);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Runs the start-up sequence (once).
    void start();

    engine::Runtime& runtime() { return runtime_; }
    engine::Settings& settings() { return settings_; }
    frame::CustomConfig& config() { return config_; }
    frame::ProcessValues& values() { return values_; }
    frame::Logger& logger() { return logger_; }
    frame::EventEmitter& bus() { return bus_; }
    frame::CallbackHandler& callbacks() { return callbacks_; }
    const Options& options() const { return options_; }
    engine::display::Stage& stage() { return stage_; }
    engine::display::Renderer* renderer() { return renderer_.get(); }
    engine::input::Input& input() { return *input_; }
    engine::scene::SceneManager& scenes() { return *scenes_; }
    engine::net::NetLoop& netLoop() { return *netLoop_; }
    engine::storage::AppPreferences& appPreferences() { return *appPreferences_; }
    engine::storage::Preference& preferences() { return *preferences_; }
    frame::SetGetState& state() { return *state_; }
    pomelo::PomeloConfig& pomeloConfig() { return *pomeloConfig_; }
    engine::native::OutsideServices& outside() { return *outside_; }
    engine::native::Alerts& alerts() { return alerts_; }
    engine::native::ShareSheet& shareSheet() { return *shareSheet_; }
    screens::Popup* popup() { return popup_.get(); }
    // The scene manager as the game's components reach it: the current scene, a change of scene.
    frame::ScenePort scenePort();

private:
    void startDisplay();
    void bindModules();
    void registerScenes();
    void screenshotOnSceneChange();
    frame::SystemPort systemPort();

    engine::Runtime runtime_;
    engine::Settings settings_;
    Options options_;
    frame::Logger logger_;
    frame::EventDispatcher dispatcher_;
    frame::EventEmitter bus_{dispatcher_};
    frame::CallbackHandler callbacks_;
    frame::ProcessValues values_;

    // Platform services.
    engine::display::Stage stage_;
    std::unique_ptr<engine::display::Renderer> renderer_;
    std::unique_ptr<engine::input::Input> input_;
    std::unique_ptr<DesktopServices> desktop_;
    std::unique_ptr<engine::audio::AudioService> audio_;
    std::unique_ptr<engine::audio::AudioPump> audioPump_;
    std::shared_ptr<engine::storage::Preference> preferences_;
    std::unique_ptr<engine::storage::AppPreferences> appPreferences_;
    std::unique_ptr<engine::net::NetLoop> netLoop_;
    std::unique_ptr<engine::net::TcpProbe> tcpProbe_;
    std::unique_ptr<engine::native::OutsideServices> outside_;
    engine::native::Alerts alerts_;
    std::unique_ptr<engine::native::ShareSheet> shareSheet_;
    engine::native::AnalyticsService firebase_;
    engine::native::AnalyticsService flurry_;

    // Shared state and the protocol client's shared parts.
    std::unique_ptr<frame::SetGetState> state_;
    std::unique_ptr<pomelo::PomeloConfig> pomeloConfig_;

    // The registries and the game's instances in them.
    frame::CustomConfig config_;

    std::unique_ptr<screens::Popup> popup_;
    std::unique_ptr<engine::scene::SceneManager> scenes_;
    std::unique_ptr<frame::ApplicationSetup> setup_;
    std::string lastScreenshotScene_;
    int screenshots_ = 0;
};

}  // namespace app
