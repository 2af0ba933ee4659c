#include "application.h"

#include "engine/core/log.h"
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
    bindModules();
}

Application::~Application() = default;

void Application::start() { config_.init(); }

void Application::bindModules() {
    auto& loaders = config_.loaders();
    for (auto& lib : frame::libNames()) loaders.libs[lib.key] = pending(lib.key, lib.file);
    for (auto& spec : frame::classList()) loaders.classes[spec.key] = pending(spec.key, spec.path);

    loaders.classes[frame::keys::SYSTEM_EVENT_HANDLER] = [this] {
        auto h = std::make_shared<frame::SystemEventHandler>(
            runtime_.appEvents(), [this] { return currentScene_; },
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
    port.setIdleTimer = [](bool) {};
    port.hideStatusBar = [] {};
    port.setDefaultTextureFilter = [](const std::string&, const std::string&) {};
    port.isOnline = [] { return true; };
    return port;
}

frame::ScenePort Application::scenePort() {
    frame::ScenePort port;
    port.currentSceneName = [this] { return currentScene_; };
    port.gotoScene = [this](const std::string& name, const std::string&, const nlohmann::json&) {
        engine::log::info("scenes", "go to " + name);
        currentScene_ = name;
    };
    return port;
}

}  // namespace app
