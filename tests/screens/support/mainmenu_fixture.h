#pragma once
// The main menu on a manual clock: the real scene manager, textures, bars, skeletons, state store,
// preferences and audio manager (over the recording audio backend), with the connection manager,
// the file store, the lobby connector, the sign-in and the phone services scripted by the test.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/simulated_audio.h"
#include "engine/core/runtime.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "engine/input/input.h"
#include "engine/input/touch_driver.h"
#include "engine/scene/scene_manager.h"
#include "engine/storage/preferences.h"
#include "frame/audio_manager.h"
#include "frame/module_keys.h"
#include "frame/progress_bar.h"
#include "frame/set_get_class.h"
#include "frame/skeleton_animation.h"
#include "frame/texture_manager.h"
#include "screens/mainmenu_scene.h"
#include "support/login_fixture.h"

namespace mainmenu_test {

namespace d = engine::display;

// A screen that is not built here: counts how often it is made and shown.
struct StandIn : engine::scene::Scene {
    struct Counts {
        int creates = 0, shows = 0;
    };
    explicit StandIn(Counts* counts) : counts_(counts) {}
    void create(const engine::scene::Params&) override { ++counts_->creates; }
    void show(engine::scene::ScenePhase phase, const engine::scene::Params&) override {
        // Only the Did phase is counted, so a visit that also reports an earlier phase still adds
        // one.
        if (phase == engine::scene::ScenePhase::Did) ++counts_->shows;
    }
    // Points at counters the fixture owns, so the numbers can still be read after the scene
    // manager has dropped the scene.
    Counts* counts_;
};

// One request to start the lobby, with its arguments in the order startLobby receives them. The
// test plays the lobby's part by calling onLeave or onLobbyDisconnect itself.
struct LobbyCall {
    std::shared_ptr<d::Group> parent;
    std::string shortCode;
    std::function<void()> onLeave, onLobbyDisconnect;
    bool reconnect = false;
};

struct MainMenuFixture {
    struct FileRequest {
        std::string path;
        std::function<void(const engine::net::HttpResponse&)> done;
    };

    MainMenuFixture()
        : dir(std::filesystem::temp_directory_path() /
              ("kr_mainmenu_" + std::to_string(::getpid()) + "_" + std::to_string(++serial()))) {
        std::filesystem::create_directories(dir);
        prefs = std::make_unique<engine::storage::Preference>(dir);
        state = std::make_unique<frame::SetGetState>(rt.timers(), *prefs);
        audio = std::make_unique<frame::AudioManager>(rt, fakeAudio, "A");
        scenes.registerScene(frame::keys::MAINMENU_SCENE, [this] {
            screens::MainmenuSceneServices s;
            s.ui.runtime = &rt;
            s.ui.stage = &stage;
            s.ui.input = &input;
            s.ui.textures = &textures;
            s.ui.progressBars = &bars;
            s.ui.skeletons = &skeletons;
            s.ui.store = state.get();
            s.audio = audio.get();
            s.preferences = prefs.get();
            s.values = &values;
            s.isIOS = [this] { return ios; };
            s.canReload = [this](bool on) { reloadSwitches.push_back(on); };
            s.holdReload = [this] {
                holds.push_back(std::make_shared<int>(0));
                return holds.back();
            };
            s.network.isConnected = [this] { return connected; };
            s.network.showDisconnection = [this] { notices.push_back("disconnection"); };
            s.network.showMaintenance = [this] { notices.push_back("maintenance"); };
            s.network.showRateUs = [this] { notices.push_back("rateUs"); };
            s.network.showFLike = [this] { notices.push_back("fLike"); };
            s.network.purchaseChar = [this](const std::string& code, screens::MainMenuNetwork::Reply reply) {
                purchases.push_back({code, std::move(reply)});
            };
            s.network.boost = [this](screens::MainMenuNetwork::Reply reply) { boosts.push_back(std::move(reply)); };
            s.boostReplyTimeoutMs = 15000;
            s.purchaseReplyTimeoutMs = 15000;
            s.fetchFile = [this](const std::string& path, std::function<void(const engine::net::HttpResponse&)> done) {
                files.push_back({path, std::move(done)});
            };
            if (withLobby)
                s.startLobby = [this](const std::shared_ptr<d::Group>& parent, const std::string& code,
                                      std::function<void()> leave, std::function<void()> disconnect, bool rejoin) {
                    lobby.push_back({parent, code, std::move(leave), std::move(disconnect), rejoin});
                };
            s.logFacebookInvite = [this] { ++invitesLogged; };
            s.showDialog = [this](const std::string& action, const nlohmann::json& options) {
                dialogs.push_back({{"action", action}, {"options", options}});
            };
            s.iosStoreUrl = "https://store.example/ios";
            s.androidStoreUrl = "https://store.example/android";
            if (withLogin) {
                screens::LoginPagesServices l;
                l.runtime = &rt;
                l.input = &input;
                l.stage = &stage;
                l.textures = &textures;
                l.store = state.get();
                l.preferences = prefs.get();
                l.network = login.bind();
                l.canReload = s.canReload;
                l.showAlert = [this](const std::string& title, const std::string&, const std::vector<std::string>&) {
                    notices.push_back("alert " + title);
                };
                l.font = "data/fonts/Bronic";
                s.login = std::move(l);
            }
            return std::make_unique<screens::MainmenuScene>(std::move(s));
        });
        scenes.registerScene(frame::keys::LEVELUP_SCENE, [this] { return std::make_unique<StandIn>(&levelUp); });
    }
    ~MainMenuFixture() {
        scenes.removeScene(frame::keys::MAINMENU_SCENE);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    static int& serial() {
        static int n = 0;
        return n;
    }

    frame::SetGetClass store() { return frame::SetGetClass(*state); }
    // The records the entry reply brings, as the start-up screen hands them over.
    static nlohmann::json details(double exp, const char* username = nullptr, double boostGems = 0, double points = 0) {
        nlohmann::json d = {
            {"exists", false},
            {"time", 0},
            {"profile", {{"chars", "[\"r2\"]"}, {"exp", exp}, {"gems", 50}, {"kills", 7}, {"medals", 2}}},
            {"stats",
             {{"damage", 15}, {"speed", 10}, {"health", 30}, {"distance", 5}, {"respawn", 20}, {"points", points}}},
            {"boost", {{"gems", boostGems}, {"xp", 500}, {"games", 1}}}};
        // Without a name the key is left out altogether, which is not the same as a null username.
        if (username) d["username"] = username;
        return d;
    }
    void open(const nlohmann::json& params = nlohmann::json::object()) {
        scenes.gotoScene(frame::keys::MAINMENU_SCENE, {.effect = "", .params = params});
    }
    screens::MainmenuScene* scene() const {
        return dynamic_cast<screens::MainmenuScene*>(scenes.find(frame::keys::MAINMENU_SCENE));
    }
    std::shared_ptr<d::Object> find(const std::string& name) const { return stage.root()->findByName(name); }
    std::string textOf(const std::string& name) const {
        auto t = std::dynamic_pointer_cast<d::Text>(find(name));
        // The marker separates a missing object, or one that is not a text, from a text that is
        // empty.
        return t ? t->text() : "<none>";
    }
    // Shown, with every group above it.
    bool shown(const std::string& name) const {
        auto o = find(name);
        if (!o) return false;
        for (const d::Object* p = o.get(); p; p = p->parent())
            if (p->isRemoved() || !p->isVisible()) return false;
        return true;
    }
    bool tap(const std::string& name) { return touch.tap(find(name)); }
    // How often the sound played since the start.
    int played(std::string_view sound) const {
        int n = 0;
        // An entry counts when it starts with "play" and contains the name anywhere. The match is
        // by substring, so asking for "tap" would also count a sound called "tap2".
        for (const auto& c : fakeAudio.calls())
            if (c.find(sound) != std::string::npos && c.rfind("play", 0) == 0) ++n;
        return n;
    }
    void answerFile(long status, const std::string& body, bool transportError = false) {
        ASSERT_FALSE(files.empty());
        engine::net::HttpResponse r;
        r.isError = transportError;
        // A transport error has no HTTP status, so the status passed in is ignored and 0 is sent.
        r.status = transportError ? 0 : status;
        r.body = body;
        // Called through a copy, because the callback may fetch another file. That would grow the
        // vector and could move or free the function while it is running.
        auto done = files.back().done;
        done(r);
    }
    int liveHolds() const {
        int n = 0;
        // A count above one means someone besides the list still has the hold. With two holds at
        // counts 2 and 1, the result is 1.
        for (const auto& h : holds) n += h.use_count() > 1;
        return n;
    }

    std::filesystem::path dir;
    // The declaration order matters from here on: the runtime takes the clock, the input takes the
    // runtime and stage, and the scene manager takes all three, so each must be constructed before
    // its users.
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    d::Stage stage{d::makeContentArea(960, 540)};
    engine::input::Input input{rt, stage};
    engine::input::TouchDriver touch{input};
    engine::scene::SceneManager scenes{rt, stage, &input};
    frame::textureManager textures;
    frame::progress_bar bars{rt.transitions(), stage.contentWidth(), stage.contentHeight()};
    frame::SkeletonAnimation skeletons;
    engine::audio::FakeAudio fakeAudio;
    std::unique_ptr<frame::AudioManager> audio;
    std::unique_ptr<engine::storage::Preference> prefs;
    std::unique_ptr<frame::SetGetState> state;
    frame::ProcessValues values;

    bool ios = false;
    bool connected = true;
    bool withLobby = true;
    bool withLogin = true;
    login_test::FakeLoginNetwork login;  // the sign-in pages' connection manager and sign-in
    std::vector<bool> reloadSwitches;
    std::vector<frame::ReloadHold> holds;
    std::vector<std::string> notices;
    std::vector<FileRequest> files;
    std::vector<LobbyCall> lobby;
    std::vector<nlohmann::json> dialogs;
    struct Purchase {
        std::string code;
        screens::MainMenuNetwork::Reply reply;
    };
    std::vector<Purchase> purchases;
    std::vector<screens::MainMenuNetwork::Reply> boosts;
    int invitesLogged = 0;
    StandIn::Counts levelUp;
};

}  // namespace mainmenu_test
