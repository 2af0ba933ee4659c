#include "match/network_function_class.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "engine/core/log.h"
#include "frame/module_keys.h"

namespace match {

namespace {

constexpr const char* kWhere = "NetworkFunctionClass";

// A decoded field (digits, a decimal point) as a number; nothing for anything else.
std::optional<double> number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text has to be consumed: "12.5" gives 12.5, while "12a" stops at the "a" and gives
    // nothing. from_chars also reads "inf" and "nan", which isfinite turns away.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// A clock field of a push: a number, or nothing (logged) for anything else.
std::optional<double> clockField(const nlohmann::json& record, const char* key) {
    auto it = record.find(key);
    // An absent field is no error and goes unlogged; the warning is for one that is present with
    // the wrong kind.
    if (it == record.end()) return std::nullopt;
    if (it->is_number()) return it->get<double>();
    engine::log::warn(kWhere, std::string("a push whose \"") + key + "\" is not a number: " + it->dump() + "; ignored");
    return std::nullopt;
}

// A decoded text into a record's text, in the storage the record's text already has.
void assignText(std::optional<std::string>& to, std::string_view text) {
    if (to) to->assign(text);
    else to.emplace(text);
}
// The same for a text the frame may lack: then the record's is absent too.
template <class Text>
void assignText(std::optional<std::string>& to, const std::optional<Text>& text) {
    if (text) assignText(to, std::string_view(*text));
    else to.reset();
}

// Keeps log lines short: a dump over 120 bytes becomes its first 120 and "...", 123 in all.
std::string shortDump(const nlohmann::json& v) {
    constexpr std::size_t kMax = 120;
    std::string s = v.dump();
    if (s.size() > kMax) s = s.substr(0, kMax) + "...";
    return s;
}

}  // namespace

// ---- the result ----------------------------------------------------------------------------------

MatchResult MatchResult::fromJson(const nlohmann::json& entry) {
    // An entry that is not an object gives a result with every field empty, which applyMatchResult
    // then reports as lacking both points and experience.
    MatchResult r;
    if (!entry.is_object()) return r;
    if (auto it = entry.find("points"); it != entry.end() && it->is_number()) r.points = it->get<double>();
    if (auto it = entry.find("profile"); it != entry.end() && it->is_object()) r.profile = *it;
    if (auto it = entry.find("boost"); it != entry.end() && it->is_object()) r.boost = *it;
    return r;
}

std::optional<double> MatchResult::exp() const {
    if (!profile) return std::nullopt;
    auto it = profile->find("exp");
    if (it == profile->end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// ---- the shared state ----------------------------------------------------------------------------

NetworkFunctionState::NetworkFunctionState(NetworkFunctionServices services, PlayerClass players)
    : s_(std::move(services)), store_(*s_.store), players_(std::move(players)) {}

// The runtime's timers are not owned by this state, so the two that may be pending are cancelled
// before it goes.
NetworkFunctionState::~NetworkFunctionState() {
    if (!s_.runtime) return;
    for (auto id : {probeTimer_, handOver_})
        if (id) s_.runtime->timers().cancel(id);
}

// m_ is declared ahead of players_ and codec_, so it is already set when their initialisers read
// through it.
NetworkFunctionClass::NetworkFunctionClass(std::shared_ptr<NetworkFunctionState> state)
    : m_(std::move(state)), players_(m_->players_), codec_(m_->store_) {}

NetworkFunctionClass NetworkFunctionClass::new_() const {
    NetworkFunctionClass n(m_);
    n.players_ = players_.new_();
    // The link captures the state and not n, which is a value the caller may drop at once.
    auto* raw = m_.get();
    ReceiverLink link;
    link.rejoined = m_->life_.guard([raw] { NetworkFunctionClass(raw->shared_from_this()).rejoined(); });
    link.matchLeft = m_->life_.guard([raw] { NetworkFunctionClass(raw->shared_from_this()).clear(); });
    n.players_.setReceiverLink(std::move(link));
    return n;
}

// Without a runtime the time reads 0.
double NetworkFunctionClass::wallNow() const { return st().s_.runtime ? st().s_.runtime->clock().wallMs() : 0; }

// ---- the map -------------------------------------------------------------------------------------

void NetworkFunctionClass::setCallback() {
    auto& m = st();
    if (!m.s_.network.setCallbacks) return;
    auto* raw = m_.get();
    // Called when a push arrives, not now: each handler makes its own object from the state,
    // whatever has become of the one that ran setCallback.
    auto self = [raw] { return NetworkFunctionClass(raw->shared_from_this()); };
    net::ListenerMap map;
    map[net::pomelo_client_class::ON_JOIN_LOBBY] =
        m.life_.guard([self](const nlohmann::json& reply) { self().onJoinLobby(reply); });
    map[net::pomelo_client_class::ON_MESSAGE] =
        m.life_.guard([self](const nlohmann::json& record) { self().onMessage(record); });
    map[net::pomelo_client_class::ON_DISCONNECT] =
        m.life_.guard([self](const nlohmann::json&) { self().onDisconnect(); });
    // An error changes nothing in the match. The handler captures nothing, so it needs no guard.
    map[net::pomelo_client_class::ON_ERROR] = [](const nlohmann::json&) {};
    m.s_.network.setCallbacks(std::move(map));
}

void NetworkFunctionClass::onJoinLobby(const nlohmann::json&) {
    // The link came back by itself and entered again under the match's map: the server sends this
    // player's match pushes to the new connection only once it is told so.
    st().s_.network.send(PlayerClass::kInGameReconnectRoute, nlohmann::json::object());
    // With their buffers empty the fighters stay where they are until two new states have come,
    // instead of being moved by states from before the break.
    players_.resetBuffers();
    resetPingVars();
    sendProbe();
}

void NetworkFunctionClass::onDisconnect() {
    // The answers to come would be measured against a probe of the lost connection.
    resetPingVars();
}

void NetworkFunctionClass::rejoined() {
    resetPingVars();
    // Unlike onJoinLobby, this follows a reconnect that ran under a map of its own, so the match's
    // map has to go back in. It does so before the probe is sent, so that the answer finds
    // onMessage.
    setCallback();
    players_.resetBuffers();
    sendProbe();
}

void NetworkFunctionClass::clear() {
    auto& m = st();
    if (m.s_.runtime) {
        // Taken by address so that the ids are zeroed as well as cancelled; a stale id would be
        // cancelled again later.
        for (auto* id : {&m.probeTimer_, &m.handOver_}) {
            if (*id) m.s_.runtime->timers().cancel(*id);
            *id = 0;
        }
    }
    m.calibrator_.reset();
    // This silences the hand-over, which is guarded by match_. The map's handlers and the probe
    // timer are guarded by life_ and are not affected by the renewal.
    m.match_.renew();
}

// ---- the clock -----------------------------------------------------------------------------------

void NetworkFunctionClass::resetPingVars() {
    auto& m = st();
    // A probe chain still waiting for its next step ends here: a new chain measures its own answers.
    if (m.probeTimer_ && m.s_.runtime) m.s_.runtime->timers().cancel(m.probeTimer_);
    m.probeTimer_ = 0;
    m.calibrator_.reset();
}

void NetworkFunctionClass::sendProbe() {
    auto& m = st();
    // sendProbe is called directly as well as by the timer, so a waiting step is dropped first and
    // at most one is ever pending.
    if (m.probeTimer_ && m.s_.runtime) m.s_.runtime->timers().cancel(m.probeTimer_);
    m.probeTimer_ = 0;
    const auto& localId = m.store_.getLocalID();
    if (!localId) {
        engine::log::warn(kWhere, "no local player id: no clock probe");
        return;
    }
    // One reading of the clock serves both calls, so the time written in the probe is exactly the
    // one the calibrator was told.
    const double now = wallNow();
    m.calibrator_.probeSent(now);
    m.s_.network.send(net::ping::kRoute, net::ping::probe(*localId, now));
}

void NetworkFunctionClass::onPingAnswer(double t1) {
    auto& m = st();
    using Outcome = net::ClockCalibrator::Outcome;
    switch (m.calibrator_.answer(t1, wallNow())) {
        case Outcome::Stray: engine::log::debug(kWhere, "a ping answer with no probe waiting for it"); return;
        case Outcome::NextProbe:
            if (m.s_.runtime) {
                auto* raw = m_.get();
                m.probeTimer_ = m.s_.runtime->timers().after(m.calibrator_.probeGapMs(), m.life_.guard([raw] {
                    // Zeroed first, or sendProbe would try to cancel the very timer that is
                    // running it.
                    raw->probeTimer_ = 0;
                    NetworkFunctionClass(raw->shared_from_this()).sendProbe();
                }));
            }
            return;
        case Outcome::Calibrated: {
            const net::ClockEstimate e = *m.calibrator_.estimate();
            // The round trip is used by the fighters' stale-state test, the offset by both
            // buffering and interpolation; without an offset neither of those does anything.
            m.store_.setRoundTripTime(e.rtt);
            m.store_.setServerClockOffSet(e.offset);
            if (m.s_.preferences) m.s_.preferences->save({{"serverClockOffSetAvg", e.offset}});
            if (const auto& localId = m.store_.getLocalID())
                m.s_.network.send(net::ping::kRoute, net::ping::result(*localId, e.rtt));
            engine::log::info(kWhere, "clock calibrated again: offset " + std::to_string(e.offset) + " ms, rtt " +
                                          std::to_string(e.rtt) + " ms");
            // onMsg drops state frames while this flag is set, so clearing it is what lets the
            // fighters move again after a reconnect.
            m.store_.setIsReconnectPopVisible(false);
            players_.hideReconnet();
            return;
        }
        case Outcome::Failed:
            // As a reconnect that does not come back: the match is left through the notice, and
            // nothing reconnects behind it.
            engine::log::warn(kWhere, "no cluster among the ping samples: the clock cannot be calibrated");
            players_.giveUp();
            return;
    }
}

// ---- messages ------------------------------------------------------------------------------------

void NetworkFunctionClass::onMessage(const nlohmann::json& record) {
    auto& m = st();
    // Stamped before any check, so a push that is then dropped still counts as received.
    m.store_.setLastMsgReceiveTime(wallNow());
    if (!record.is_object()) {
        engine::log::warn(kWhere, "a push that is not a record: " + shortDump(record) + "; ignored");
        return;
    }
    if (auto wtm = clockField(record, "wtm")) m.store_.setCountdownTime(*wtm);
    if (auto tm = clockField(record, "tm")) m.store_.setRoundTime(*tm);
    // The key's presence is what counts, not its value. endOfGame installs a new map, but that
    // serves later pushes only, so a result carried by this one is read here.
    if (record.contains("EOG")) {
        endOfGame();
        // The result may come with the end itself.
        if (record.contains("data")) onResultRecord(record);
    }
    // Still handled after an end of game: a frame in the same push can reach the store and the
    // buffers although the loop has stopped.
    if (auto msg = record.find("msg"); msg != record.end()) onMsg(*msg);
}

void NetworkFunctionClass::onMsg(const nlohmann::json& msg) {
    auto& m = st();
    const auto& localId = m.store_.getLocalID();
    if (msg.is_string()) {
        // applyFrame reads the local id without testing it, so this check has to come first.
        // Frames are also dropped while the reconnect pop-up shows, because the clock offset is
        // then being measured anew; ping answers below still pass, and they are what ends that
        // state.
        if (!localId || m.store_.getIsReconnectPopVisible().value_or(false)) return;
        applyFrame(msg.get_ref<const std::string&>());
        return;
    }
    if (!msg.is_object()) {
        engine::log::warn(kWhere, "a message of no known shape: " + shortDump(msg) + "; ignored");
        return;
    }
    // Tested before the other keys, so a record with a t1 is a ping answer whatever else it holds.
    if (msg.contains("t1")) {
        auto reply = net::ping::readReply(msg);
        if (!reply) {
            engine::log::warn(kWhere, "a ping answer without a numeric t1 and a uid: " + shortDump(msg) + "; ignored");
            return;
        }
        // An answer with another player's uid is skipped without a log line, as it is well formed.
        if (localId && reply->uid == *localId) onPingAnswer(reply->t1);
        return;
    }
    // The value is compared as a JSON string: "11" matches, the number 11 does not. Other values
    // are dropped quietly.
    if (auto mid = msg.find("mid"); mid != msg.end()) {
        // Every fighter's latest state once more; the message itself carries nothing used here.
        if (*mid == "11" && localId) players_.moveSet(*localId);
        return;
    }
    if (msg.contains("specData") || msg.contains("t2")) return;  // no spectator view
    engine::log::warn(kWhere, "a message of no known shape: " + shortDump(msg) + "; ignored");
}

void NetworkFunctionClass::applyFrame(const std::string& text) {
    auto& m = st();
    auto& buffers = m.frameBuffers_;
    const std::string& localId = buffers.localId.assign(*m.store_.getLocalID());
    codec_.decode(text, buffers.frame);
    const DecodedFrame& frame = buffers.frame;
    if (!frame.ts) return;
    const auto ts = number(*frame.ts);
    frame::PlayerInfo& info = buffers.info;
    for (const auto& [id, block] : frame.dataM) {
        // Every field written, each text into the storage it had: the record replaces the stored one.
        info.id.assign(id);
        info.x = number(block.x);
        info.y = number(block.y);
        assignText(info.f, block.f);
        assignText(info.JS, block.JS);
        info.ts = ts;
        info.health = number(block.hl);
        info.death = number(block.dc);
        info.kill = number(block.kc);
        assignText(info.killer, block.killer);
        info.respawn = block.respawn;
        if (info.health && *info.health > 0) m.store_.setAlive(true, id);
        m.store_.setPlayerInfoTable(info, id);
        if (block.killer) {
            m.store_.setAlive(false, id);
            const std::string killer(*block.killer);
            m.store_.setShooterVictimList(id, killer);
            players_.dead(id, killer);
            if (id == localId) m.store_.setRespawnTime(kRespawnSeconds);
        }
        if (block.respawn.value_or(false)) {
            m.store_.setAlive(true, id);
            players_.respawn(id);
        }
    }
    if (!frame.dataM.empty()) players_.moveSet(localId);

    for (const auto& [bid, shot] : frame.shootData) {
        frame::BulletInfo b;
        b.id = bid;
        b.ang = number(shot.a);
        b.pid = std::string(shot.pid);
        b.sound = true;
        m.store_.setNewBullet(b);
        m.store_.setBulletInfoTable(b, bid);
        players_.shoot(shot);
    }
    if (frame.bulletData.empty()) return;
    for (const auto& [bid, hit] : frame.bulletData) {
        frame::BulletInfo b;
        b.id = bid;
        b.r = hit.r;
        if (hit.vid) b.vid = std::string(*hit.vid);
        b.pid = std::string(hit.pid);
        // A hit whose shot never came has had no shot sound yet.
        b.sound = m.store_.getBulletInfoTable(bid) != nullptr;
        b.ts = ts;
        m.store_.setBulletInfoTable(b, bid);
    }
    players_.bulletSet(localId);
}

// ---- the end -------------------------------------------------------------------------------------

void NetworkFunctionClass::endOfGame() {
    auto& m = st();
    players_.stopRuntime();
    auto* raw = m_.get();
    if (m.s_.network.setCallbacks) {
        net::ListenerMap map;
        // From here a push reaches onResultRecord alone; clock fields, frames and ping answers are
        // no longer read.
        map[net::pomelo_client_class::ON_MESSAGE] = m.life_.guard([raw](const nlohmann::json& record) {
            NetworkFunctionClass(raw->shared_from_this()).onResultRecord(record);
        });
        m.s_.network.setCallbacks(std::move(map));
    }
    if (m.s_.network.setRID) m.s_.network.setRID(std::nullopt);
    if (!m.s_.runtime) return;
    auto& timers = m.s_.runtime->timers();
    // A second end restarts the 2000 ms instead of handing over twice.
    if (m.handOver_) timers.cancel(m.handOver_);
    m.handOver_ = timers.after(kHandOverMs, m.match_.guard([raw] {
        raw->handOver_ = 0;
        NetworkFunctionClass(raw->shared_from_this()).handOver();
    }));
}

void NetworkFunctionClass::handOver() {
    const auto& scenes = st().s_.scenes;
    // The player may have gone to another scene during the wait. If the current scene cannot be
    // told, nothing is switched either.
    if (!scenes.currentSceneName || scenes.currentSceneName() != frame::keys::GAME_SCENE) {
        engine::log::info(kWhere, "the match is no longer on screen: no hand-over to the game-over screen");
        return;
    }
    if (scenes.gotoScene) scenes.gotoScene(frame::keys::GAMEOVER_SCENE, "fade", nlohmann::json::object());
}

void NetworkFunctionClass::onResultRecord(const nlohmann::json& record) {
    auto& m = st();
    if (!record.is_object()) return;
    auto data = record.find("data");
    const auto& localId = m.store_.getLocalID();
    if (data == record.end() || !data->is_object() || !localId) return;
    auto mine = data->find(*localId);
    if (mine == data->end()) return;
    applyMatchResult(MatchResult::fromJson(*mine));
    // Raised last, when the result is already in the store. A record without the local player's
    // entry returns earlier and leaves the flag as it was.
    m.store_.setGameOverDataFlag(true);
}

void NetworkFunctionClass::applyMatchResult(const MatchResult& r) {
    auto& m = st();
    std::string missing;
    if (r.points) m.store_.setupgradePoint(*r.points);
    else missing += "\n points";
    const auto exp = r.exp();
    if (!exp) missing += "\n Exp";
    if (r.profile) m.store_.setProfileData(*r.profile);
    if (r.boost) m.store_.setBoostData(*r.boost);
    // Written even when empty, whereas absent points, profile or boost leave the stored values
    // alone.
    m.store_.setUserLvl(exp);
    // A missing boost is not reported. A missing profile shows up only as missing experience: a
    // result with nothing but points gives "\n Exp".
    if (missing.empty()) return;
    engine::log::warn(kWhere, "the match result lacks:" + missing);
    if (m.s_.alert) m.s_.alert(kResultAlertTitle, " " + missing, {"OK", "cancel"});
}

}  // namespace match
