#pragma once
// The lobby connector takes the player from a screen into a match: it checks that the network and
// the game server are reachable, shows the waiting-room pop-up, asks the server for a room, follows
// the players joining and leaving and the server's countdown, takes the match's start data into the
// state store, calibrates the local clock against the server's with timed pings (keeping the match's
// countdown, which runs meanwhile, in the store), and opens the match scene with {reconnect}.
//
// Every start owns what it set going: its timers, its request's reply and the listener maps it
// installs. A second start, a leave, a given-up rejoin, the hand-over and the pop-up's end (its
// destroy, or its parent taken off the display) silence the earlier steps; only the leave's own
// delayed step and a room reply that comes after the leave (which leaves the room again) outlive
// the leave.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/runtime.h"
#include "frame/app_ports.h"
#include "frame/audio_manager.h"
#include "frame/set_get_class.h"
#include "net/lobby_popup_port.h"
#include "net/pomelo_client_class.h"

namespace engine::display {
class Group;
}
namespace engine::storage {
class Preference;
}

namespace net {

class PomeloNetworker;

// What the connector asks of the connection manager.
struct LobbyNetwork {
    using Callback = std::function<void(const nlohmann::json&)>;
    // The HTTPS probe of the file store: reachable on any answer, offline on a transport error.
    std::function<void(std::function<void()> reachable, std::function<void()> offline)> probe;
    std::function<bool()> isConnected;
    std::function<void(ListenerMap)> setCallbacks;
    std::function<void()> setEmptyCallbacks;
    std::function<void(nlohmann::json options, Callback reply, std::function<void()> notConnected)> joinRandomRoom;
    std::function<void()> leaveRoom;
    std::function<void(const std::optional<std::string>&)> setRID;
    std::function<void(const std::string& route, const nlohmann::json& body)> notify;
    std::function<void()> showDisconnection;
};

// The connection manager's operations, bound to the instance (which the connector never outlives).
LobbyNetwork lobbyNetworkOf(const std::shared_ptr<PomeloNetworker>& networker);

// A native alert: title, text, buttons; the answer is the button's position from 1.
struct LobbyAlert {
    std::string title, text;
    std::vector<std::string> buttons;
};

struct LobbyConnectorServices {
    engine::Runtime* runtime = nullptr;  // timers; the wall clock times the pings
    frame::SetGetState* store = nullptr;
    engine::storage::Preference* preferences = nullptr;  // "serverClockOffSetAvg"
    const frame::ProcessValues* values = nullptr;        // APP_VERSION_CODE
    LobbyNetwork network;
    // A fresh waiting-room pop-up for each start.
    std::function<std::shared_ptr<LobbyPopupPort>()> newLobby;
    std::function<void(std::string_view key, const frame::AudioOptions&)> playSound;
    std::function<void(const LobbyAlert&, std::function<void(int button)>)> showAlert;
    // Opens the match scene with the parameters; false when it cannot be opened.
    std::function<bool(const nlohmann::json& params)> openMatch;
    std::string platform = "a";  // "i" on iOS
    // How long "Starting.." may wait for the next step (the local player's start data, a ping answer)
    // before the connector gives up on the disconnection path.
    double startTimeoutMs = 15000;
};

class LobbyConnetor {
public:
    static constexpr double kRejoinRequestDelayMs = 1000;
    static constexpr double kRejoinCheckMs = 3000;
    static constexpr int kRejoinAttempts = 3;
    static constexpr double kLeaveWithoutReplyMs = 5000;
    static constexpr double kSoundVolume = 0.8;
    static constexpr int kTimerSoundFrom = 5;

    explicit LobbyConnetor(LobbyConnectorServices services);
    ~LobbyConnetor();
    LobbyConnetor(const LobbyConnetor&) = delete;
    LobbyConnetor& operator=(const LobbyConnetor&) = delete;

    // parentGroup: the calling screen's view, into which the pop-up goes; shortCode: the fighter the
    // player enters with; onLeave (optional): the player left, the room request failed or a rejoin was
    // given up; onLobbyDisconnect (required): runs just before every disconnection notice the
    // connector shows; reconnectFlag: the player rejoins a running match.
    void start(std::shared_ptr<engine::display::Group> parentGroup, std::string shortCode,
               std::function<void()> onLeave, std::function<void()> onLobbyDisconnect, bool reconnectFlag = false);

    // Sends the room request of the latest start and handles its reply; nothing without a start.
    void joinRoom();

    // For tests: the latest start's phase and pop-up.
    enum class Phase { None, Probing, Requesting, WaitingRoom, Starting, Calibrating, Ended };
    Phase phase() const;
    std::shared_ptr<LobbyPopupPort> popup() const;
    int answerCount() const;

private:
    class Session;
    LobbyConnectorServices s_;
    std::shared_ptr<Session> current_;
};

}  // namespace net
