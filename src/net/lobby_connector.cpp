#include "net/lobby_connector.h"

#include <cmath>

#include "engine/core/liveness.h"
#include "engine/core/log.h"
#include "engine/storage/preferences.h"
#include "net/clock_calibrator.h"
#include "net/pomelo_networker.h"
#include "net/reply_fields.h"

namespace net {

namespace {

const char* kWhere = "LobbyConnetor";

// The connector's texts, together.
const char* kConnectingLost = "Connecting to the server..";
const char* kStartingCountdown = "Starting..";
const char* kCalibrated = "STARTING...";
const char* kOopsTitle = "Oops!";
const char* kOopsText = "Sorry, could not join the game. Please try again.";
// Shown when a player's record names no character that findCharacter knows.
const char* kFallbackAvatar = "r2";

// Gives null for a body that is not an object, so lookups can be chained on untrusted shapes. The
// pointer leads into body and is good only as long as body is.
const nlohmann::json* field(const nlohmann::json& body, const char* key) {
    if (!body.is_object()) return nullptr;
    auto it = body.find(key);
    return it == body.end() ? nullptr : &*it;
}

std::optional<std::string> textField(const nlohmann::json& body, const char* key) {
    const auto* v = field(body, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

}  // namespace

// The functions hold the manager weakly, so the port does not keep it alive; once it is gone they
// do nothing and isConnected answers false. Without a manager the functions stay empty, which is
// why the session tests each one before calling it.
LobbyNetwork lobbyNetworkOf(const std::shared_ptr<PomeloNetworker>& networker) {
    LobbyNetwork n;
    if (!networker) return n;
    std::weak_ptr<PomeloNetworker> weak = networker;
    n.probe = [weak](std::function<void()> reachable, std::function<void()> offline) {
        if (auto cm = weak.lock()) cm->networkConnection(std::move(reachable), std::move(offline));
    };
    n.isConnected = [weak] {
        auto cm = weak.lock();
        return cm && cm->isConnected();
    };
    n.setCallbacks = [weak](ListenerMap map) {
        if (auto cm = weak.lock()) cm->setCallbacks(std::move(map));
    };
    n.setEmptyCallbacks = [weak] {
        if (auto cm = weak.lock()) cm->setEmptyCallbacks();
    };
    n.joinRandomRoom = [weak](nlohmann::json options, LobbyNetwork::Callback reply,
                              std::function<void()> notConnected) {
        if (auto cm = weak.lock()) cm->joinRandomRoom(std::move(options), std::move(reply), std::move(notConnected));
    };
    n.leaveRoom = [weak] {
        if (auto cm = weak.lock()) cm->leaveRoom();
    };
    n.setRID = [weak](const std::optional<std::string>& rid) {
        if (auto cm = weak.lock()) cm->setRID(rid);
    };
    n.notify = [weak](const std::string& route, const nlohmann::json& body) {
        if (auto cm = weak.lock()) cm->notify(route, body);
    };
    n.showDisconnection = [weak] {
        if (auto cm = weak.lock()) cm->showDisconnection();
    };
    return n;
}

// ---- one start ----

class LobbyConnetor::Session : public std::enable_shared_from_this<Session> {
public:
    struct Args {
        std::shared_ptr<engine::display::Group> parent;
        std::string shortCode;
        std::function<void()> onLeave, onLobbyDisconnect;
        bool reconnect = false;
    };

    // The services are copied, so a session that is still finishing a callback does not depend on
    // the connector's own copy.
    Session(const LobbyConnectorServices& services, Args args)
        : s_(services), a_(std::move(args)), calibrator_(ClockCalibrator::kLobbyProbeGapMs) {}
    ~Session() { cancelWatchdog(); }

    void begin();
    void joinRoom();
    // A later start took over, or the connector is going: everything of this start goes quiet and
    // its pop-up goes without a word.
    void end();

    Phase phase() const { return phase_; }
    std::shared_ptr<LobbyPopupPort> popup() const { return lobby_; }
    int answers() const { return calibrator_.answers(); }

private:
    // fn while this start lives (its reply, the leave's delayed step).
    template <class Fn>
    auto sessionStep(Fn fn) {
        // Used for what must still work after the room has ended: the probe's answers, the room
        // reply, the Leave button and the delayed leave.
        return life_.guard([this, fn = std::move(fn)](auto&&... args) mutable {
            auto self = shared_from_this();  // a callback may start anew and drop this start
            fn(std::forward<decltype(args)>(args)...);
        });
    }
    // fn while the room goes on: not left, not given up, not handed over, and the pop-up still up.
    template <class Fn>
    auto roomStep(Fn fn) {
        // Checks the pop-up before each step, so the steps may use lobby_ without a test. A step
        // already running is not stopped when it ends the room itself; it has to check room_ if it
        // goes on afterwards.
        return room_.guard([this, fn = std::move(fn)](auto&&... args) mutable {
            if (!life_.alive()) return;
            auto self = shared_from_this();
            if (!lobby_ || !lobby_->isShowing()) {
                engine::log::info(kWhere, "the lobby pop-up is gone: this start ends");
                endRoom();
                phase_ = Phase::Ended;
                return;
            }
            fn(std::forward<decltype(args)>(args)...);
        });
    }
    // Without a runtime the step is dropped, not run at once.
    void after(double ms, std::function<void()> fn) {
        if (s_.runtime) s_.runtime->timers().after(ms, std::move(fn));
    }
    double wallNow() const { return s_.runtime ? s_.runtime->clock().wallMs() : 0; }
    // Needs s_.store to be set. Callers test it first, or are reached only through onMessage's
    // test, as onPingAnswer and handOver are.
    frame::SetGetClass store() const { return frame::SetGetClass(*s_.store); }

    void onReachable();
    void onRoomReply(const nlohmann::json& reply);
    void installRoomMap();
    void onMessage(const nlohmann::json& body);
    void addPlayer(const nlohmann::json& record);
    void handleStartData(const nlohmann::json& startData);
    void keepMatchCountdown(const nlohmann::json& body);
    void sendProbe();
    void onPingAnswer(double t1);
    void handOver(const ClockEstimate& estimate);
    void attemptRejoin();
    void checkRejoin();
    void giveUpRejoin();
    void onLeavePressed(LobbyPopupPort::Close close);
    void finishLeave(const LobbyPopupPort::Close& close);
    void disconnectionPath();
    void destroyPopup();
    void endRoom();
    void armWatchdog();
    void cancelWatchdog();
    void playSound(std::string_view key) {
        if (s_.playSound) s_.playSound(key, {.volume = kSoundVolume, .loops = 0});
    }
    void runOnLeave() {
        auto fn = a_.onLeave;
        if (fn) fn();
    }

    LobbyConnectorServices s_;
    Args a_;
    std::shared_ptr<LobbyPopupPort> lobby_;
    Phase phase_ = Phase::Probing;
    bool answered_ = false;  // the room reply has come
    bool leaving_ = false;   // the Leave button was released
    bool left_ = false;      // the room was left (or the connector gave up)
    bool awaiting_ = true;   // no answer to a ping of this start yet
    int attempts_ = 0;       // rejoin attempts
    nlohmann::json rejoinData_;
    ClockCalibrator calibrator_;
    engine::TimerId watchdog_ = 0;
    engine::Liveness life_;  // the whole start
    engine::Liveness room_;  // the room: ends on leave, give-up, hand-over, failure or the pop-up's end
};

// Runs neither onLeave nor onLobbyDisconnect and sends no leaveRoom. lobby_ is emptied before
// destroy, so anything called from there finds no pop-up.
void LobbyConnetor::Session::end() {
    endRoom();
    life_.end();
    phase_ = Phase::Ended;
    if (auto p = std::move(lobby_)) p->destroy();
}

void LobbyConnetor::Session::begin() {
    auto& n = s_.network;
    if (!n.probe) {
        engine::log::error(kWhere, "no connection manager to reach the server with");
        disconnectionPath();
        return;
    }
    n.probe(sessionStep([this] { onReachable(); }), sessionStep([this] {
                engine::log::warn(kWhere, "the file store cannot be reached");
                disconnectionPath();
            }));
}

void LobbyConnetor::Session::onReachable() {
    auto& n = s_.network;
    // A successful probe does not prove that the game connection is up, so both are required
    // before the pop-up is shown.
    if (!n.isConnected || !n.isConnected()) {
        disconnectionPath();
        return;
    }
    lobby_ = s_.newLobby ? s_.newLobby() : nullptr;
    if (!lobby_) {
        engine::log::error(kWhere, "no lobby pop-up to show");
        disconnectionPath();
        return;
    }
    // Guarded by the session and not by the room, so Leave still works when the room has ended but
    // the pop-up stays, as when the match scene does not open.
    lobby_->create(a_.parent, sessionStep([this](LobbyPopupPort::Close close) { onLeavePressed(std::move(close)); }));

    // Until the room reply: a re-entry after a lost connection asks for the room again.
    ListenerMap first;
    first[PomeloNetworker::ON_JOIN_LOBBY] = roomStep([this](const nlohmann::json&) {
        // The listeners are cleared before the delay so that another entry during it does not ask
        // for the room a second time.
        if (s_.network.setEmptyCallbacks) s_.network.setEmptyCallbacks();
        after(kRejoinRequestDelayMs, roomStep([this] { joinRoom(); }));
    });
    // An error before the room reply does not end the start; the reply itself, or the
    // not-connected callback, decides.
    first[PomeloNetworker::ON_ERROR] = [](const nlohmann::json&) {};
    first[PomeloNetworker::ON_DISCONNECT] =
        roomStep([this](const nlohmann::json&) { lobby_->updateText(std::string(kConnectingLost)); });
    if (n.setCallbacks) n.setCallbacks(std::move(first));
    joinRoom();
}

void LobbyConnetor::Session::joinRoom() {
    // A request after the room or the session has ended does nothing. The connector's public
    // joinRoom comes through here too.
    if (!room_.alive() || !life_.alive()) return;
    phase_ = Phase::Requesting;
    // Cleared for a repeated request as well, so that Leave waits for the new reply instead of
    // relying on an old one.
    answered_ = false;
    nlohmann::json options = {
        {"char", a_.shortCode}, {"v", s_.values ? s_.values->APP_VERSION_CODE : 0}, {"p", s_.platform}};
    if (s_.store) {
        if (const auto& name = store().getUserName()) options["username"] = *name;
    }
    if (!s_.network.joinRandomRoom) {
        disconnectionPath();
        return;
    }
    s_.network.joinRandomRoom(std::move(options),
                              sessionStep([this](const nlohmann::json& reply) { onRoomReply(reply); }),
                              sessionStep([this] { disconnectionPath(); }));
}

void LobbyConnetor::Session::onRoomReply(const nlohmann::json& reply) {
    if (!reply.is_object()) {
        engine::log::warn(kWhere, "a room reply that is not a record: " + reply.dump());
        return;
    }
    const auto* fail = field(reply, "fail");
    const bool failed = fail && fail->is_boolean() && fail->get<bool>();
    if (leaving_ || left_) {
        // The player left before the reply: a room that was given only needs leaving again.
        answered_ = true;
        if (left_ && !failed) {
            if (s_.network.leaveRoom) s_.network.leaveRoom();
            if (s_.network.setEmptyCallbacks) s_.network.setEmptyCallbacks();
        }
        return;
    }
    if (!room_.alive() || !lobby_) {
        engine::log::info(kWhere, "a room reply after this start ended: dropped");
        return;
    }
    if (failed) {
        const auto* error = field(reply, "error");
        engine::log::warn(kWhere, "the room request failed: " + (error ? error->dump() : std::string("(no error)")));
        runOnLeave();
        left_ = true;
        if (s_.network.leaveRoom) s_.network.leaveRoom();
        destroyPopup();
        disconnectionPath();
        return;
    }
    answered_ = true;
    const auto* users = field(reply, "users");
    const auto* rejoin = users ? field(*users, "msg") : nullptr;
    if (field(reply, "mid") && rejoin && rejoin->is_object()) {
        rejoinData_ = *rejoin;
        attemptRejoin();
    } else {
        phase_ = Phase::WaitingRoom;
        if (auto min = wholeField<int>(reply, "min", kWhere)) lobby_->updateMin(*min);
        if (users && users->is_array())
            for (const auto& u : *users) addPlayer(u);
    }
    installRoomMap();
}

// Replaces the listeners that begin installed. From here a lost connection ends the start, where
// before the room reply it only changed the text and waited for a re-entry.
void LobbyConnetor::Session::installRoomMap() {
    ListenerMap room;
    room[PomeloNetworker::ON_MESSAGE] = roomStep([this](const nlohmann::json& body) { onMessage(body); });
    room[PomeloNetworker::ON_ACTOR_JOIN] = roomStep([this](const nlohmann::json& body) {
        addPlayer(body);
        playSound(frame::AudioManager::LOBBY_JOIN);
    });
    room[PomeloNetworker::ON_ACTORS_JOIN] = roomStep([this](const nlohmann::json& body) {
        if (body.is_array())
            for (const auto& u : body) addPlayer(u);
    });
    room[PomeloNetworker::ON_ACTOR_LEAVE] = roomStep([this](const nlohmann::json& body) {
        auto name = textField(body, "name");
        if (!name) return;
        if (s_.store) store().setSkinList(true, std::nullopt, *name);
        lobby_->remove(*name);
    });
    // Both events share this step. The first to arrive ends the room, so the other one that often
    // follows does not run the disconnection path again.
    auto lost = roomStep([this](const nlohmann::json&) {
        calibrator_.reset();
        disconnectionPath();
    });
    room[PomeloNetworker::ON_ERROR] = lost;
    room[PomeloNetworker::ON_DISCONNECT] = lost;
    if (s_.network.setCallbacks) s_.network.setCallbacks(std::move(room));
}

void LobbyConnetor::Session::addPlayer(const nlohmann::json& record) {
    auto name = textField(record, "name");
    if (!name) return;
    std::string avatar = kFallbackAvatar;
    if (const auto* details = field(record, "details")) {
        if (auto code = textField(*details, "char"); code && frame::SetGetClass::findCharacter(*code)) avatar = *code;
    }
    lobby_->add(*name, avatar);
}

void LobbyConnetor::Session::onMessage(const nlohmann::json& body) {
    if (!body.is_object()) return;
    if (const auto* t = field(body, "t")) {
        if (t->is_number()) {
            const double seconds = t->get<double>();
            lobby_->setTimeCount(seconds);
            if (seconds <= kTimerSoundFrom && lobby_->getPlayerCount() > 1)
                playSound(frame::AudioManager::LOBBY_TIMER_SOUND);
        } else if (t->is_string()) {
            lobby_->setTimeCount(t->get<std::string>());
        }
    }
    // The steps above may have ended the room.
    if (!room_.alive()) return;
    if (phase_ == Phase::Starting || phase_ == Phase::Calibrating) keepMatchCountdown(body);
    const auto* msg = field(body, "msg");
    if (!msg || !msg->is_object()) return;
    if (textField(*msg, "mid") == "1") handleStartData(*msg);
    if (field(*msg, "t1")) {
        auto reply = ping::readReply(*msg);
        if (!reply) {
            engine::log::warn(kWhere, "a ping answer without a numeric t1 and a uid: " + msg->dump());
            return;
        }
        if (s_.store && reply->uid == store().getLocalID()) onPingAnswer(reply->t1);
    }
}

void LobbyConnetor::Session::keepMatchCountdown(const nlohmann::json& body) {
    // The match counts down while the clock is calibrated here: the match scene opens on the
    // countdown as it stands, not in play's look until the next push.
    const auto* wtm = field(body, "wtm");
    if (!wtm || !s_.store) return;
    if (!wtm->is_number()) {
        engine::log::warn(kWhere, "a match countdown that is not a number: " + wtm->dump() + "; ignored");
        return;
    }
    store().setCountdownTime(wtm->get<double>());
}

// Copies the start data into the store and sends the first probe. It runs for a pushed start and
// again for each rejoin attempt, so it must be repeatable: the calibrator is reset and the store's
// entries are set anew under the same ids.
void LobbyConnetor::Session::handleStartData(const nlohmann::json& startData) {
    phase_ = Phase::Starting;
    lobby_->setTimeCount(std::string(kStartingCountdown));
    if (auto rid = textField(startData, "rid"); rid && s_.network.setRID) s_.network.setRID(rid);
    calibrator_.reset();
    if (!s_.store) return;
    frame::SetGetClass sg = store();
    const auto localId = sg.getLocalID();
    bool localFound = false;
    int players = 0;
    for (const auto& [id, value] : startData.items()) {
        if (!value.is_object()) continue;  // mid, rid
        const frame::StartDataEntry e = frame::StartDataEntry::fromJson(value);
        // Only entries whose i is set count as players. Of three records, one without i, all three
        // names are stored but the player count becomes 2.
        if (e.i) {
            sg.setIndexs(id, e.i, e.n);
            ++players;
        }
        sg.setPlayerNames(id, e.username);
        if (e.s && e.c) sg.setSkinList(false, frame::SkinRecord{e.s, e.c, e.x, e.y}, id);
        if (e.bS && e.bR) sg.setBulletList(frame::BulletParams{e.bR, e.bS}, id);
        // The local player's record also supplies the map id; the others go to the table of other
        // players under their i.
        if (localId && id == *localId) {
            localFound = true;
            sg.setLocalPlayer(e);
            sg.setLocalPlayerIndex(e.i);
            sg.setMapId(e.m);
        } else {
            sg.setOtherPlayersInfoTable(e.i, e);
        }
    }
    sg.setPlayerCount(players);
    // Without the local player's record no probe goes out, and with no answer to wait for, the
    // watchdog armed below is what ends a pushed start.
    if (localFound) sendProbe();
    else engine::log::warn(kWhere, "start data without the local player");
    armWatchdog();
}

void LobbyConnetor::Session::sendProbe() {
    if (!s_.store) return;
    const auto localId = store().getLocalID();
    if (!localId) return;
    const double now = wallNow();
    // Noted before the notification goes out, with the same time that the probe carries, so that
    // the round trip is measured from the value the server is sent.
    calibrator_.probeSent(now);
    if (s_.network.notify) s_.network.notify(ping::kRoute, ping::probe(*localId, now));
    armWatchdog();
}

void LobbyConnetor::Session::onPingAnswer(double t1) {
    // Cleared before the calibrator judges the answer: even a stray one proves that the server
    // responds, which stops further rejoin attempts.
    awaiting_ = false;
    const double now = wallNow();
    // On a reconnect the stored receive time is left as it was.
    if (!a_.reconnect) store().setLastMsgReceiveTime(now);
    switch (calibrator_.answer(t1, now)) {
        case ClockCalibrator::Outcome::Stray:
            engine::log::debug(kWhere, "a ping answer with no probe waiting for it");
            return;
        case ClockCalibrator::Outcome::NextProbe:
            phase_ = Phase::Calibrating;
            // The deadline now covers the gap before the next probe, and sendProbe renews it. Ten
            // gaps of 500 ms make a calibration last at least 5000 ms, plus eleven round trips, so
            // a deadline set once at the start would have to allow for that.
            armWatchdog();
            after(calibrator_.probeGapMs(), roomStep([this] { sendProbe(); }));
            return;
        case ClockCalibrator::Outcome::Calibrated:
            lobby_->updateText(std::string(kCalibrated));
            handOver(*calibrator_.estimate());
            return;
        case ClockCalibrator::Outcome::Failed:
            lobby_->updateText(std::string(kCalibrated));
            engine::log::warn(kWhere, "no cluster among the ping samples: the clock cannot be calibrated");
            disconnectionPath();
            return;
    }
}

void LobbyConnetor::Session::handOver(const ClockEstimate& estimate) {
    // Ended first, so that neither a late push nor the watchdog can run the disconnection path
    // while the match scene opens.
    endRoom();
    phase_ = Phase::Ended;
    frame::SetGetClass sg = store();
    // The estimate is stored before openMatch is called, so the scene can read it from its first
    // step.
    sg.setRoundTripTime(estimate.rtt);
    sg.setServerClockOffSet(estimate.offset);
    if (s_.preferences) s_.preferences->save({{"serverClockOffSetAvg", estimate.offset}});
    if (const auto& localId = sg.getLocalID(); localId && s_.network.notify)
        s_.network.notify(ping::kRoute, ping::result(*localId, estimate.rtt));
    const nlohmann::json params = {{"reconnect", a_.reconnect}};
    engine::log::info(kWhere, "clock calibrated (offset " + std::to_string(estimate.offset) + " ms, rtt " +
                                  std::to_string(estimate.rtt) + " ms): to the match scene with " + params.dump());
    // The pop-up goes only once the scene has opened. If it does not, the pop-up stays with its
    // Leave button working, though the room's steps have ended.
    if (s_.openMatch && s_.openMatch(params)) {
        destroyPopup();
    } else {
        engine::log::warn(kWhere, "the match scene does not open: the lobby stays as it is");
    }
}

// ---- rejoin ----

void LobbyConnetor::Session::attemptRejoin() {
    if (!awaiting_) return;
    ++attempts_;
    engine::log::info(kWhere, "rejoin attempt " + std::to_string(attempts_));
    // Replays the saved start data, which resets the calibrator and sends a new probe; an
    // unanswered earlier probe is forgotten.
    handleStartData(rejoinData_);
    after(kRejoinCheckMs, roomStep([this] { checkRejoin(); }));
}

void LobbyConnetor::Session::checkRejoin() {
    // Once an answer has come the calibration goes on, whatever the attempt.
    if (!awaiting_) return;
    // The test follows the wait, so the last attempt gets its full kRejoinCheckMs before the
    // session gives up.
    if (attempts_ < kRejoinAttempts) attemptRejoin();
    else giveUpRejoin();
}

// Ends with an alert and onLeave, as if the player had left; onLobbyDisconnect and
// showDisconnection are not used here.
void LobbyConnetor::Session::giveUpRejoin() {
    engine::log::warn(kWhere, "no ping answer to " + std::to_string(attempts_) + " rejoin attempts: given up");
    endRoom();
    phase_ = Phase::Ended;
    if (s_.showAlert) s_.showAlert({kOopsTitle, kOopsText, {"ok"}}, [](int) {});
    runOnLeave();
    left_ = true;
    if (s_.network.leaveRoom) s_.network.leaveRoom();
    destroyPopup();
}

// ---- leave ----

void LobbyConnetor::Session::onLeavePressed(LobbyPopupPort::Close close) {
    // The listeners, the samples and the room's steps go at once, whether or not the room reply
    // has come, so nothing can start the match while the leave is pending.
    if (s_.network.setEmptyCallbacks) s_.network.setEmptyCallbacks();
    if (s_.store) store().setSkinList(true);
    calibrator_.reset();
    endRoom();
    leaving_ = true;
    phase_ = Phase::Ended;
    // With the reply in, the room is known and can be left right away. close has then already run,
    // so finishLeave gets none.
    if (answered_) {
        if (close) close();
        finishLeave(nullptr);
        return;
    }
    // Without a reply the pop-up stays up for the delay, giving the reply time to come first. A
    // session step is needed, as the room has just ended.
    after(kLeaveWithoutReplyMs, sessionStep([this, close] { finishLeave(close); }));
}

void LobbyConnetor::Session::finishLeave(const LobbyPopupPort::Close& close) {
    runOnLeave();
    left_ = true;
    if (s_.network.leaveRoom) s_.network.leaveRoom();
    // lobby_ is emptied without destroy, since closing belongs to the pop-up's own close here. The
    // local pointer keeps the pop-up alive until close has returned.
    auto forgotten = std::move(lobby_);
    if (close) close();
}

// ---- ends ----

void LobbyConnetor::Session::disconnectionPath() {
    // The common end for failures. The pop-up is gone before the caller's callback and the
    // disconnection notice run, so neither of them finds the old lobby still showing.
    endRoom();
    phase_ = Phase::Ended;
    destroyPopup();
    auto onDisconnect = a_.onLobbyDisconnect;
    if (onDisconnect) onDisconnect();
    if (s_.network.showDisconnection) s_.network.showDisconnection();
}

void LobbyConnetor::Session::destroyPopup() {
    endRoom();
    // Moving the pointer out makes a second call harmless: the paths that end a start may each
    // come through here.
    if (auto p = std::move(lobby_)) p->destroy();
}

void LobbyConnetor::Session::endRoom() {
    // Final for this session: nothing renews room_, so going on needs a new start. Calling it
    // again changes nothing.
    room_.end();
    cancelWatchdog();
}

// Limits the silence between steps, not the whole start, because each probe and each sample
// replaces the timer with a fresh one. A startTimeoutMs of zero or less turns it off.
void LobbyConnetor::Session::armWatchdog() {
    if (!s_.runtime || s_.startTimeoutMs <= 0) return;
    cancelWatchdog();
    watchdog_ = s_.runtime->timers().after(
        s_.startTimeoutMs, roomStep([this] {
            engine::log::warn(kWhere, "the match start stalled for " + std::to_string(s_.startTimeoutMs) + " ms");
            calibrator_.reset();
            disconnectionPath();
        }));
}

void LobbyConnetor::Session::cancelWatchdog() {
    if (s_.runtime && watchdog_) s_.runtime->timers().cancel(watchdog_);
    // Zero means that no timer is set, so cancelling twice does not touch a stale id.
    watchdog_ = 0;
}

// ---- the connector ----

LobbyConnetor::LobbyConnetor(LobbyConnectorServices services) : s_(std::move(services)) {}

LobbyConnetor::~LobbyConnetor() {
    // Ended explicitly, because dropping the pointer would not destroy the pop-up.
    if (auto old = std::move(current_)) old->end();
}

void LobbyConnetor::start(std::shared_ptr<engine::display::Group> parentGroup, std::string shortCode,
                          std::function<void()> onLeave, std::function<void()> onLobbyDisconnect, bool reconnectFlag) {
    // current_ is already empty while the old session ends, so a call made from its pop-up's
    // destroy does not reach it.
    if (auto old = std::move(current_)) old->end();
    engine::log::info(kWhere, std::string("start with ") + shortCode + (reconnectFlag ? " (rejoin)" : ""));
    current_ =
        std::make_shared<Session>(s_, Session::Args{std::move(parentGroup), std::move(shortCode), std::move(onLeave),
                                                    std::move(onLobbyDisconnect), reconnectFlag});
    // begin may fail at once and run the caller's onLobbyDisconnect, which may call start again
    // and replace current_. This copy keeps the session alive until begin returns.
    auto session = current_;
    session->begin();
}

void LobbyConnetor::joinRoom() {
    if (auto session = current_) session->joinRoom();
}

LobbyConnetor::Phase LobbyConnetor::phase() const { return current_ ? current_->phase() : Phase::None; }
std::shared_ptr<LobbyPopupPort> LobbyConnetor::popup() const { return current_ ? current_->popup() : nullptr; }
int LobbyConnetor::answerCount() const { return current_ ? current_->answers() : 0; }

}  // namespace net
