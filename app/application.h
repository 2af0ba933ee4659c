#pragma once
// The application object: owns the runtime, the settings, every single instance of the game and the
// platform services, binds the registries' modules, and runs the start-up sequence.

#include <filesystem>
#include <memory>

#include "engine/core/runtime.h"
#include "engine/core/settings.h"
#include "engine/display/renderer.h"
#include "engine/display/stage.h"
#include "engine/input/input.h"
#include "engine/scene/scene_manager.h"
#include "engine/native/analytics.h"
#include "frame/app_ports.h"
#include "frame/callback_handler.h"
#include "frame/custom_config.h"
#include "frame/custom_main.h"
#include "frame/event_emitter.h"
#include "frame/logger.h"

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

private:
    void bindModules();
    void startDisplay();
    void screenshotOnSceneChange();
    frame::SystemPort systemPort();
    frame::ScenePort scenePort();

    engine::Runtime runtime_;
    engine::Settings settings_;
    Options options_;
    frame::Logger logger_;
    frame::EventDispatcher dispatcher_;
    frame::EventEmitter bus_{dispatcher_};
    frame::CallbackHandler callbacks_;
    frame::ProcessValues values_;
    frame::CustomConfig config_;
    engine::native::AnalyticsService firebase_;
    engine::native::AnalyticsService flurry_;
    std::unique_ptr<frame::ApplicationSetup> setup_;
    engine::display::Stage stage_;
    std::unique_ptr<engine::display::Renderer> renderer_;
    std::unique_ptr<engine::input::Input> input_;
    std::unique_ptr<engine::scene::SceneManager> scenes_;
    std::string lastScreenshotScene_;
    int screenshots_ = 0;
};

}  // namespace app
