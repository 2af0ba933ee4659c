/*
 * Routes requests to the modules and holds the table through which pushes and closes reach open
 * connections. A request enters at dispatch, which counts it, answers the gate query itself and
 * otherwise offers it to the modules in turn. The modules are built last in the constructor,
 * because they get a context made of the store, options, log and switches held here. The table
 * keeps weak pointers, so an entry doesn't keep its connection alive and each use has to lock it
 * first.
 */
#include "server/context.h"

namespace server {
namespace {

// Routes the dictionary numbers, in this order from 1; pushes included.
const char* const kDictionaryRoutes[] = {"connector.entryHandler.entry",
                                         "connector.entryHandler.isConnectedUser",
                                         "connector.entryHandler.auth",
                                         "connector.entryHandler.isUsernameExists",
                                         "connector.entryHandler.purchaseChar",
                                         "connector.entryHandler.boost",
                                         "connector.entryHandler.updateSkillPoints",
                                         "connector.entryHandler.replaceData",
                                         "connector.roomHandler.joinRoom",
                                         "connector.roomHandler.leaveRoom",
                                         "connector.gameHandler.getPing",
                                         "connector.gameHandler.moveRight",
                                         "connector.gameHandler.moveLeft",
                                         "connector.gameHandler.stop",
                                         "connector.gameHandler.jump",
                                         "connector.gameHandler.shoot",
                                         "connector.gameHandler.inGameReconnect",
                                         "onChat",
                                         "onActorJoin",
                                         "onActorsJoin",
                                         "onActorLeave"};

constexpr const char* kGateQuery = "gate.gateHandler.queryEntry";

}  // namespace

// Fills both maps in one pass so they stay inverse to each other. The codes follow array position,
// from "connector.entryHandler.entry" at 1 to "onChat" at 18 and "onActorLeave" at 21; a route
// inserted in the middle shifts every code after it.
RouteDictionary::RouteDictionary() {
    std::uint16_t code = 1;
    for (const char* r : kDictionaryRoutes) {
        codes_[r] = code;
        routes_[code] = r;
        ++code;
    }
}

std::optional<std::uint16_t> RouteDictionary::code(const std::string& route) const {
    if (auto it = codes_.find(route); it != codes_.end()) return it->second;
    return std::nullopt;
}

// The pointer leads into the map, which doesn't change after construction, so it holds as long as
// the dictionary does.
const std::string* RouteDictionary::route(std::uint16_t code) const {
    auto it = routes_.find(code);
    return it == routes_.end() ? nullptr : &it->second;
}

json RouteDictionary::toJson() const { return codes_; }

// Members initialize in declaration order: log_ reads the member options_, already filled by the
// move, and moduleContext_ comes after everything it is built from.
ServerContext::ServerContext(boost::asio::io_context& io, Options options, PlayerStore& store, Log::Sink logSink)
    : io_(io),
      options_(std::move(options)),
      store_(store),
      log_(options_.verbose, std::move(logSink)),
      moduleContext_{store_, options_, io_, *this, log_, nullptr, &switches_} {
    // Set before the modules are made, so the callback is already there when they are constructed.
    // It returns nothing to its caller, so a refusal goes to the log.
    moduleContext_.setSwitches = [this](const json& patch) {
        std::string error;
        if (!setSwitches(patch, error)) log_.warn("switches from inside refused: " + error);
    };
    modules_ = makeRouteModules(moduleContext_);
}

ServerContext::~ServerContext() {
    // A module may use what an earlier one lends it (the rooms use the match host): the last made goes first.
    while (!modules_.empty()) modules_.pop_back();
    // Runs after the modules are gone, which includes lines they log while being destroyed.
    log_.flush();
}

bool ServerContext::setSwitches(const json& patch, std::string& error) {
    if (!switches_.apply(patch, error)) return false;
    // Only a patch naming pausePushes restarts the wait, counted from now: 2000 holds pushes for
    // two seconds, 0 ends a running pause. Other patches leave the deadline alone.
    if (patch.contains("pausePushes")) pauseUntil_ = Clock::now() + std::chrono::milliseconds(switches_.pausePushesMs);
    log_.info("switches now " + switches_.toJson().dump());
    return true;
}

std::optional<json> ServerContext::dispatch(const std::string& route, const json& body, Peer& peer) {
    ++received_[route];
    if (route == kGateQuery)
        return json{{"code", 200},
                    {"host", options_.gateHost.empty() ? options_.host : options_.gateHost},
                    {"port", connectorPort_}};
    json reply;
    // The first module to return true wins, so their order counts. A module that leaves reply
    // alone yields a JSON null, which still differs from nullopt, the sign that no module took the
    // route.
    for (auto& m : modules_)
        if (m->handle(route, body, peer, reply)) return reply;
    return std::nullopt;
}

void ServerContext::closed(Peer& peer) {
    for (auto& m : modules_) m->closed(peer);
}

void ServerContext::addConnection(int id, std::weak_ptr<Connection> connection) {
    // Expired entries are dropped only here and in forgetConnections; erase returns the next valid
    // iterator, so the walk can go on.
    for (auto it = connections_.begin(); it != connections_.end();)
        it = it->second.expired() ? connections_.erase(it) : std::next(it);
    connections_[id] = std::move(connection);
}

// An empty uid selects every open connection. The returned shared pointers keep the connections
// alive while the caller works on them.
std::vector<std::shared_ptr<Connection>> ServerContext::connections(const std::string& uid) const {
    std::vector<std::shared_ptr<Connection>> out;
    for (const auto& [id, weak] : connections_)
        if (auto c = weak.lock(); c && (uid.empty() || c->uid() == uid)) out.push_back(std::move(c));
    return out;
}

bool ServerContext::pushTo(const std::string& uid, const std::string& route, const json& body) {
    // Without this test an empty uid would reach everyone through connections().
    if (uid.empty()) return false;
    const auto targets = connections(uid);
    for (const auto& c : targets) c->push(route, body);
    return !targets.empty();
}

bool ServerContext::closeConnections(const std::string& uid, bool abrupt) {
    if (uid.empty()) return false;
    const auto targets = connections(uid);
    for (const auto& c : targets) c->close(abrupt);
    return !targets.empty();
}

json ServerContext::status() const {
    json conns = json::array();
    for (const auto& [id, weak] : connections_)
        if (auto c = weak.lock()) conns.push_back({{"id", id}, {"uid", c->uid()}});
    json out = {{"connections", conns}, {"received", received_}, {"switches", switches_.toJson()}};
    for (const auto& m : modules_) m->addStatus(out);
    return out;
}

}  // namespace server
