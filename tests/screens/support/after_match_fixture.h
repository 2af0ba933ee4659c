/*
 * Tests seed the state store with seedMatch or seedStats, open a scene through the manager, then
 * drive it with taps and by answering callbacks the screen handed out. The two service tables are
 * the seam: their lambdas capture the fixture, append what the screen asks for to the vectors at
 * the bottom, and read flags such as connected at the moment of the call. A request for a file, a
 * lobby or a skill update stays pending until the test runs its stored callback, whereas a picture
 * capture is answered on the spot. The scene factories build these tables, so plain values copied
 * into them must be set before the scene is opened.
 */
#pragma once
// The game-over and level-up screens on a manual clock: the real scene manager, textures, bars,
// skeletons, state store and preferences, with the connection manager, the file store, the lobby
// connector, the share sheet and the sounds scripted by the test, and a stand-in main menu that
// records what it is opened with.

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
#include "engine/input/touch_driver.h"
#include "engine/scene/scene_manager.h"
#include "engine/storage/preferences.h"
#include "frame/module_keys.h"
#include "frame/progress_bar.h"
#include "frame/set_get_class.h"
#include "frame/skeleton_animation.h"
#include "frame/texture_manager.h"
#include "screens/gameover_scene.h"
#include "screens/level_up_scene.h"

namespace after_match_test {

namespace d = engine::display;
using nlohmann::json;

// A screen that is not built here: records the parameters of each visit and leaves when hidden.
struct StandIn : engine::scene::Scene {
    // The list is borrowed, not owned: it belongs to the fixture, so entries can still be read
    // after the scene has been removed.
    explicit StandIn(std::vector<json>* visits) : visits_(visits) {}
    void show(engine::scene::ScenePhase phase, const engine::scene::Params& params) override {
        // Calls with another phase add nothing, which keeps one visit from being counted twice.
        if (phase == engine::scene::ScenePhase::Did) visits_->push_back(params);
    }
    void hide(engine::scene::ScenePhase phase) override {
        if (phase == engine::scene::ScenePhase::Did && manager()) manager()->removeScene(sceneName());
    }
    std::vector<json>* visits_;
};

// The arguments of one startLobby call. The two callbacks are kept so that a test can play a
// player leaving or a lost connection by running them.
struct LobbyCall {
    std::shared_ptr<d::Group> parent;
    std::string shortCode;
    std::function<void()> onLeave, onLobbyDisconnect;
    bool reconnect = false;
};

// One skill-point update as the screen sent it. Until the test runs reply, the request counts as
// unanswered, which is how the reply timeout can be reached.
struct SkillRequest {
    json table;
    std::function<void(const json&)> reply;
};

struct SharePopup {
    std::string service, message, image, link;
};

struct Alert {
    std::string title, text;
    std::vector<std::string> buttons;
};

// One player of a seeded match.
struct Seat {
    std::string id, name, fighter, colour;
    double kills = 0, deaths = 0;
};

// Member order matters here: the runtime refers to the clock, and the stage, input and scene
// manager are passed on by reference to members declared after them. Reordering the fields would
// hand out references to objects not yet built.
struct AfterMatchFixture {
    struct FileRequest {
        std::string path;
        std::function<void(const engine::net::HttpResponse&)> done;
    };

    // The folder name joins the process id and a running number, so parallel test processes and
    // several fixtures in one process keep separate preferences. In process 4120 the third fixture
    // gets kr_aftermatch_4120_3.
    AfterMatchFixture()
        : dir(std::filesystem::temp_directory_path() /
              ("kr_aftermatch_" + std::to_string(::getpid()) + "_" + std::to_string(++serial()))) {
        std::filesystem::create_directories(dir);
        // The folder is created first because the preferences are opened on it, and the state
        // store in turn takes a reference to the preferences.
        prefs = std::make_unique<engine::storage::Preference>(dir);
        state = std::make_unique<frame::SetGetState>(rt.timers(), *prefs);
        // A fixed seed makes random draws come out the same on each run.
        rt.random().seed(7);
        scenes.registerScene(frame::keys::MAINMENU_SCENE, [this] { return std::make_unique<StandIn>(&menu); });
        scenes.registerScene(frame::keys::LOADING_SCENE, [this] { return std::make_unique<StandIn>(&loading); });
        // gameoverServices() runs inside the factory, not here, so the table reflects the fixture
        // as it stands when the manager creates the scene.
        scenes.registerScene(frame::keys::GAMEOVER_SCENE,
                             [this] { return std::make_unique<screens::GameoverScene>(gameoverServices()); });
        scenes.registerScene(frame::keys::LEVELUP_SCENE,
                             [this] { return std::make_unique<screens::LevelUpScene>(levelUpServices()); });
    }
    ~AfterMatchFixture() {
        // The game-over and level-up scenes hold raw pointers to the state store and the
        // preferences, and those two members are destroyed before the scene manager. Removing the
        // scenes here lets them go while everything they point to is still alive.
        for (auto* key : {frame::keys::GAMEOVER_SCENE, frame::keys::LEVELUP_SCENE, frame::keys::MAINMENU_SCENE})
            scenes.removeScene(key);
        // With an error code, remove_all reports failure instead of throwing; an exception leaving
        // a destructor would end the whole test run.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Returned by reference so that the constructor can increment it in place. The count is shared
    // by all fixtures of the process and the first one gets 1.
    static int& serial() {
        static int n = 0;
        return n;
    }

    screens::GameoverSceneServices gameoverServices() {
        screens::GameoverSceneServices s;
        s.ui = {&rt, &stage, &input, &textures, &skeletons};
        s.share.logEndScreenShare = [this] { ++sharesLogged; };
        s.share.canShowPopup = [this](const std::string&) { return shareAvailable; };
        s.share.showPopup = [this](const std::string& service, const std::string& message, const std::string& image,
                                   const std::string& link) {
            popups.push_back({service, message, image, link});
        };
        // The answer comes before the call returns, so the screen's code after capture runs with
        // the result already handled. The path is just the text in pictureFile, and no picture is
        // written. The explicit optional gives both branches of the conditional a common type.
        s.share.capture = [this](const d::Object& card, std::function<void(std::optional<std::string>)> done) {
            captures.push_back(card.contentBounds());
            done(captureFails ? std::nullopt : std::optional<std::string>(pictureFile));
        };
        s.share.canReload = [this](bool on) { reloadSwitches.push_back(on); };
        // A later call replaces the stored callback, and an empty function clears it, so test that
        // resume is set before running it.
        s.share.setResume = [this](std::function<void()> cb) { resume = std::move(cb); };
        s.share.showAlert = [this](const std::string& title, const std::string& text,
                                   const std::vector<std::string>& buttons) {
            alerts.push_back({title, text, buttons});
        };
        s.share.isIOS = [this] { return ios; };
        s.share.storeUrl = "https://store.example/android";
        s.store = state.get();
        s.preferences = prefs.get();
        // sounds and volumes grow together: entry i of one belongs to entry i of the other. A
        // volume of -1 means the screen gave none.
        s.playSound = [this](std::string_view key, const frame::AudioOptions& o) {
            sounds.push_back(std::string(key));
            volumes.push_back(o.volume.value_or(-1));
        };
        s.isIOS = [this] { return ios; };
        s.network.isConnected = [this] { return connected; };
        s.network.setRID = [this](const std::optional<std::string>& rid) { rids.push_back(rid.value_or("<none>")); };
        s.network.showDisconnection = [this] { notices.push_back("disconnection"); };
        s.network.showMaintenance = [this] { notices.push_back("maintenance"); };
        // Nothing is fetched. The callback waits in files until answerFile runs it, so a test can
        // look at the screen while the request is still open.
        s.fetchFile = [this](const std::string& path, std::function<void(const engine::net::HttpResponse&)> done) {
            files.push_back({path, std::move(done)});
        };
        s.startLobby = [this](const std::shared_ptr<d::Group>& parent, const std::string& code,
                              std::function<void()> leave, std::function<void()> disconnect, bool rejoin) {
            lobby.push_back({parent, code, std::move(leave), std::move(disconnect), rejoin});
        };
        return s;
    }

    // Sounds and notices go into the same vectors as for the game-over screen, so a test that
    // visits both screens sees one combined order.
    screens::LevelUpSceneServices levelUpServices() {
        screens::LevelUpSceneServices s;
        s.ui = {&rt, &stage, &input, &textures, &bars, &skeletons};
        s.store = state.get();
        s.preferences = prefs.get();
        s.playSound = [this](std::string_view key, const frame::AudioOptions& o) {
            sounds.push_back(std::string(key));
            volumes.push_back(o.volume.value_or(-1));
        };
        s.network.isConnected = [this] { return connected; };
        s.network.showDisconnection = [this] { notices.push_back("disconnection"); };
        s.network.updateSkillPoints = [this](json table, std::function<void(const json&)> reply) {
            skillRequests.push_back({std::move(table), std::move(reply)});
        };
        // Read once, when the table is built. Changing the fixture's value after the scene has
        // been created does not reach it.
        s.replyTimeoutMs = replyTimeoutMs;
        return s;
    }

    // The returned object works on the one shared state, so writes made through it are seen by the
    // scenes.
    frame::SetGetClass store() { return frame::SetGetClass(*state); }

    // The store as a match leaves it: players with names, skins, colours and scores; the local id.
    void seedMatch(const std::vector<Seat>& seats, const std::string& localId, bool resultArrived = true) {
        auto sg = store();
        sg.setLocalID(localId);
        sg.setPlayerCount(static_cast<int>(seats.size()));
        for (const auto& seat : seats) {
            sg.setPlayerNames(seat.id, seat.name);
            sg.setSkinList(false, frame::SkinRecord{seat.fighter, seat.colour, 100.0, 200.0}, seat.id);
            frame::PlayerInfo info;
            info.id = seat.id;
            info.kill = seat.kills;
            info.death = seat.deaths;
            sg.setPlayerInfoTable(info, seat.id);
        }
        // With resultArrived false the names and scores are already stored but the flag is down,
        // which lets a test open the screen ahead of the result.
        sg.setGameOverDataFlag(resultArrived);
    }
    void seedStats(const std::optional<std::array<double, 5>>& values, double points) {
        // Without values nothing is stored, and points is ignored too, as if no stats had come in.
        if (!values) return;
        // The array is positional: {1, 2, 3, 4, 5} with 6 points stores damage 1, speed 2, health
        // 3, distance 4, respawn 5 and points 6.
        const auto& v = *values;
        store().setStatsData(json{{"damage", v[0]},
                                  {"speed", v[1]},
                                  {"health", v[2]},
                                  {"distance", v[3]},
                                  {"respawn", v[4]},
                                  {"points", points}});
    }

    void openGameover() { scenes.gotoScene(frame::keys::GAMEOVER_SCENE, {.effect = "", .params = json::object()}); }
    void openLevelUp() { scenes.gotoScene(frame::keys::LEVELUP_SCENE, {.effect = "", .params = json::object()}); }
    // Null when the manager has no such scene, so check the result before using it.
    screens::GameoverScene* gameover() const {
        return dynamic_cast<screens::GameoverScene*>(scenes.find(frame::keys::GAMEOVER_SCENE));
    }
    screens::LevelUpScene* levelUp() const {
        return dynamic_cast<screens::LevelUpScene*>(scenes.find(frame::keys::LEVELUP_SCENE));
    }

    std::shared_ptr<d::Object> find(const std::string& name) const { return stage.root()->findByName(name); }
    std::string textOf(const std::string& name) const {
        auto t = std::dynamic_pointer_cast<d::Text>(find(name));
        return t ? t->text() : "<none>";
    }
    // Shown, with every group above it.
    bool shown(const std::string& name) const {
        // A visible object inside a hidden or removed group is not on screen, so the walk goes up
        // to the root and fails at the first such ancestor.
        auto o = find(name);
        if (!o) return false;
        for (const d::Object* p = o.get(); p; p = p->parent())
            if (p->isRemoved() || !p->isVisible()) return false;
        return true;
    }
    bool tap(const std::string& name) { return touch.tap(find(name)); }
    bool press(const std::string& name) { return touch.press(find(name)); }
    void answerFile(long status, const std::string& body, bool transportError = false) {
        // Answers the newest request and leaves it in the list, so a second call without a new
        // request answers the same one again.
        ASSERT_FALSE(files.empty());
        engine::net::HttpResponse r;
        r.isError = transportError;
        // A transport error has no HTTP status, so the one passed in is dropped: (404, "", true)
        // arrives as an error with status 0, while (404, "") arrives as a completed response with
        // status 404.
        r.status = transportError ? 0 : status;
        r.body = body;
        // Copied before the call because the callback may fetch again, and growing files could
        // move the stored function while it is running.
        auto done = files.back().done;
        done(r);
    }
    std::optional<json> pref(const char* key) const { return prefs->getValue(key); }

    std::filesystem::path dir;
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    d::Stage stage{d::makeContentArea(960, 540)};
    engine::input::Input input{rt, stage};
    engine::input::TouchDriver touch{input};
    engine::scene::SceneManager scenes{rt, stage, &input};
    frame::textureManager textures;
    frame::progress_bar bars{rt.transitions(), stage.contentWidth(), stage.contentHeight()};
    frame::SkeletonAnimation skeletons;
    std::unique_ptr<engine::storage::Preference> prefs;
    std::unique_ptr<frame::SetGetState> state;

    bool ios = false;
    bool connected = true;
    bool shareAvailable = true;
    bool captureFails = false;
    double replyTimeoutMs = 15000;
    std::string pictureFile = "/private/share/shareScore.png";
    std::vector<json> menu, loading;
    std::vector<std::string> notices, rids, sounds;
    std::vector<double> volumes;
    std::vector<FileRequest> files;
    std::vector<LobbyCall> lobby;
    std::vector<SkillRequest> skillRequests;
    std::vector<SharePopup> popups;
    std::vector<Alert> alerts;
    std::vector<d::Bounds> captures;
    std::vector<bool> reloadSwitches;
    std::function<void()> resume;
    int sharesLogged = 0;
};

}  // namespace after_match_test
