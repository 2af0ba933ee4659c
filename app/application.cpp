#include "application.h"

#include <iomanip>
#include <sstream>

#include "engine/core/log.h"
#include "engine/display/image.h"
#include "engine/display/text.h"
#include "frame/firebase.h"
#include "frame/module_keys.h"
#include "frame/system_event_handler.h"

namespace app {
namespace {

// A module whose class is not built yet: its key is filled so the start-up order holds, and users
// find no interface on it and treat it as empty.
struct PendingModule {
    std::string key;
    std::string path;
};

frame::ModuleLoader pending(const std::string& key, const std::string& path) {
    return [key, path] { return frame::Registry::makeEntry(std::make_shared<PendingModule>(PendingModule{key, path})); };
}

}  // namespace

Application::Application(engine::Clock& clock, engine::Settings settings, Options options, frame::Logger::Sink console)
    : runtime_(clock),
      settings_(std::move(settings)),
      options_(std::move(options)),
      logger_(console ? frame::Logger(std::move(console)) : frame::Logger()),
      config_(logger_, settings_.getString("platform.name", "linux")),
      firebase_("firebase", options_.dataDir / "analytics.jsonl"),
      flurry_("flurry", options_.dataDir / "analytics.jsonl") {
    if (settings_.has("random.seed")) runtime_.random().seed(static_cast<std::uint64_t>(settings_.getInt("random.seed", 0)));
    startDisplay();
    bindModules();
}

Application::~Application() {
    // Scenes go before the display they draw into.
    scenes_.reset();
    input_.reset();
    renderer_.reset();
}

void Application::startDisplay() {
    engine::display::setResourceRoot(options_.assetDir);
    auto rendererOptions = engine::display::rendererOptionsFrom(settings_, options_.headless);
    rendererOptions.title = "Vexil Krandors";
    renderer_ = engine::display::Renderer::create(stage_, rendererOptions);
    if (renderer_) renderer_->attach(runtime_);
    input_ = std::make_unique<engine::input::Input>(runtime_, stage_);
    if (renderer_) input_->attach(renderer_.get());
    scenes_ = std::make_unique<engine::scene::SceneManager>(runtime_, stage_, input_.get());
    if (settings_.getBool("screenshots.on_scene_change", false)) {
        runtime_.addHook(engine::Phase::Render, [this](const engine::FrameEvent&) { screenshotOnSceneChange(); });
    }
}

void Application::screenshotOnSceneChange() {
    if (!renderer_ || scenes_->isChanging()) return;
    const std::string scene = scenes_->currentName();
    if (scene.empty() || scene == lastScreenshotScene_) return;
    lastScreenshotScene_ = scene;
    std::ostringstream name;
    name << std::setw(3) << std::setfill('0') << ++screenshots_ << "-" << scene << ".png";
    auto dir = options_.dataDir / "screenshots";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (renderer_->captureToPng(*stage_.root(), dir / name.str()))
        engine::log::info("screenshots", (dir / name.str()).string());
}

void Application::start() { config_.init(); }

void Application::bindModules() {
    auto& loaders = config_.loaders();
    for (auto& lib : frame::libNames()) loaders.libs[lib.key] = pending(lib.key, lib.file);
    for (auto& spec : frame::classList()) loaders.classes[spec.key] = pending(spec.key, spec.path);

    loaders.classes[frame::keys::SYSTEM_EVENT_HANDLER] = [this] {
        auto h = std::make_shared<frame::SystemEventHandler>(
            runtime_.appEvents(), [this] { return scenes_->currentName(); },
            [this] { return config_.classes.get<frame::ConnectionNotices>(frame::keys::POMELO_NETWORKER); }, &logger_,
            &runtime_.clock());
        return frame::Registry::makeEntry(h);
    };
    loaders.classes[frame::keys::FIREBASE_ANALYTICS] = [this] {
        auto fb = std::make_shared<frame::Firebase>(&firebase_, &flurry_, settings_.getString("analytics.flurry_key", ""),
                                                    &logger_, &runtime_.clock());
        return frame::Registry::makeEntry(fb);
    };
    loaders.customMain = [this] {
        setup_ = std::make_unique<frame::ApplicationSetup>(runtime_, config_, values_, systemPort(), scenePort());
        setup_->run();
    };
}

frame::SystemPort Application::systemPort() {
    frame::SystemPort port;
    // A desktop window has no idle timer or status bar to change.
    port.setIdleTimer = [](bool) {};
    port.hideStatusBar = [] {};
    port.setDefaultTextureFilter = [](const std::string& min, const std::string&) {
        engine::display::setDefaultFilter(min == "linear" ? engine::display::Filter::Linear
                                                          : engine::display::Filter::Nearest);
    };
    port.isOnline = [] { return true; };
    return port;
}

frame::ScenePort Application::scenePort() {
    frame::ScenePort port;
    port.currentSceneName = [this] { return scenes_->currentName(); };
    port.gotoScene = [this](const std::string& name, const std::string& effect, const nlohmann::json& params) {
        engine::scene::SceneOptions o;
        o.effect = effect;
        o.params = params.is_null() ? nlohmann::json::object() : params;
        scenes_->gotoScene(name, o);
    };
    return port;
}

}  // namespace app
