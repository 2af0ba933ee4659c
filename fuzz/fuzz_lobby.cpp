// The lobby connector fed any room replies and pushes: one event per input line, its first byte
// choosing what arrives (the room reply, a push of each kind, a lost connection, a re-entry, time
// passing), the rest of the line its JSON body. Nothing may crash, and the pop-up's player count
// stays within its ten slots.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/storage/preferences.h"
#include "frame/set_get_class.h"
#include "net/lobby_connector.h"

namespace {

// Traps in any build, unlike assert, so the fuzzer records a broken rule as a crash.
void check(bool ok) {
    if (!ok) __builtin_trap();
}

// A pop-up that keeps only what the connector could break: the players shown.
class CountingLobby : public net::LobbyPopupPort {
public:
    // Stores the handler that pressLeave calls later. The player count is not reset here; it
    // starts at zero because newLobby builds a new object for each pop-up.
    void create(const std::shared_ptr<engine::display::Group>&, LeaveHandler onLeave) override {
        leave_ = std::move(onLeave);
        up_ = true;
    }
    // Refuses when the pop-up is down, the id is empty or ten players are shown. Ids are not
    // remembered, so the same id added twice takes two slots.
    bool add(const std::string& id, const std::string&) override {
        if (!up_ || id.empty() || players_ >= 10) return false;
        ++players_;
        return true;
    }
    // Lowers the count whatever the id is, and stops at zero.
    void remove(const std::string&) override {
        if (up_ && players_ > 0) --players_;
    }
    void setTimeCount(double) override {}
    void setTimeCount(const std::string&) override {}
    void updateText(const std::optional<std::string>&) override {}
    void updateMin(std::optional<int>) override {}
    // Reads zero once the pop-up is destroyed, although players_ keeps its last value.
    int getPlayerCount() const override { return up_ ? players_ : 0; }
    void destroy() override { up_ = false; }
    bool isShowing() const override { return up_; }
    // Hands the connector a callback that closes the pop-up, so the connector decides when it
    // closes. The callback holds a plain this and must not run after the object is gone.
    void pressLeave() {
        if (up_ && leave_) leave_([this] { destroy(); });
    }

private:
    LeaveHandler leave_;
    bool up_ = false;
    int players_ = 0;
};

// Member order matters: rt refers to clock, state uses rt's timers and prefs, and the connector is
// given pointers to all of these, so it comes last. The process id in dir keeps fuzzers running
// side by side out of each other's files.
struct World {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kr_fuzz_lobby_" + std::to_string(::getpid()));
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    std::unique_ptr<engine::storage::Preference> prefs;
    std::unique_ptr<frame::SetGetState> state;
    frame::ProcessValues values;
    net::ListenerMap map;
    std::vector<net::LobbyNetwork::Callback> replies;
    std::shared_ptr<CountingLobby> lobby;
    std::unique_ptr<net::LobbyConnetor> connector;

    World() {
        std::filesystem::create_directories(dir);
        prefs = std::make_unique<engine::storage::Preference>(dir);
        state = std::make_unique<frame::SetGetState>(rt.timers(), *prefs);
        frame::SetGetClass(*state).setLocalID(std::string("me"));
        net::LobbyConnectorServices s;
        s.runtime = &rt;
        s.store = state.get();
        s.preferences = prefs.get();
        s.values = &values;
        // The probe succeeds at once, inside the call, so its failure path is not taken here.
        s.network.probe = [](std::function<void()> ok, std::function<void()>) { ok(); };
        s.network.isConnected = [] { return true; };
        // The map holds the listeners now installed. Leaving, showing the disconnection or setting
        // empty callbacks clears it, after which raise drops events until a new map is set.
        s.network.setCallbacks = [this](net::ListenerMap m) { map = std::move(m); };
        s.network.setEmptyCallbacks = [this] { map.clear(); };
        // The reply is queued instead of answered, so an 'R' line in the input decides when it
        // arrives and with what body.
        s.network.joinRandomRoom = [this](nlohmann::json, net::LobbyNetwork::Callback reply, std::function<void()>) {
            replies.push_back(std::move(reply));
        };
        s.network.leaveRoom = [this] { map.clear(); };
        s.network.setRID = [](const std::optional<std::string>&) {};
        s.network.notify = [](const std::string&, const nlohmann::json&) {};
        s.network.showDisconnection = [this] { map.clear(); };
        // The harness keeps a share of the newest pop-up so the loop can read its count and press
        // its leave button.
        s.newLobby = [this] {
            lobby = std::make_shared<CountingLobby>();
            return lobby;
        };
        s.showAlert = [](const net::LobbyAlert&, std::function<void(int)>) {};
        s.openMatch = [](const nlohmann::json&) { return true; };
        connector = std::make_unique<net::LobbyConnetor>(std::move(s));
    }
    ~World() {
        // The connector goes first because its services point into the other members.
        connector.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void raise(const char* code, const nlohmann::json& body) {
        auto it = map.find(code);
        if (it == map.end()) return;
        // Calls a copy, since a listener may clear or replace the map while it runs, which would
        // destroy the function being executed.
        auto fn = it->second;
        fn(body);
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::log::setMinLevel(engine::log::Level::Error);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One world serves every input, so stored state and the clock carry over from one input to the
    // next.
    static World* world = new World();
    World& w = *world;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Drops replies queued by an earlier input, so 'R' can only answer a join made during this
    // one.
    w.replies.clear();
    // The low bit of the first byte sets the last argument, and the same byte is also the first
    // line's event code: 'M' (77) gives true, 'R' (82) gives false.
    w.connector->start(
        nullptr, "r2", [] {}, [] {}, !input.empty() && (input[0] & 1));
    std::size_t at = 0;
    while (at < input.size()) {
        std::size_t end = input.find('\n', at);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view line = input.substr(at, end - at);
        at = end + 1;
        if (line.empty()) continue;
        // With exceptions off, bad or missing JSON becomes a discarded value, which is still
        // passed on to the handlers.
        const auto body = nlohmann::json::parse(line.substr(1), nullptr, false);
        switch (line[0]) {
            case 'R':
                if (!w.replies.empty()) {
                    // The newest reply is copied and stays queued. A second 'R' line can therefore
                    // deliver it again, and a join made inside the call may grow the vector
                    // without harming the running function.
                    auto reply = w.replies.back();
                    reply(body);
                }
                break;
            case 'M': w.raise("om", body); break;
            case 'J': w.raise("oaj", body); break;
            case 'S': w.raise("oasj", body); break;
            case 'L': w.raise("oal", body); break;
            case 'E': w.raise("or", body); break;
            case 'D': w.raise("od", body); break;
            case 'O': w.raise("ojl", body); break;
            case 'X':
                if (w.lobby) w.lobby->pressLeave();
                break;
            // A numeric body is taken without its sign and capped: "T-500" runs 500, "T99999" runs
            // 20000, and "T" alone runs 600.
            case 'T': w.rt.runFor(body.is_number() ? std::min(20000.0, std::abs(body.get<double>())) : 600); break;
            default: break;
        }
        if (w.lobby) check(w.lobby->getPlayerCount() >= 0 && w.lobby->getPlayerCount() <= 10);
    }
    // Timers due within this span fire now, while this input is still the one running, because the
    // next input uses the same runtime.
    w.rt.runFor(16000);
    return 0;
}
