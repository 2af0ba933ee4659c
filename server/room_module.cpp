// "connector.roomHandler.*" and "connector.gameHandler.*": the rooms on the server's clock, the ping
// answers of the clock calibration, and the match routes of seated players, handed to the match of
// their room. The module is also the server's directory of running matches.
#include <utility>  // boost 1.74 asio needs it before its headers under C++20

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <list>
#include <map>
#include <memory>
#include <random>

#include "server/log.h"
#include "server/match_host.h"
#include "server/options.h"
#include "server/player_store.h"
#include "server/rooms.h"
#include "server/route_module.h"
#include "server/switches.h"

namespace server {

namespace {

namespace asio = boost::asio;

constexpr const char* kJoinRoom = "connector.roomHandler.joinRoom";
constexpr const char* kLeaveRoom = "connector.roomHandler.leaveRoom";
constexpr const char* kGetPing = "connector.gameHandler.getPing";
constexpr const char* kInGameReconnect = "connector.gameHandler.inGameReconnect";
constexpr const char* kGameRoutes = "connector.gameHandler.";
constexpr std::size_t kMaxUsername = 24;

bool isFighter(const std::string& code) {
    static const char* const codes[] = {"r1", "r2", "r3", "h1", "f1", "s1", "a1", "g1", "t1", "d1"};
    for (const char* c : codes)
        if (code == c) return true;
    return false;
}

long long wallMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

class RoomModule : public RouteModule, public MatchDirectory, private RoomMembers {
public:
    explicit RoomModule(ModuleContext& c)
        : context_(c),
          ownHost_(c.matchHost ? nullptr : makeArenaMatchHost(c)),
          rooms_(roomSettings(c.options), c.matchHost ? *c.matchHost : *ownHost_, *this, std::random_device{}()),
          timer_(c.io) {
        c.matches = this;
    }
    ~RoomModule() override {
        alive_.reset();
        for (auto& t : delayed_) t->cancel();
        if (context_.matches == this) context_.matches = nullptr;
    }

    bool handle(const std::string& route, const json& body, Peer& peer, json& reply) override {
        if (route == kJoinRoom) {
            reply = joinRoom(body, peer);
        } else if (route == kLeaveRoom) {
            // Only the connection that speaks for the player's seat (when one does) takes it away.
            if (!peer.uid().empty() && (!joinedOn_.count(peer.uid()) || seatedOn(peer)))
                rooms_.leave(peer.uid(), now());
        } else if (route == kGetPing) {
            ping(body, peer);
        } else if (route == kInGameReconnect) {
            if (peer.uid().empty() || !rooms_.reconnect(peer.uid(), now())) return false;
            joinedOn_[peer.uid()] = &peer;  // the match's pushes and intents are this connection's now
        } else if (route.rfind(kGameRoutes, 0) == 0) {
            if (!seatedOn(peer)) {
                context_.log.warn("match route " + route + " refused: connection of " +
                                  (peer.uid().empty() ? std::string("nobody") : peer.uid()) +
                                  " is not the one its seat is bound to");
                return false;
            }
            if (!rooms_.matchRoute(peer.uid(), route, body)) return false;
            reply = json::object();  // only a request form (tests) sees it: the match routes are notifications
        } else {
            return false;
        }
        schedule();
        return true;
    }

    void closed(Peer& peer) override {
        const std::string& uid = peer.uid();
        auto it = joinedOn_.find(uid);
        // Only the connection that made the latest room request speaks for the player's seat.
        if (it == joinedOn_.end() || it->second != &peer) return;
        joinedOn_.erase(it);
        rooms_.connectionLost(uid, now());
        schedule();
    }

    void addStatus(json& status) const override { status["rooms"] = rooms_.status(); }

    int rejoinSeconds(const std::string& uid, const std::string& rid) const override {
        return rooms_.rejoinSeconds(uid, rid, now());
    }

private:
    static RoomSettings roomSettings(const Options& o) {
        return {o.rooms.size, o.rooms.minPlayers, o.rooms.countdownSeconds, o.rooms.bots, o.rooms.botWaitSeconds};
    }
    // Whether `peer` is the connection the player's seat is bound to (its latest room request or reconnect).
    bool seatedOn(const Peer& peer) const {
        const auto it = joinedOn_.find(peer.uid());
        return !peer.uid().empty() && it != joinedOn_.end() && it->second == &peer;
    }
    // The server's clock: the wall clock, moved by --clock-offset.
    long long now() const { return wallMs() + context_.options.clockOffsetMs; }

    bool pushTo(const std::string& uid, const std::string& route, const json& body) override {
        return context_.connections.pushTo(uid, route, body);
    }
    void log(const std::string& line) override { context_.log.info(line); }

    json joinRoom(const json& body, Peer& peer) {
        if (peer.uid().empty()) return {{"fail", true}, {"error", "not entered"}};
        const json options = body.is_object() && body.contains("options") && body["options"].is_object()
                                 ? body["options"]
                                 : json::object();
        const auto stored = context_.store.find(peer.uid());
        if (!stored || !sameSecret(stringField(options, "key"), stored->secid)) {
            context_.log.warn("room request of " + peer.uid() + ": the key " + maskSecret(stringField(options, "key")) +
                              " is not the player's");
            return {{"fail", true}, {"error", "the key does not match"}};
        }
        Rooms::Player p;
        p.uid = stored->uid;
        const std::string skin = stringField(options, "char");
        p.skin = isFighter(skin) ? skin : "r2";
        p.username = stringField(options, "username", stored->username).substr(0, kMaxUsername);
        p.stats = {{"damage", stored->damage},     {"speed", stored->speed},     {"health", stored->health},
                   {"distance", stored->distance}, {"respawn", stored->respawn}, {"points", stored->points}};
        joinedOn_[p.uid] = &peer;
        probes_[p.uid] = 0;
        return rooms_.join(p, stringField(options, "rid"), now());
    }

    // The probe {rid "EMNM", content "NIL", pid, Ctimer, ...} is answered with the server's clock;
    // the result form (with `rtt`) is only logged. The pings switch delays or drops chosen probes.
    void ping(const json& body, Peer& peer) {
        if (peer.uid().empty() || !body.is_object()) return;
        if (body.contains("rtt")) {
            context_.log.info("ping result of " + peer.uid() + ": rtt " + body["rtt"].dump() + " ms");
            return;
        }
        const int k = ++probes_[peer.uid()];
        const auto& script = context_.switches ? context_.switches->pings : PingScript{};
        if (script.drops(k)) {
            context_.log.info("ping " + std::to_string(k) + " of " + peer.uid() + " dropped (switch)");
            return;
        }
        const std::string pid = stringField(body, "pid", peer.uid());
        const int delay = script.delayFor(k);
        if (delay <= 0) {
            peer.push("onChat", {{"msg", {{"t1", now()}, {"uid", pid}}}});
            return;
        }
        // The connection may go meanwhile: the answer then goes to the player's open connections.
        auto timer = std::make_shared<asio::steady_timer>(context_.io, std::chrono::milliseconds(delay));
        delayed_.push_back(timer);
        std::weak_ptr<const bool> alive = alive_;
        timer->async_wait([this, alive, timer, uid = peer.uid(), pid](const boost::system::error_code& ec) {
            if (alive.expired()) return;
            delayed_.remove(timer);
            if (!ec) pushTo(uid, "onChat", {{"msg", {{"t1", now()}, {"uid", pid}}}});
        });
    }

    // The timer to the next moment the rooms have something to do.
    void schedule() {
        const auto due = rooms_.nextDueMs();
        timer_.cancel();
        if (!due) return;
        timer_.expires_after(std::chrono::milliseconds(std::max<long long>(0, *due - now())));
        timer_.async_wait([this](const boost::system::error_code& ec) {
            if (ec) return;
            rooms_.advance(now());
            schedule();
        });
    }

    ModuleContext& context_;
    std::unique_ptr<ArenaMatchHost> ownHost_;  // only when no module lent a host
    Rooms rooms_;
    asio::steady_timer timer_;
    std::map<std::string, const Peer*> joinedOn_;  // the connection of each player's latest room request
    std::map<std::string, int> probes_;            // probes of each player since that request
    std::list<std::shared_ptr<asio::steady_timer>> delayed_;
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);  // delayed answers check it
};

}  // namespace

KR_ROUTE_MODULE("rooms", [](ModuleContext& c) { return std::make_unique<RoomModule>(c); });

}  // namespace server
