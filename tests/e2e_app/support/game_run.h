#pragma once
// One run of the real client, headless on the system clock, pointed at a stand-in server. The
// start-up tests put a stand-in main menu in place of the real one, which records the parameters
// it is opened with; the main-menu tests keep the real one. The client's data directory is the
// caller's, so a later run finds the ids an earlier one stored.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "application.h"
#include "engine/core/clock.h"
#include "engine/display/text.h"
#include "frame/module_keys.h"
#include "net/pomelo_networker.h"
#include "support/stand_in_server.h"

namespace e2e_app {

struct MenuStandIn : engine::scene::Scene {
    explicit MenuStandIn(std::vector<nlohmann::json>* visits) : visits_(visits) {}
    void show(engine::scene::ScenePhase phase, const engine::scene::Params& params) override {
        if (phase == engine::scene::ScenePhase::Did) visits_->push_back(params);
    }
    void hide(engine::scene::ScenePhase phase) override {
        if (phase == engine::scene::ScenePhase::Did && manager()) manager()->removeScene(sceneName());
    }
    std::vector<nlohmann::json>* visits_;
};

struct GameRunOverrides {
    std::vector<std::pair<std::string, std::string>> settings;
    bool realMenu = false;    // the game's main menu instead of the recording stand-in
    bool matchScene = false;  // a stand-in match scene that records its parameters
};

class GameRun {
public:
    using Overrides = GameRunOverrides;

    GameRun(StandInServer& server, const std::filesystem::path& clientDir, const Overrides& overrides = {}) {
        engine::Settings s;
        s.set("server.host", "127.0.0.1");
        s.set("server.port", std::to_string(server.port("ws")));
        s.set("filestore.scheme", "http");
        s.set("filestore.host", "127.0.0.1");
        s.set("filestore.port", std::to_string(server.port("http")));
        s.set("filestore.probe_port", std::to_string(server.port("probe")));
        s.set("native.launch_browser", "false");
        for (const auto& [k, v] : overrides.settings) s.set(k, v);
        app::Options o;
        o.headless = true;
        o.dataDir = clientDir;
        o.assetDir = KR_ASSET_DIR;
        std::filesystem::create_directories(clientDir);
        app = std::make_unique<app::Application>(clock, std::move(s), o,
                                                 [this](const std::string& line) { lines.push_back(line); });
        app->start();  // registers the scenes; the stand-ins below take their place
        if (!overrides.realMenu)
            app->scenes().registerScene(frame::keys::MAINMENU_SCENE,
                                        [this] { return std::make_unique<MenuStandIn>(&menu); });
        if (overrides.matchScene)
            app->scenes().registerScene(frame::keys::GAME_SCENE,
                                        [this] { return std::make_unique<MenuStandIn>(&match); });
    }
    ~GameRun() { app.reset(); }

    double now() const { return clock.engineMs(); }

    // Frames in real time until done() holds; every status line shown is recorded on the way.
    bool runUntil(const std::function<bool()>& done, double seconds = 60) {
        const double end = now() + seconds * 1000;
        while (!done()) {
            if (now() > end) return false;
            step();
        }
        return true;
    }
    void runFor(double seconds) {
        runUntil([] { return false; }, seconds);
    }
    bool untilMenu(std::size_t visits = 1, double seconds = 60) {
        return runUntil([&] { return menu.size() >= visits; }, seconds);
    }

    std::string currentScene() const { return app->scenes().currentName(); }
    std::shared_ptr<net::PomeloNetworker> networker() const {
        return app->config().classes.get<net::PomeloNetworker>(frame::keys::POMELO_NETWORKER);
    }
    std::optional<std::string> stored(const char* key) const { return app->appPreferences().getPreference("app", key); }
    // The text of a display object found by name; empty when there is none.
    std::string textOf(const std::string& name) const {
        auto t = std::dynamic_pointer_cast<engine::display::Text>(app->stage().root()->findByName(name));
        return t && !t->isRemoved() ? t->text() : std::string();
    }
    std::string popupTitle() const { return textOf("popup.title"); }
    // Records every text the named display object shows from now on, as it changes.
    void watch(const std::string& name) { watched[name]; }
    bool saw(const std::string& name, const std::string& text) const {
        auto it = watched.find(name);
        return it != watched.end() && std::find(it->second.begin(), it->second.end(), text) != it->second.end();
    }
    bool sawStatus(const std::string& text) const {
        for (const auto& s : statuses)
            if (s == text) return true;
        return false;
    }

    engine::SystemClock clock;
    std::unique_ptr<app::Application> app;
    std::vector<nlohmann::json> menu;
    std::vector<nlohmann::json> match;  // visits of the stand-in match scene
    std::map<std::string, std::vector<std::string>> watched;
    std::vector<std::string> lines;
    std::vector<std::string> statuses;  // each status line as it changed
    struct Notice {
        std::string title;
        double atMs;  // engine ms when it came on screen
    };
    std::vector<Notice> notices;  // each pop-up title as it came on screen

private:
    std::string lastTitle_;
    void step() {
        app->runtime().stepFrame();
        const std::string s = textOf("loading.status");
        if (!s.empty() && (statuses.empty() || statuses.back() != s)) statuses.push_back(s);
        for (auto& [name, texts] : watched) {
            const std::string t = textOf(name);
            if (!t.empty() && (texts.empty() || texts.back() != t)) texts.push_back(t);
        }
        const std::string title = popupTitle();
        if (title != lastTitle_) {
            if (!title.empty()) notices.push_back({title, now()});
            lastTitle_ = title;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
};

}  // namespace e2e_app
