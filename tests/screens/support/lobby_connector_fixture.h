/*
 * A test walks the connector through its stages: start, answerProbe, reply to the room request,
 * then raise or push for events from the room, with matches collecting what the connector opens at
 * the end. ScriptedNetwork holds the callbacks of each stage until the test answers them.
 * RecordedLobby sits between the connector and a real pop-up. Time moves through run, which also
 * turns outgoing ping notifications into delayed pushes. The shared events list puts network
 * teardown and the start callbacks in one order, so a test can check which came first.
 */
#pragma once
// The lobby connector on a manual clock with a scripted connection manager, the real waiting-room
// pop-up (recorded on the way through), the real state store and preferences, and a stand-in ping
// answerer that plays the server's part of the calibration.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/preferences.h"
#include "net/clock_calibrator.h"
#include "net/lobby_connector.h"
#include "support/lobby_fixture.h"

namespace lobby_test {

using nlohmann::json;

// The connection manager as the connector sees it: every call is recorded; the test answers.
struct ScriptedNetwork {
    struct JoinRequest {
        json options;
        net::LobbyNetwork::Callback reply;
    };
    struct Notification {
        std::string route;
        json body;
    };
    // One connection check with its two outcomes; the test picks one through answerProbe.
    struct Probe {
        std::function<void()> reachable, offline;
    };

    // Read on each use, so a test can drop the connection midway. showDisconnection also turns it
    // off, and it stays off until the test sets it again.
    bool connected = true;
    std::vector<Probe> probes;
    net::ListenerMap map;
    int mapsInstalled = 0;
    std::vector<JoinRequest> joins;
    int leaveRooms = 0;
    std::vector<std::optional<std::string>> rids;
    std::vector<Notification> notifications;
    // Borrowed from the owner and may be null, in which case the order is not recorded but the
    // counters still work.
    std::vector<std::string>* events = nullptr;  // shared order of what happened

    // The lambdas capture this object's address, so it must stay in place for as long as the bound
    // network is in use.
    net::LobbyNetwork bind() {
        net::LobbyNetwork n;
        n.probe = [this](std::function<void()> ok, std::function<void()> offline) {
            probes.push_back({std::move(ok), std::move(offline)});
        };
        n.isConnected = [this] { return connected; };
        n.setCallbacks = [this](net::ListenerMap m) {
            map = std::move(m);
            ++mapsInstalled;
        };
        n.setEmptyCallbacks = [this] { map.clear(); };
        n.joinRandomRoom = [this](json options, net::LobbyNetwork::Callback reply, std::function<void()> notConnected) {
            // A request made while disconnected is refused at once and leaves no entry in joins,
            // so an empty joins list after a start can mean refusal as well as no request.
            if (!connected) {
                if (notConnected) notConnected();
                return;
            }
            joins.push_back({std::move(options), std::move(reply)});
        };
        n.leaveRoom = [this] {
            // While disconnected this does nothing at all: the map keeps its listeners and
            // leaveRooms does not rise.
            if (!connected) return;
            map.clear();
            ++leaveRooms;
            if (events) events->push_back("leaveRoom");
        };
        n.setRID = [this](const std::optional<std::string>& rid) { rids.push_back(rid); };
        n.notify = [this](const std::string& route, const json& body) { notifications.push_back({route, body}); };
        n.showDisconnection = [this] {
            map.clear();  // the teardown
            connected = false;
            if (events) events->push_back("showDisconnection");
        };
        return n;
    }

    // Raises an event through the map in force; false when the map has no entry for it.
    bool raise(const std::string& code, const json& data = json()) {
        auto it = map.find(code);
        if (it == map.end()) return false;
        // Copied out of the map because a listener may leave the room or install new callbacks,
        // which would destroy the stored function while it is running.
        auto fn = it->second;
        fn(data);
        return true;
    }
    bool push(const json& body) { return raise("om", body); }
    void answerProbe(bool reachable = true) {
        ASSERT_FALSE(probes.empty());
        // The newest probe is copied before it is answered, since the answer may start another
        // probe and grow the vector. It is not removed, so calling twice answers the same probe
        // twice.
        auto p = probes.back();
        reachable ? p.reachable() : p.offline();
    }
    // By default the latest request is answered. With three requests that is index 2, while which
    // = 0 plays a late answer to the first. An explicit index must be below joins.size().
    void reply(const json& body, std::size_t which = SIZE_MAX) {
        ASSERT_FALSE(joins.empty());
        auto fn = joins[which == SIZE_MAX ? joins.size() - 1 : which].reply;
        fn(body);
    }
    // The route is checked first, so content is looked up just in ping bodies. A ping without a
    // content field counts as an empty string and does not match "NIL", which keeps other ping
    // traffic out of the list.
    std::vector<json> pings(const char* content = "NIL") const {
        std::vector<json> out;
        for (const auto& n : notifications)
            if (n.route == net::ping::kRoute && n.body.value("content", "") == content) out.push_back(n.body);
        return out;
    }
    // Picks the ping messages that carry a measured round trip, separate from the probes that
    // pings returns.
    std::vector<json> pingResults() const {
        std::vector<json> out;
        for (const auto& n : notifications)
            if (n.route == net::ping::kRoute && n.body.contains("rtt")) out.push_back(n.body);
        return out;
    }
};

// Records the connector's calls on its pop-up and passes them on to a real one.
class RecordedLobby : public net::LobbyPopupPort {
public:
    struct Added {
        std::string id, avatar;
    };
    explicit RecordedLobby(std::unique_ptr<screens::Lobby> real) : real_(std::move(real)) {}
    void create(const std::shared_ptr<engine::display::Group>& parent, LeaveHandler onLeave) override {
        real_->create(parent, std::move(onLeave));
    }
    bool add(const std::string& id, const std::string& avatar) override {
        // Recorded before the pop-up decides, so the list also holds players it turned down; the
        // return value tells the two apart.
        added.push_back({id, avatar});
        return real_->add(id, avatar);
    }
    void remove(const std::string& id) override { real_->remove(id); }
    void setTimeCount(double s) override { real_->setTimeCount(s); }
    void setTimeCount(const std::string& t) override { real_->setTimeCount(t); }
    void updateText(const std::optional<std::string>& t) override { real_->updateText(t); }
    void updateMin(std::optional<int> m) override { real_->updateMin(m); }
    int getPlayerCount() const override { return real_->getPlayerCount(); }
    void destroy() override {
        // Counts calls, not pop-ups, so a repeated destroy on one pop-up shows as 2.
        ++destroys;
        real_->destroy();
    }
    bool isShowing() const override { return real_->isShowing(); }

    std::vector<Added> added;
    int destroys = 0;

private:
    std::unique_ptr<screens::Lobby> real_;
};

// The base class is built first, so clock, runtime and stage are ready for the members here and
// outlive them.
struct LobbyConnectorFixture : LobbyFixture {
    struct Alert {
        net::LobbyAlert alert;
        double atMs;
    };

    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("kr_lobby_connector_" + std::to_string(::getpid()) + "_" + std::to_string(++serial()));
    std::unique_ptr<engine::storage::Preference> prefs;
    std::unique_ptr<frame::SetGetState> state;
    frame::ProcessValues values;
    ScriptedNetwork network;
    // Shared ownership keeps a pop-up readable after the connector has let go of it.
    std::vector<std::shared_ptr<RecordedLobby>> lobbies;
    std::vector<Alert> alerts;
    std::vector<json> matches;
    bool matchSceneOpens = true;
    std::vector<std::string> events;
    std::unique_ptr<net::LobbyConnetor> connector;

    // The stand-in server's clock is this far ahead of the local one; answers take rttFor(k) ms.
    double serverAheadMs = 5000;
    // Takes the probe's number, starting at 1, and gives the delay of its answer in ms. An empty
    // result drops that answer, as a lost packet would.
    std::function<std::optional<double>(int probe)> rttFor = [](int) { return 40.0; };
    int probesAnswered = 0;
    std::string localId = "u-local";

    static int& serial() {
        static int n = 0;
        return n;
    }

    LobbyConnectorFixture() {
        // The connector comes last because services() hands it raw pointers to the store and
        // preferences, which are null until the lines before it have run. The local id is stored
        // first so that the connector starts with a known player.
        std::filesystem::create_directories(dir);
        prefs = std::make_unique<engine::storage::Preference>(dir);
        state = std::make_unique<frame::SetGetState>(rt.timers(), *prefs);
        values.APP_VERSION_CODE = 1010;
        frame::SetGetClass sg(*state);
        sg.setLocalID(localId);
        sg.setUserName("tester");
        network.events = &events;
        connector = std::make_unique<net::LobbyConnetor>(services());
    }
    ~LobbyConnectorFixture() {
        // The connector goes first, before the folder under its preferences is deleted.
        connector.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    net::LobbyConnectorServices services() {
        net::LobbyConnectorServices s;
        s.runtime = &rt;
        s.store = state.get();
        s.preferences = prefs.get();
        s.values = &values;
        s.network = network.bind();
        // A fresh pop-up is made for each request, so the size of lobbies tells how many the
        // connector asked for.
        s.newLobby = [this]() -> std::shared_ptr<net::LobbyPopupPort> {
            lobbies.push_back(std::make_shared<RecordedLobby>(make()));
            return lobbies.back();
        };
        s.playSound = [this](std::string_view key, const frame::AudioOptions& o) {
            sounds.push_back({std::string(key), o});
        };
        // The button callback is dropped, so no alert is ever answered here. The time is kept to
        // check when a timeout fired.
        s.showAlert = [this](const net::LobbyAlert& a, std::function<void(int)>) { alerts.push_back({a, now()}); };
        s.openMatch = [this](const json& params) {
            matches.push_back(params);
            return matchSceneOpens;
        };
        s.platform = "a";
        s.startTimeoutMs = 15000;
        return s;
    }

    double now() const { return clock.engineMs(); }
    frame::SetGetClass store() const { return frame::SetGetClass(*state); }

    int leaves = 0, disconnects = 0;
    // A start whose callbacks count and note their order among the network's calls.
    void start(bool reconnect = false, const std::string& code = "h1") {
        connector->start(
            screen, code,
            [this] {
                ++leaves;
                events.push_back("onLeave");
            },
            [this] {
                ++disconnects;
                events.push_back("onLobbyDisconnect");
            },
            reconnect);
    }
    // Through the probe to the room request.
    void startToRequest(bool reconnect = false) {
        // Expects exactly one room request in total, so it fits the first start of a fixture; a
        // second use would fail the assertion.
        start(reconnect);
        network.answerProbe(true);
        ASSERT_EQ(network.joins.size(), 1u);
    }
    std::shared_ptr<RecordedLobby> lobby() const { return lobbies.empty() ? nullptr : lobbies.back(); }

    json waitingRoom(json users = json::array(), int min = 2) const { return {{"users", users}, {"min", min}}; }
    static json user(const std::string& name, const std::string& code) {
        // The JSON library turns a brace list into an object when its elements are all pairs that
        // begin with a string, so the depth of the braces decides between object and array.
        return {{"name", name}, {"details", {{"char", code}}}};
    }
    json startData() const {
        // The local player's entry is keyed by localId as it is now, while the store got its value
        // in the constructor. Changing the field alone makes the two disagree.
        return {{"mid", "1"},
                {"rid", "R42"},
                {localId,
                 {{"i", "A"},
                  {"n", 0},
                  {"username", "tester"},
                  {"s", "h1"},
                  {"c", "b"},
                  {"x", 320},
                  {"y", 1933},
                  {"bS", 30},
                  {"bR", 900},
                  {"m", "M3"}}},
                {"u-bot",
                 {{"i", "B"},
                  {"n", 1},
                  {"username", "Bot Ada"},
                  {"s", "f1"},
                  {"c", "r"},
                  {"x", 900},
                  {"y", 1677},
                  {"bS", 25},
                  {"bR", 700},
                  {"m", "M3"}}}};
    }

    // The server's part of the calibration: every new probe is answered rttFor(k) later with the
    // server clock, stamped half-way, so every sample's offset is serverAheadMs.
    void answerPings() {
        const auto pings = network.pings();
        // probesAnswered is a cursor into the ping list, so a probe is handled once however often
        // this runs. Dropped probes move it too and are not tried again.
        while (probesAnswered < static_cast<int>(pings.size())) {
            const json probe = pings[probesAnswered];
            const int k = ++probesAnswered;
            const auto rtt = rttFor(k);
            if (!rtt) continue;  // dropped
            // The arrival time is read when the timer fires, because a frame may land later than
            // the delay asked for. Sent at 1000 and received at 1040 gives 1000 + 20 + 5000 =
            // 6020, which is 5000 ahead of the midpoint 1020; a late frame moves the midpoint and
            // leaves the offset unchanged.
            rt.timers().after(*rtt, [this, probe] {
                const double sent = probe["Ctimer"].get<double>();
                const double received = clock.wallMs();
                const double t1 = sent + (received - sent) / 2 + serverAheadMs;
                network.push({{"msg", {{"t1", t1}, {"uid", probe["pid"]}}}});
            });
        }
    }
    // Frames of the manual clock with the ping answerer at work.
    void run(double ms) {
        // Whole frames are run, so the clock may pass the end by part of a frame. Answering before
        // each frame gets replies scheduled in time, and the call after the loop picks up probes
        // sent in the last frame.
        const double end = now() + ms;
        while (now() < end) {
            answerPings();
            rt.runFrames(1);
        }
        answerPings();
    }
    int count(const std::string& event) const {
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }
};

}  // namespace lobby_test
