/*
 * A test sets the fixture's options, calls build, and then acts as the player through tap and type
 * and as the server through the callbacks kept in FakeLoginNetwork. A sign-in runs in two steps:
 * an entry in attempts answers whether the account exists, and an entry in finals then completes
 * the login or signup. Requests to the menu are written to host as plain names in the order they
 * were made, so a whole exchange can be checked as one list.
 */
#pragma once
// The main menu's sign-in pages on a manual clock, with the real textures and state store, a
// recorded connection manager and sign-in (answers come from the test), and a host that records
// what the pages ask of the menu.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "engine/input/input.h"
#include "engine/input/touch_driver.h"
#include "engine/storage/preferences.h"
#include "frame/set_get_class.h"
#include "frame/texture_manager.h"
#include "screens/login_pages.h"
#include "support/recorded_listener_map.h"

namespace login_test {

namespace d = engine::display;
using nlohmann::json;

struct FakeLoginNetwork {
    // One sign-in waiting for its outcome, where social is true for Facebook and false for Google.
    // The test runs done or fail to settle it.
    struct Attempt {
        bool social;
        net::AuthHandler::OnDone done;
        net::AuthHandler::OnFail fail;
    };
    // The closing request of either path. A login leaves username empty, and a signup leaves
    // replace false.
    struct Final {
        std::string kind;  // "login" or "signup"
        bool replace = false;
        std::string username;
        net::AuthHandler::OnReply reply;
    };

    bool connected = true;
    testsupport::RecordedListenerMap maps;
    std::vector<std::string> names;
    // Entry i answers the name at entry i of names, so replies can be given late or out of order.
    std::vector<screens::LoginNetwork::Reply> nameReplies;
    std::vector<std::optional<std::string>> uids, sids;
    int replaces = 0, disconnections = 0, cancels = 0;
    std::vector<Attempt> attempts;
    std::vector<Final> finals;

    // The bound functions point back to this object, so it must stay where it is while the pages
    // use them.
    screens::LoginNetwork bind() {
        screens::LoginNetwork n;
        n.isConnected = [this] { return connected; };
        n.setCallbacks = [this](net::ListenerMap m) { maps.install(std::move(m)); };
        n.setEmptyCallbacks = [this] { maps.empty(); };
        n.isUsernameExists = [this](const std::string& name, screens::LoginNetwork::Reply r) {
            names.push_back(name);
            nameReplies.push_back(std::move(r));
        };
        n.setUID = [this](const std::optional<std::string>& v) { uids.push_back(v); };
        n.setSID = [this](const std::optional<std::string>& v) { sids.push_back(v); };
        n.replace = [this] { ++replaces; };
        n.showDisconnection = [this] { ++disconnections; };
        n.facebook = [this](net::AuthHandler::OnDone d, net::AuthHandler::OnFail f) {
            attempts.push_back({true, std::move(d), std::move(f)});
        };
        n.google = [this](net::AuthHandler::OnDone d, net::AuthHandler::OnFail f) {
            attempts.push_back({false, std::move(d), std::move(f)});
        };
        n.continueLogin = [this](bool replace, net::AuthHandler::OnReply r) {
            finals.push_back({"login", replace, "", std::move(r)});
        };
        n.continueSignup = [this](const std::string& name, net::AuthHandler::OnReply r) {
            finals.push_back({"signup", false, name, std::move(r)});
        };
        n.cancelSignIn = [this] { ++cancels; };
        return n;
    }
    void reenter() { maps.reenter(); }
};

struct Alerted {
    std::string title, text;
    std::vector<std::string> buttons;
};

struct LoginFixture {
    // Static because it runs as a member's initial value. The process id and counter keep folders
    // of parallel runs and of several fixtures apart.
    static std::filesystem::path freshDir() {
        static int made = 0;
        return std::filesystem::temp_directory_path() /
               ("kr_login_" + std::to_string(::getpid()) + "_" + std::to_string(++made));
    }

    std::filesystem::path dir = freshDir();
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    d::Stage stage{d::makeContentArea(960, 540)};
    engine::input::Input input{rt, stage};
    engine::input::TouchDriver touch{input};
    frame::textureManager textures;
    std::unique_ptr<engine::storage::Preference> prefs;
    std::unique_ptr<frame::SetGetState> state;
    std::shared_ptr<d::Group> group = d::Group::create(stage.root().get());
    std::shared_ptr<d::Rect> dimmer;
    FakeLoginNetwork network;
    std::vector<std::string> host;  // what the pages asked of the menu, in order
    std::vector<bool> reloads;
    std::vector<Alerted> alerts;
    bool ios = false;
    double timeoutMs = 15000;
    std::unique_ptr<screens::LoginPages> pages;

    LoginFixture() {
        // Folder, preferences and store are made in the order they depend on each other. The pages
        // are not made here, so pages stays null until build is called.
        std::filesystem::create_directories(dir);
        prefs = std::make_unique<engine::storage::Preference>(dir);
        state = std::make_unique<frame::SetGetState>(rt.timers(), *prefs);
        dimmer = d::Rect::create(group.get(), stage.contentCenterX(), stage.contentCenterY(), stage.viewableWidth(),
                                 stage.viewableHeight());
        dimmer->setFill({0, 0, 0, 1});
        dimmer->setAlpha(0.8);
        // Starts hidden, so a test that finds it visible knows the pages turned it on.
        dimmer->setVisible(false);
        dimmer->setName("mainmenu.dimmer");
    }
    ~LoginFixture() {
        // The pages go before the folder and before the services they point to.
        pages.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Separate from the constructor so that a test can first change ios and timeoutMs, which are
    // read once here. The network's connected flag is read on each call and can change later.
    void build() {
        screens::LoginPagesServices s;
        s.runtime = &rt;
        s.input = &input;
        s.stage = &stage;
        s.textures = &textures;
        s.store = state.get();
        s.preferences = prefs.get();
        s.network = network.bind();
        s.canReload = [this](bool on) { reloads.push_back(on); };
        s.showAlert = [this](const std::string& t, const std::string& x, const std::vector<std::string>& b) {
            alerts.push_back({t, x, b});
        };
        s.isIOS = ios;
        s.font = "data/fonts/Bronic";
        s.requestTimeoutMs = timeoutMs;
        screens::LoginPagesHost h;
        // Makes a callback that writes a fixed name to host: note("onLeave") gives a function that
        // appends "onLeave". The inner lambda copies the fixture pointer and the text pointer, so
        // it stays valid after build returns; the text must be a literal or live as long.
        auto note = [this](const char* what) { return [this, what] { host.push_back(what); }; };
        h.showSpinner = note("showSpinner");
        h.onLeave = note("onLeave");
        h.onLobbyDisconnect = note("onLobbyDisconnect");
        h.setAttributes = note("setAttributes");
        h.signedInLook = note("signedInLook");
        h.showBoostOffer = note("showBoostOffer");
        h.refreshCarousel = note("refreshCarousel");
        h.openLevelUp = note("openLevelUp");
        h.playClick = note("playClick");
        pages = std::make_unique<screens::LoginPages>(std::move(s), std::move(h));
        pages->create(*group, textures.getTexture("login"), dimmer);
    }

    std::shared_ptr<d::Object> find(const std::string& name) const {
        // Callers pass the short name: find("social") looks up mainmenu.login.social.
        return stage.root()->findByName("mainmenu.login." + name);
    }
    bool shown(const std::string& name) const {
        auto o = find(name);
        // Just the object's own flag is read, so a visible item inside a hidden page still passes.
        return o && o->isVisible();
    }
    std::string textOf(const std::string& name) const {
        auto t = std::dynamic_pointer_cast<d::Text>(find(name));
        return t ? t->text() : "<none>";
    }
    bool tap(const std::string& name) { return touch.tap(find(name)); }
    int count(const std::string& what) const { return static_cast<int>(std::count(host.begin(), host.end(), what)); }
    frame::SetGetClass store() { return frame::SetGetClass(*state); }

    // Login, then the social button, then the account check's answer.
    void toAccountAnswer(bool exists, std::optional<double> exp = std::nullopt) {
        pages->open();
        tap("social");
        // Fails here if the tap started no sign-in, before back() is used on an empty list. The
        // newest attempt is answered, which leads on to the login or signup step.
        ASSERT_FALSE(network.attempts.empty());
        network.attempts.back().done({exists, exp});
    }
    void type(const std::string& text) {
        // The name field must already be on screen, so the signup page has to be reached first.
        ASSERT_TRUE(pages->usernameField());
        pages->usernameField()->setText(text);
    }
};

// An auth reply with ids and the entry reply's details.
inline net::AuthReply authReply(const std::string& uid, const std::string& secid, json details = json::object()) {
    // Built through the same from() conversion a JSON reply goes through, so tests pass raw fields
    // instead of filling in the struct by hand.
    return net::AuthReply::from({{"uid", uid}, {"secid", secid}, {"details", std::move(details)}});
}

}  // namespace login_test
