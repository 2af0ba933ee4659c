#include "application.h"

#include <iomanip>
#include <sstream>

#include "engine/core/log.h"
#include "engine/display/image.h"
#include "engine/display/text.h"
#include "engine/storage/atomic_file.h"
#include "engine/tilemap/tilemap.h"
#include "engine/widget/alert_dialog.h"
#include "frame/audio_manager.h"
#include "frame/firebase.h"
#include "frame/module_keys.h"
#include "frame/progress_bar.h"
#include "frame/skeleton_animation.h"
#include "frame/system_event_handler.h"
#include "frame/texture_manager.h"
#include "game_scene_wiring.h"
#include "gameover_wiring.h"
#include "levelup_wiring.h"
#include "lobby_wiring.h"
#include "mainmenu_wiring.h"
#include "match/encode_decode.h"
#include "match_wiring.h"
#include "net/pomelo_client_class.h"
#include "net/pomelo_networker.h"
#include "screens/loading_scene.h"
#include "screens/popup.h"
#include "settings_table.h"
#include "signin_wiring.h"
#include "startup_links.h"

namespace app {

// The tile-map engine as the library registry holds it: the map loader.
struct TileMapLibrary {
    std::unique_ptr<engine::tilemap::TileMap> load(const std::string& path,
                                                   const engine::tilemap::LoadOptions& o = {}) const {
        return engine::tilemap::TileMap::load(path, o);
    }
};

// The server-link class: the connection manager makes its links through it.
struct ServerLinkClass {
    // make() dereferences this pointer, so it has to be set before the first link is made.
    net::ServerLinkServices* services = nullptr;
    std::unique_ptr<net::pomelo_client_class> make(net::ListenerMap params) const {
        return std::make_unique<net::pomelo_client_class>(*services, std::move(params));
    }
};

namespace {

// Takes and returns the settings by value so that it can run inside the constructor's initialiser
// list; settings_ is then already declared when config_ and the constructor body read from it. The
// keys have to be declared before warnUnknownKeys(), which otherwise has nothing to tell known
// keys from unknown ones by.
engine::Settings declared(engine::Settings s) {
    s.declare(gameSettings());
    s.warnUnknownKeys();
    return s;
}

}  // namespace

Application::Application(engine::Clock& clock, engine::Settings settings, Options options, frame::Logger::Sink console)
    : runtime_(clock),
      settings_(declared(std::move(settings))),
      options_(std::move(options)),
      logger_(console ? frame::Logger(std::move(console)) : frame::Logger()),
      firebase_("firebase", options_.dataDir / "analytics.jsonl"),
      flurry_("flurry", options_.dataDir / "analytics.jsonl"),
      config_(logger_, settings_.getString("platform.name")) {
    engine::log::setRepeatSummaryMs(settings_.getInt("log.repeatSummaryMs"));
    if (settings_.has("random.seed"))
        runtime_.random().pin(static_cast<std::uint64_t>(settings_.getInt("random.seed")));
    startDisplay();
    audio_ = engine::audio::openAudio({.headless = options_.headless});
    audioPump_ = std::make_unique<engine::audio::AudioPump>(runtime_, *audio_);
    preferences_ = std::make_shared<engine::storage::Preference>(options_.dataDir);
    appPreferences_ = std::make_unique<engine::storage::AppPreferences>(options_.dataDir);
    // A screenshot a kill cut short left only its temporary; it goes, as the preference files' do.
    engine::storage::removeStaleTemporaries(options_.dataDir / "screenshots");
    netLoop_ = std::make_unique<engine::net::NetLoop>(runtime_.dispatcher(), engine::net::netOptionsFrom(settings_));
    netLoop_->attach(runtime_);
    tcpProbe_ = std::make_unique<engine::net::TcpProbe>(*netLoop_);
    outside_ = std::make_unique<engine::native::OutsideServices>(
        options_.dataDir,
        settings_.has("native.launch_browser") ? settings_.getBool("native.launch_browser") : !options_.headless,
        [this](int code) { runtime_.quit(code); });
    shareSheet_ = std::make_unique<engine::native::ShareSheet>(options_.dataDir, &runtime_.appEvents());
    state_ = std::make_unique<frame::SetGetState>(runtime_.timers(), *preferences_);
    pomeloConfig_ = std::make_unique<pomelo::PomeloConfig>(runtime_, bus_, callbacks_, logger_);
    bindModules();
}

// The resets run in the destructor's body, while all other members are still alive, and follow the
// reverse of the declaration order. setup_ and popup_ are still null if start-up never got as far
// as customMain; resetting a null pointer does nothing.
Application::~Application() {
    // Screens and the pop-up go before the instances and services they use.
    setup_.reset();
    // The alert presenter and the scene port both go through scenes_, so neither may be used after
    // this.
    scenes_.reset();
    popup_.reset();
}

// Until customMain has run, no scene is registered from here and popup() returns null.
void Application::start() { config_.init(); }

// Creates the display side in the order its parts need each other: the renderer draws the stage,
// the input reads from the stage and the renderer, and the desktop services and scene manager take
// the input.
void Application::startDisplay() {
    // Set through a free function rather than on an object, so it goes first, before the renderer
    // or a scene can look for a resource.
    engine::display::setResourceRoot(options_.assetDir);
    auto rendererOptions = engine::display::rendererOptionsFrom(settings_, options_.headless);
    rendererOptions.title = kWindowTitle;
    // The result may be null. The application then runs without drawing: nothing is attached,
    // screenshots are skipped, and other users of renderer() have to test it too.
    renderer_ = engine::display::Renderer::create(stage_, rendererOptions);
    if (renderer_) renderer_->attach(runtime_);
    input_ = std::make_unique<engine::input::Input>(runtime_, stage_);
    if (renderer_) input_->attach(renderer_.get());
    desktop_ = std::make_unique<DesktopServices>(runtime_, *input_, settings_);
    scenes_ = std::make_unique<engine::scene::SceneManager>(runtime_, stage_, input_.get());
    // The overlay is looked up when an alert is shown, not now, so the dialog goes to the scene
    // manager's current one. The answer callback is moved into the dialog, which then owns it.
    alerts_.setPresenter([this](const engine::native::Alert& a, engine::native::Alerts::Answer answer) {
        engine::widget::showAlertDialog(*scenes_->overlay(), stage_,
                                        {a.title, a.text, a.buttons, "data/fonts/Bronic", std::move(answer)});
    });
    // The setting is read once, here; changing it later neither adds nor removes the hook.
    if (settings_.getBool("screenshots.on_scene_change")) {
        runtime_.addHook(engine::Phase::Render, [this](const engine::FrameEvent&) { screenshotOnSceneChange(); });
    }
}

// Runs in each frame's render phase and returns early unless a settled scene has a name different
// from the last one pictured. Going from A to B and back to A gives 001-A.png, 002-B.png and
// 003-A.png, while reloading A directly gives no second picture unless another name was seen
// between.
void Application::screenshotOnSceneChange() {
    if (!renderer_ || scenes_->isChanging()) return;
    const std::string scene = scenes_->currentName();
    if (scene.empty() || scene == lastScreenshotScene_) return;
    // Recorded before the capture, so a failed capture is not tried again on every following
    // frame. Its number is used up all the same.
    lastScreenshotScene_ = scene;
    std::ostringstream name;
    // setw applies only to the next value written, the counter: 7 gives 007, and 1000 is written
    // in full with four digits.
    name << std::setw(3) << std::setfill('0') << ++screenshots_ << "-" << scene << ".png";
    auto dir = options_.dataDir / "screenshots";
    std::error_code ec;
    // The error_code overload reports failure without throwing, and the code is not examined; a
    // log line appears only when the capture itself reports success.
    std::filesystem::create_directories(dir, ec);
    if (renderer_->captureToPng(*stage_.root(), dir / name.str()))
        engine::log::info("screenshots", (dir / name.str()).string());
}

// Stores one factory per registry key for config_ to call later. Anything a factory takes from the
// registry must belong to a key loaded earlier, whereas lambdas inside the services it builds may
// look up later keys, because they run on use.
void Application::bindModules() {
    using frame::Registry;
    namespace k = frame::keys;
    // A reference is essential here: filling a copy would leave config_ without loaders.
    auto& loaders = config_.loaders();
    // Libraries: none of them looks at another's entry while loading.
    loaders.libs[k::AUDIO_MANAGER] = [this] {
        return Registry::makeEntry(std::make_shared<frame::AudioManager>(runtime_, *audio_, options_.assetDir));
    };
    loaders.libs[k::TEXTURE_MANAGER] = [] { return Registry::makeEntry(std::make_shared<frame::textureManager>()); };
    loaders.libs[k::PROGRESS_BAR] = [this] {
        // The content size is read when the loader runs, not when it is bound.
        return Registry::makeEntry(std::make_shared<frame::progress_bar>(runtime_.transitions(), stage_.contentWidth(),
                                                                         stage_.contentHeight()));
    };
    loaders.libs[k::SKELETON_ANIMATION] = [this] {
        return Registry::makeEntry(
            std::make_shared<frame::SkeletonAnimation>(options_.assetDir, &runtime_.dispatcher()));
    };
    loaders.libs[k::TILE_MAP] = [] { return Registry::makeEntry(std::make_shared<TileMapLibrary>()); };
    loaders.libs[k::PREFERENCE] = [this] { return Registry::makeEntry(preferences_); };

    // Classes, in their fixed order; each may take only the entries loaded before it.
    loaders.classes[k::SETGET_CLASS] = [this] {
        return Registry::makeEntry(std::make_shared<frame::SetGetClass>(*state_));
    };
    loaders.classes[k::ENCODE_DECODE] = [this] {
        // Gets its own SetGetClass made from the same state_, so it does not depend on the
        // SETGET_CLASS entry.
        return Registry::makeEntry(std::make_shared<match::EncodeDecode>(frame::SetGetClass(*state_)));
    };
    bindMatchClasses(*this);
    loaders.classes[k::POMELO_CLIENT_CLASS] = [] { return Registry::makeEntry(std::make_shared<ServerLinkClass>()); };
    loaders.classes[k::POMELO_CALLBACK_HELPER] = [] {
        return Registry::makeEntry(std::make_shared<net::PhotonCallbackHelper>());
    };
    // Collects what the connection manager needs. The plain pointers refer to members the
    // constructor has already created; what does not exist yet is passed as a lambda.
    loaders.classes[k::POMELO_NETWORKER] = [this] {
        net::NetworkerServices s;
        s.link.pomeloConfig = pomeloConfig_.get();
        s.link.netLoop = netLoop_.get();
        s.link.appPreferences = appPreferences_.get();
        s.link.store = state_.get();
        s.link.values = &values_;
        s.link.scenes = scenePort();
        s.link.endpoint.host = settings_.getString("server.host");
        s.link.endpoint.port = static_cast<int>(settings_.getInt("server.port"));
        s.link.endpoint.secure = settings_.getBool("server.secure");
        s.link.endpoint.caFile = settings_.getString("net.tls.caFile");
        s.runtime = &runtime_;
        s.tcpProbe = tcpProbe_.get();
        s.fileStore = engine::net::FileStoreConfig::fromSettings(settings_);
        // popup_ is still null when this loader runs, as registerScenes() creates it later. A
        // pointer taken now would stay null, so it is asked for on each use, and callers have to
        // expect null.
        s.popup = [this]() -> frame::PopupPort* { return popup_.get(); };
        // FIREBASE_ANALYTICS is bound after this class, hence the lookup on use. The raw pointer
        // is only good while the registry holds the entry, so it should not be kept.
        s.analytics = [this] { return config_.classes.get<frame::Firebase>(k::FIREBASE_ANALYTICS).get(); };
        s.outside = outside_.get();
        s.isIOS = [this] { return config_.isIOS(); };
        s.lostNoticeMs = static_cast<double>(settings_.getInt("server.reconnectNoticeMs"));
        s.iosStoreUrl = settings_.getString("links.store_ios");
        s.androidStoreUrl = settings_.getString("links.store_android");
        auto networker = std::make_shared<net::PomeloNetworker>(std::move(s));
        // Registered under both the concrete type and the ConnectionNotices interface. The system
        // event handler asks for the interface and the scenes for the concrete type, so dropping
        // either would break one of those lookups.
        return Registry::makeEntry<net::PomeloNetworker, frame::ConnectionNotices>(networker);
    };
    bindSignInClasses(*this);
    // The scene name and the connection notices are looked up on each use, so the handler keeps no
    // reference of its own to the connection manager.
    loaders.classes[k::SYSTEM_EVENT_HANDLER] = [this] {
        auto h = std::make_shared<frame::SystemEventHandler>(
            runtime_.appEvents(), [this] { return scenes_->currentName(); },
            [this] { return config_.classes.get<frame::ConnectionNotices>(k::POMELO_NETWORKER); }, &logger_,
            &runtime_.clock());
        return Registry::makeEntry(h);
    };
    loaders.classes[k::FIREBASE_ANALYTICS] = [this] {
        auto fb = std::make_shared<frame::Firebase>(&firebase_, &flurry_, settings_.getString("analytics.flurry_key"),
                                                    &logger_, &runtime_.clock());
        return Registry::makeEntry(fb);
    };
    bindLobby(*this);
    // Scenes and the pop-up are registered before the set-up runs, so that a scene change made by
    // run() finds its target.
    loaders.customMain = [this] {
        registerScenes();
        setup_ = std::make_unique<frame::ApplicationSetup>(runtime_, config_, values_, systemPort(), scenePort());
        setup_->run();
    };
}

// Needs the texture library loaded, and reads the platform from config_, so it belongs in
// customMain and not in the constructor.
void Application::registerScenes() {
    auto textures = config_.libs.get<frame::textureManager>(frame::keys::TEXTURE_MANAGER);
    screens::PopupServices p;
    p.runtime = &runtime_;
    p.input = input_.get();
    p.stage = &stage_;
    p.layer = [this] { return scenes_->overlay(); };
    // A plain pointer: the registry in config_ keeps the texture manager alive, and popup_ is
    // declared after config_ and so is destroyed before it.
    p.textures = textures.get();
    p.preferences = preferences_.get();
    p.isIOS = [this] { return config_.isIOS(); };
    // With no event handler registered this gives a null hold, so the caller must cope with
    // holding nothing.
    p.holdReload = [this]() -> frame::ReloadHold {
        auto h = config_.classes.get<frame::SystemEventHandler>(frame::keys::SYSTEM_EVENT_HANDLER);
        return h ? h->holdReload() : nullptr;
    };
    p.openUrl = [this](const std::string& url) { outside_->openUrl(url); };
    p.exitApp = [this] { outside_->exitApp(0); };
    p.socialPageUrl = settings_.getString("links.social_page");
    // Chosen once, at registration, while isIOS is evaluated on each call.
    p.storeUrl = config_.isIOS() ? settings_.getString("links.store_ios") : settings_.getString("links.store_android");
    popup_ = std::make_unique<screens::Popup>(std::move(p));

    // The lambda builds a new scene each time it is called and looks up the connection manager
    // then. Capturing the shared texture pointer keeps the manager alive for as long as the
    // factory is registered.
    scenes_->registerScene(frame::keys::LOADING_SCENE, [this, textures] {
        auto networker = config_.classes.get<net::PomeloNetworker>(frame::keys::POMELO_NETWORKER);
        screens::LoadingSceneServices s;
        s.runtime = &runtime_;
        s.stage = &stage_;
        s.textures = textures.get();
        s.store = state_.get();
        s.preferences = preferences_.get();
        s.isIOS = [this] { return config_.isIOS(); };
        // Copied when the scene is made, so a later change to the value does not reach a scene
        // that already exists.
        s.versionCode = values_.APP_VERSION_CODE;
        s.fetchFile = fileStoreFetch(netLoop_.get(), networker);
        s.network = startupNetworkOf(networker);
        return std::make_unique<screens::LoadingScene>(std::move(s));
    });
    registerMainMenu(*this);
    registerGameScene(*this);
    registerGameover(*this);
    registerLevelUp(*this);
}

// The two no-op lambdas are needed because calling an empty std::function throws; fill() supplies
// the connection status and the texture filter.
frame::SystemPort Application::systemPort() {
    frame::SystemPort port;
    // A desktop window has no idle timer or status bar to change.
    port.setIdleTimer = [](bool) {};
    port.hideStatusBar = [] {};
    desktop_->fill(port);
    return port;
}

// Each call makes a fresh port whose lambdas hold only this object's address, so a port may be
// copied freely but not used once the application is gone.
frame::ScenePort Application::scenePort() {
    frame::ScenePort port;
    port.currentSceneName = [this] { return scenes_->currentName(); };
    port.gotoScene = [this](const std::string& name, const std::string& effect, const nlohmann::json& params) {
        engine::scene::SceneOptions o;
        o.effect = effect;
        // A null json becomes an empty object, because value() on a null json throws. A scene can
        // thus read parameters with defaults even when the caller passed none.
        o.params = params.is_null() ? nlohmann::json::object() : params;
        scenes_->gotoScene(name, o);
    };
    return port;
}

}  // namespace app
