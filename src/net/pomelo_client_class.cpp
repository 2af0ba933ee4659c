/*
 * Turns one protocol client's events into calls on a handler map, and wraps the room requests that
 * go the other way. An opened connection leads to the entry request, whose reply decides whether
 * the player counts as being in; only then does isConnected report true. The entry, the join
 * request and the setters share the ids kept in the preferences, so a room id written by one call
 * shapes the next request. A disconnect, an error or a clean takes the player out again until
 * another entry succeeds.
 */
#include "net/pomelo_client_class.h"

#include "engine/core/log.h"
#include "frame/module_keys.h"
#include "net/reply_fields.h"

namespace net {

namespace {
const char* kEntryRoute = "connector.entryHandler.entry";
const char* kJoinRoomRoute = "connector.roomHandler.joinRoom";
const char* kLeaveRoomRoute = "connector.roomHandler.leaveRoom";

// The push body: the event's data, or the whole event when it carries none.
nlohmann::json pushBody(const frame::BusEvent& e) {
    // Handlers of pushes therefore never get null: an onActorLeave event without data arrives as
    // an object whose name is "onActorLeave".
    if (!e.data.is_null()) return e.data;
    return nlohmann::json{{"name", e.name}};
}

}  // namespace

pomelo_client_class::pomelo_client_class(ServerLinkServices& services, ListenerMap params)
    : s_(services), params_(std::move(params)) {
    // Without a config or a loop pomelo_ stays null: connect, request and notify then do nothing,
    // and isConnected stays false.
    if (!s_.pomeloConfig || !s_.netLoop) return;
    // Bus events that arrive after this link is gone are dropped.
    auto guard = [this](auto fn) { return life_.guard(std::move(fn)); };
    pomelo::PomeloClient::Options o;
    o.host = s_.endpoint.host;
    o.port = s_.endpoint.port;
    o.secure = s_.endpoint.secure;
    o.useGate = false;
    o.autoConnect = true;
    if (!s_.endpoint.caFile.empty()) o.caFile = s_.endpoint.caFile;
    o.listeners["onc"] = guard([this](const frame::BusEvent&) { sendEntry(); });
    // The flag falls before the handler runs, so a handler that asks isConnected already gets
    // false.
    o.listeners["odis"] = guard([this](const frame::BusEvent&) {
        isInLobby_ = false;
        raise(ON_DISCONNECT, nullptr);
    });
    o.listeners["err"] = guard([this](const frame::BusEvent&) {
        isInLobby_ = false;
        raise(ON_ERROR, nullptr);
    });
    o.listeners["onChat"] = guard([this](const frame::BusEvent& e) {
        auto body = pushBody(e);
        if (s_.values) {
            // textR counts messages and textTR their size in bytes: a msg of "hello" adds 1 and 5,
            // while a body without a string msg adds only the 1.
            s_.values->textR += 1;
            if (body.is_object() && body.contains("msg") && body["msg"].is_string())
                s_.values->textTR += static_cast<long long>(body["msg"].get_ref<const std::string&>().size());
        }
        raise(ON_MESSAGE, body);
    });
    o.listeners["onActorJoin"] = guard([this](const frame::BusEvent& e) { raise(ON_ACTOR_JOIN, pushBody(e)); });
    o.listeners["onActorsJoin"] = guard([this](const frame::BusEvent& e) { raise(ON_ACTORS_JOIN, pushBody(e)); });
    o.listeners["onActorLeave"] = guard([this](const frame::BusEvent& e) { raise(ON_ACTOR_LEAVE, pushBody(e)); });
    pomelo_ = std::make_unique<pomelo::PomeloClient>(*s_.pomeloConfig, *s_.netLoop, std::move(o));
}

// Ends the guarded callbacks before the members go, so an event raised while pomelo_ is being
// destroyed cannot reach this object.
pomelo_client_class::~pomelo_client_class() { life_.end(); }

void pomelo_client_class::raise(const char* code, const nlohmann::json& data) {
    auto it = params_.find(code);
    if (it == params_.end() || !it->second) return;
    auto fn = it->second;  // the handler may replace the map that holds it
    fn(data);
}

void pomelo_client_class::connect() {
    if (pomelo_ && !pomelo_->isConnected()) pomelo_->connect();
}

bool pomelo_client_class::isConnected() const { return pomelo_ && pomelo_->isConnected() && isInLobby_; }

// Without a client the callback is dropped and never called, so a caller that must go on needs its
// own timeout.
void pomelo_client_class::request(const std::string& route, const nlohmann::json& body, Callback callback) {
    if (!pomelo_) return;
    if (s_.values) s_.values->textS += 1;
    pomelo_->request(route, body, std::move(callback));
}

void pomelo_client_class::notify(const std::string& route, const nlohmann::json& body) {
    if (!pomelo_) return;
    if (s_.values) {
        s_.values->textS += 1;
        // Only an array that starts with a string adds to the size; the empty object leaveRoom
        // sends raises textS alone.
        if (body.is_array() && !body.empty() && body[0].is_string())
            s_.values->textTS += static_cast<long long>(body[0].get_ref<const std::string&>().size());
    }
    pomelo_->notify(route, body);
}

// Ids that are not stored are left out, so with nothing stored the body is just e = 1.
void pomelo_client_class::sendEntry() {
    nlohmann::json body = nlohmann::json::object();
    if (auto uid = getStored(UID)) body["uid"] = *uid;
    if (auto rid = storedRoomId()) body["rid"] = *rid;
    if (auto sec = getStored(SEC_ID)) body["secid"] = *sec;
    body["e"] = 1;
    request(kEntryRoute, body, life_.guard([this](const nlohmann::json& reply) { onEntryReply(reply); }));
}

void pomelo_client_class::onEntryReply(const nlohmann::json& reply) {
    // A reply that carries an error is no entry: the player is not in, and nothing is stored.
    const bool failed = !reply.is_object() || reply.contains("error");
    isInLobby_ = !failed;
    if (!failed) {
        if (auto uid = idText(reply, "uid")) {
            store(UID, *uid);
            // A secid is stored only together with a uid; a reply without a uid changes neither.
            if (auto secid = idText(reply, "secid")) store(SEC_ID, *secid);
            if (s_.store) frame::SetGetClass(*s_.store).setLocalID(*uid);
        }
        if (reply.contains("details") && reply["details"].is_object()) {
            const auto& details = reply["details"];
            // Profile and boost are copied only as a pair, and stats only along with them;
            // otherwise the store keeps its earlier data.
            if (details.contains("profile") && details.contains("boost") && s_.store) {
                frame::SetGetClass sg(*s_.store);
                if (details.contains("stats")) sg.setStatsData(details["stats"]);
                sg.setProfileData(details["profile"]);
                sg.setBoostData(details["boost"]);
                const auto& p = details["profile"];
                if (p.is_object() && p.contains("exp") && p["exp"].is_number()) sg.setUserLvl(p["exp"].get<double>());
            }
            // Anything but a boolean true, a missing field included, empties the stored room id,
            // and a player still in the game scene is sent to the game-over scene. A reply without
            // details skips this and keeps the id.
            if (!(details.contains("exists") && details["exists"] == true)) {
                store(RID, "");
                if (s_.scenes.currentSceneName && s_.scenes.currentSceneName() == frame::keys::GAME_SCENE &&
                    s_.scenes.gotoScene)
                    s_.scenes.gotoScene(frame::keys::GAMEOVER_SCENE, "fade", nlohmann::json::object());
            }
        }
    } else {
        engine::log::warn("server link", "the entry was refused");
    }
    // Raised for a refused entry too, after the flag and the stored ids are settled; the handler
    // has to look at the reply to tell the two apart.
    raise(ON_JOIN_LOBBY, reply);
}

void pomelo_client_class::joinRandomRoom(nlohmann::json options, Callback callback) {
    if (!options.is_object()) options = nlohmann::json::object();
    if (s_.store) {
        if (auto played = frame::SetGetClass(*s_.store).getGamesPlayed(); played && *played == 1) options["played"] = 1;
    }
    // Stored values overwrite a rid or key the caller passed. With "ab12" as the only stored id
    // and empty options, the body is {"options": {"rid": "ab12"}}, give or take played.
    if (auto rid = storedRoomId()) options["rid"] = *rid;
    if (auto sec = getStored(SEC_ID)) options["key"] = *sec;
    // The wrapper holds only the callback and not this object, so it needs no guard, and an empty
    // callback is tolerated.
    request(kJoinRoomRoute, {{"options", options}}, [cb = std::move(callback)](const nlohmann::json& body) {
        if (cb) cb(body);
    });
}

void pomelo_client_class::leaveRoom() { notify(kLeaveRoomRoute, nlohmann::json::object()); }

void pomelo_client_class::store(const char* key, const std::string& value) {
    if (s_.appPreferences) s_.appPreferences->setPreferences(APP_GROUP, {{key, value}});
}

std::optional<std::string> pomelo_client_class::getStored(const char* key) const {
    return s_.appPreferences ? s_.appPreferences->getPreference(APP_GROUP, key) : std::nullopt;
}

std::optional<std::string> pomelo_client_class::storedRoomId() const {
    auto rid = getStored(RID);
    // An emptied id reads as no room, which is how storing "" makes later requests omit rid; "7"
    // is rejected as well, "42" passes.
    if (rid && rid->size() > 1) return rid;
    return std::nullopt;
}

void pomelo_client_class::setUID(const std::optional<std::string>& uid) {
    if (uid) store(UID, *uid);
}
void pomelo_client_class::setSID(const std::optional<std::string>& sid) {
    if (sid) store(SEC_ID, *sid);
}
std::optional<std::string> pomelo_client_class::getSID() const { return getStored(SEC_ID); }
// Unlike the other setters, which ignore a missing value, this one clears the stored id.
void pomelo_client_class::setRID(const std::optional<std::string>& rid) { store(RID, rid.value_or("")); }
void pomelo_client_class::setTime(const std::optional<std::string>& time) {
    if (time) store(JOIN_TIME, *time);
}

void pomelo_client_class::destroy() {
    if (pomelo_) pomelo_->disconnect();
}

void pomelo_client_class::clean() {
    if (pomelo_) pomelo_->clean();
    // Reset here directly, so isConnected is false after a clean until another entry is accepted.
    isInLobby_ = false;
}

}  // namespace net
