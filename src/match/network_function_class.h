#pragma once
// NetworkFunctionClass: the receive side of a match. It installs the match's listener map on the
// connection manager and handles every "onChat" push: the match clock (`wtm`, `tm`), the state
// frames (decoded into the state store and handed to the fighters), the answers to its clock
// probes, the end of the game and the local player's result, and the hand-over to the game-over
// screen 2000 ms after the end. After the connection has been entered again it calibrates the
// clock anew: ten probes 300 ms apart, the eleventh answer computing the offset.
//
// Its working state is one NetworkFunctionState, shared by every object made on it. Each object
// has its own PlayerClass and EncodeDecode on the shared fighters and store; the buffers a state
// frame is decoded and converted into are the state's, so every object, and every handler of the
// installed map, applies a frame without allocating once they have grown to the match's size.
//
// What a push may hold that this does not know (a `msg` of another shape, a clock that is not a
// number) is logged and dropped; the match goes on.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/liveness.h"
#include "engine/core/runtime.h"
#include "engine/storage/preferences.h"
#include "frame/app_ports.h"
#include "frame/set_get_class.h"
#include "match/encode_decode.h"
#include "match/match_network.h"
#include "match/player_class.h"
#include "net/clock_calibrator.h"

namespace match {

// A native alert: title, text, buttons (each of which only closes it).
using MatchAlert =
    std::function<void(const std::string& title, const std::string& text, const std::vector<std::string>& buttons)>;

struct NetworkFunctionServices {
    engine::Runtime* runtime = nullptr;  // timers; the wall clock stamps messages and times probes
    frame::SetGetState* store = nullptr;
    engine::storage::Preference* preferences = nullptr;  // "serverClockOffSetAvg"
    MatchNetwork network;
    frame::ScenePort scenes;  // the hand-over to the game-over screen
    MatchAlert alert;         // a result that lacks its points or experience
};

// The local player's entry of the end-of-match `data`. A field of the wrong kind counts as absent.
struct MatchResult {
    std::optional<double> points;           // upgrade points to spend
    std::optional<nlohmann::json> profile;  // the profile record; `exp` is the total experience
    std::optional<nlohmann::json> boost;    // the boost record

    static MatchResult fromJson(const nlohmann::json& entry);
    std::optional<double> exp() const;
};

class NetworkFunctionState : public std::enable_shared_from_this<NetworkFunctionState> {
public:
    // players: the fighters, which the receiver drives.
    NetworkFunctionState(NetworkFunctionServices services, PlayerClass players);
    ~NetworkFunctionState();
    NetworkFunctionState(const NetworkFunctionState&) = delete;
    NetworkFunctionState& operator=(const NetworkFunctionState&) = delete;

private:
    friend class NetworkFunctionClass;

    NetworkFunctionServices s_;
    frame::SetGetClass store_;
    PlayerClass players_;
    net::ClockCalibrator calibrator_{net::ClockCalibrator::kMatchProbeGapMs};
    engine::TimerId probeTimer_ = 0, handOver_ = 0;
    engine::Liveness match_;  // renewed when the match ends for the receiver
    engine::Liveness life_;

    // What a state frame is decoded and converted into, kept from one frame to the next. Applying
    // a frame delivers no push of its own (the connection manager delivers them from its loop), so
    // one set serves every object on this state.
    struct FrameBuffers {
        DecodedFrame frame;
        frame::PlayerInfo info;  // one player's record on its way into the store
        std::string localId;
    };
    FrameBuffers frameBuffers_;
};

class NetworkFunctionClass {
public:
    static constexpr double kHandOverMs = 2000;
    static constexpr double kRespawnSeconds = 6;
    static constexpr const char* kResultAlertTitle = " NOT Coming From Server : ";

    explicit NetworkFunctionClass(std::shared_ptr<NetworkFunctionState> state);

    // A new object on the same state, with its own PlayerClass and EncodeDecode; the fighters'
    // reconnect reaches the receiver through it from now on.
    NetworkFunctionClass new_() const;

    // The in-match map replaces the connection manager's: entry, message, loss and error.
    void setCallback();
    // Calibration starts over: no samples, no answer counted, no probe pending.
    void resetPingVars();
    // A clock probe stamped now.
    void sendProbe();
    // The in-match reconnect has entered again: the in-match map back, every fighter's buffer
    // emptied, a recalibration.
    void rejoined();
    // The match is over for the receiver (given up or left): the pending probe and the hand-over
    // to the game-over screen go quiet.
    void clear();

    // The in-match map's handlers.
    void onMessage(const nlohmann::json& record);
    void onJoinLobby(const nlohmann::json& reply);
    void onDisconnect();

    // The local player's result into the store; missing points or experience are shown in an alert.
    void applyMatchResult(const MatchResult& result);

    const net::ClockCalibrator& calibrator() const { return m_->calibrator_; }
    PlayerClass& players() { return players_; }

private:
    NetworkFunctionState& st() const { return *m_; }
    double wallNow() const;
    void onMsg(const nlohmann::json& msg);
    void applyFrame(const std::string& text);
    void onPingAnswer(double t1);
    void endOfGame();
    // A record of the end-of-game map: the local player's entry of its `data` is the result.
    void onResultRecord(const nlohmann::json& record);
    void handOver();

    std::shared_ptr<NetworkFunctionState> m_;
    PlayerClass players_;
    EncodeDecode codec_;
};

}  // namespace match
