#pragma once
// The start-up screen on a manual clock with a scripted connection manager and file store, the
// real scene manager, textures and state store, and a stand-in main menu that records what it got.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "engine/input/input.h"
#include "engine/scene/scene_manager.h"
#include "engine/storage/preferences.h"
#include "frame/module_keys.h"
#include "frame/set_get_class.h"
#include "frame/texture_manager.h"
#include "screens/loading_scene.h"

namespace startup_test {

namespace d = engine::display;

// The connection manager as the screen sees it: every call is recorded, answers come from the test.
struct FakeNetwork {
    // One installation of the default callbacks. Each call adds an entry instead of replacing the
    // last, so a test can count reconnects and still call the callbacks of an earlier connection.
    struct Map {
        bool connectNow = false;
        screens::StartupNetwork::OnJoin onJoin;
        std::function<void()> onErrOrDisc;
        screens::StartupNetwork::OnStatus onStatus;
    };
    struct Notice {
        std::string kind;
        double atMs;
    };
    std::vector<std::function<void(bool)>> probes;  // in the order asked
    std::vector<Map> maps;
    int disconnects = 0;
    std::vector<Notice> notices;
    // Must be set before a notice is shown, since calling an empty std::function throws. The
    // fixture's constructor points it at the manual clock, which makes the times in notices exact.
    std::function<double()> now;

    // The lambdas capture this object, so it must stay at the same address for as long as the
    // returned functions can be called.
    screens::StartupNetwork bind() {
        screens::StartupNetwork n;
        n.probe = [this](std::function<void(bool)> done) { probes.push_back(std::move(done)); };
        n.defaultCallbacks = [this](bool connectNow, screens::StartupNetwork::OnJoin j, std::function<void()> e,
                                    screens::StartupNetwork::OnStatus s) {
            maps.push_back({connectNow, std::move(j), std::move(e), std::move(s)});
        };
        n.disconnect = [this] { ++disconnects; };
        n.showMaintenance = [this] { notices.push_back({"maintenance", now()}); };
        n.showAppUpdateAvailable = [this] { notices.push_back({"update", now()}); };
        return n;
    }
    // Answers the latest probe.
    void answerProbe(bool reachable) {
        ASSERT_FALSE(probes.empty());
        // The copy keeps the callback alive if it asks for another probe and the vector
        // reallocates. The answered probe is not removed, so answering again without a new request
        // calls the same callback a second time.
        auto done = probes.back();
        done(reachable);
    }
    // Needs at least one installed map. The reference may dangle once another map is pushed, so it
    // should be read again after a reconnect.
    const Map& lastMap() const { return maps.back(); }
};

// A stand-in for a screen that is not built here: records its visits and parameters.
struct StandIn : engine::scene::Scene {
    explicit StandIn(std::vector<nlohmann::json>* visits) : visits_(visits) {}
    void show(engine::scene::ScenePhase phase, const engine::scene::Params& params) override {
        // Parameters are stored once per visit, at the Did phase, so the length of the list is the
        // number of visits.
        if (phase == engine::scene::ScenePhase::Did) visits_->push_back(params);
    }
    std::vector<nlohmann::json>* visits_;
};

struct StartupFixture {
    struct FileRequest {
        std::string path;
        std::function<void(const engine::net::HttpResponse&)> done;
    };

    // The area can be chosen because the stage is built from it in the initializer list, which
    // lets a test lay out the screen in another shape.
    explicit StartupFixture(d::ContentArea area = d::makeContentArea(960, 540))
        : dir(std::filesystem::temp_directory_path() /
              ("kr_startup_" + std::to_string(::getpid()) + "_" + std::to_string(++serial()))),
          stage(area) {
        std::filesystem::create_directories(dir);
        // Preferences come first because the state store is constructed with a reference to them.
        prefs = std::make_unique<engine::storage::Preference>(dir);
        state = std::make_unique<frame::SetGetState>(rt.timers(), *prefs);
        network.now = [this] { return clock.engineMs(); };
        scenes.registerScene(frame::keys::LOADING_SCENE, [this] {
            screens::LoadingSceneServices s;
            s.runtime = &rt;
            s.stage = &stage;
            s.textures = &textures;
            s.store = state.get();
            s.preferences = prefs.get();
            s.isIOS = [this] { return ios; };
            // Equal to the build in fileSaysConnect(), so that reply describes the version already
            // running. A test of the update notice needs a status file with a different build.
            s.versionCode = 1010;
            s.fetchFile = [this](const std::string& path, std::function<void(const engine::net::HttpResponse&)> done) {
                files.push_back({path, std::move(done)});
            };
            s.network = network.bind();
            return std::make_unique<screens::LoadingScene>(std::move(s));
        });
        scenes.registerScene(frame::keys::MAINMENU_SCENE, [this] { return std::make_unique<StandIn>(&menuVisits); });
        scenes.registerScene("other", [this] { return std::make_unique<StandIn>(&otherVisits); });
    }
    ~StartupFixture() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    static int& serial() {
        static int n = 0;
        return n;
    }

    void open(const nlohmann::json& params = nlohmann::json::object()) {
        scenes.gotoScene(frame::keys::LOADING_SCENE, {.effect = "", .params = params});
    }
    // Null when the loading scene does not exist, because dynamic_cast of a null pointer gives
    // null.
    screens::LoadingScene* scene() const {
        return dynamic_cast<screens::LoadingScene*>(scenes.find(frame::keys::LOADING_SCENE));
    }
    std::shared_ptr<d::Object> find(const std::string& name) const { return stage.root()->findByName(name); }
    std::string status() const {
        auto t = std::dynamic_pointer_cast<d::Text>(find("loading.status"));
        // A removed text can still be held by a pointer, so it is reported like a missing one.
        return t && !t->isRemoved() ? t->text() : "<none>";
    }
    void answerFile(long status, const std::string& body, bool transportError = false) {
        ASSERT_FALSE(files.empty());
        engine::net::HttpResponse r;
        r.isError = transportError;
        // With a transport error the given status is replaced by 0, as no HTTP answer arrived.
        r.status = transportError ? 0 : status;
        r.body = body;
        auto done = files.back().done;
        done(r);
    }
    // Status file "connect": not under maintenance, same build.
    void fileSaysConnect() { answerFile(200, R"({"test":false,"build":1010})"); }
    // Through the status file and a successful probe to the installed default map.
    void connectThrough() {
        // The file answer has to come first, because it is what makes the scene ask for a probe.
        // If no probe was asked, answerProbe() records a failure and returns.
        fileSaysConnect();
        network.answerProbe(true);
    }
    // Wraps the details in the ids of a successful entry, ready to be passed to a join callback.
    nlohmann::json entryReply(nlohmann::json details) const {
        return {{"uid", "u1"}, {"secid", "s1"}, {"details", std::move(details)}};
    }
    double now() const { return clock.engineMs(); }

    std::filesystem::path dir;
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    d::Stage stage;
    engine::input::Input input{rt, stage};
    engine::scene::SceneManager scenes{rt, stage, &input};
    frame::textureManager textures;
    std::unique_ptr<engine::storage::Preference> prefs;
    std::unique_ptr<frame::SetGetState> state;
    FakeNetwork network;
    std::vector<FileRequest> files;
    std::vector<nlohmann::json> menuVisits, otherVisits;
    bool ios = false;
};

}  // namespace startup_test
