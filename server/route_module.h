#pragma once
// Route modules: each answers the routes of one handler ("connector.entryHandler.*", ...) and
// registers itself in its own .cpp with one line:
//
//     KR_ROUTE_MODULE("entry", [](server::ModuleContext& c) { return std::make_unique<EntryModule>(c); });
//
// The server makes every registered module once, in name order, and offers each request to them in
// that order until one takes it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/json_util.h"
#include "server/switches.h"

namespace boost::asio {
class io_context;
}

namespace server {

class Log;
class MatchHost;
struct Options;
class PlayerStore;
struct Switches;

// What a route module sees of one connection.
class Peer {
public:
    // A signed-in account's progress that a following replaceData copies from a guest.
    struct PendingReplace {
        std::string from;  // the guest
        std::string to;    // the account
    };

    virtual ~Peer() = default;
    virtual void push(const std::string& route, const json& body) = 0;

    // The entered player; empty before the entry.
    const std::string& uid() const { return uid_; }
    // Enters the connection as `uid` and forgets a pending replaceData.
    void enter(const std::string& uid) {
        uid_ = uid;
        pendingReplace_ = {};
    }
    PendingReplace& pendingReplace() { return pendingReplace_; }

private:
    std::string uid_;
    PendingReplace pendingReplace_;
};

// Running matches, as the module that runs them knows them.
class MatchDirectory {
public:
    virtual ~MatchDirectory() = default;
    // Seconds a running match `rid` of player `uid` can still be rejoined; negative when there is none.
    virtual int rejoinSeconds(const std::string& uid, const std::string& rid) const = 0;
};

// The open connections, by the player entered on them.
class Connections {
public:
    virtual ~Connections() = default;
    // Pushes to every open connection entered as `uid`; false when there is none.
    virtual bool pushTo(const std::string& uid, const std::string& route, const json& body) = 0;
    // Closes every open connection entered as `uid` (a TCP reset with `abrupt`); false when there is none.
    virtual bool closeConnections(const std::string& uid, bool abrupt) {
        (void)uid;
        (void)abrupt;
        return false;
    }
};

// What the server lends every module; it outlives them.
struct ModuleContext {
    PlayerStore& store;
    const Options& options;
    boost::asio::io_context& io;  // for the modules' timers
    Connections& connections;
    Log& log;
    // Set by the module that runs matches (when it is made), asked by the entry reply; null when none.
    const MatchDirectory* matches = nullptr;
    // The switches in force (a test changes them while the server runs).
    const Switches* switches = nullptr;
    // The match simulation, set by the module that provides one ("match": modules are made in name
    // order, so it comes before "rooms"); the rooms make their own while it is null.
    MatchHost* matchHost = nullptr;
    // Changes switches from inside the server (a switch that clears itself once taken); unset in
    // tests that run modules without a server.
    std::function<void(const json& patch)> setSwitches;
};

class RouteModule {
public:
    virtual ~RouteModule() = default;
    // A request (the reply is sent) or a notification (the reply is dropped); false for a route not its own.
    virtual bool handle(const std::string& route, const json& body, Peer& peer, json& reply) = 0;
    // The connection has gone; the module lets go of `peer` (its player may still be in a room or match).
    virtual void closed(Peer& peer) { (void)peer; }
    // Adds the module's part to the control endpoint's GET /status.
    virtual void addStatus(json& status) const { (void)status; }
};

using RouteModuleFactory = std::function<std::unique_ptr<RouteModule>(ModuleContext&)>;

struct RouteModuleEntry {
    std::string name;
    RouteModuleFactory make;
};

// Every registered module, in name order.
std::vector<RouteModuleEntry> registeredRouteModules();
// Makes every registered module on the context.
std::vector<std::unique_ptr<RouteModule>> makeRouteModules(ModuleContext& context);

struct RouteModuleRegistrar {
    RouteModuleRegistrar(std::string name, RouteModuleFactory make);
};

}  // namespace server

#define KR_ROUTE_MODULE_CAT2(a, b) a##b
#define KR_ROUTE_MODULE_CAT(a, b) KR_ROUTE_MODULE_CAT2(a, b)
#define KR_ROUTE_MODULE(name, factory) \
    static const ::server::RouteModuleRegistrar KR_ROUTE_MODULE_CAT(kr_route_module_, __LINE__)(name, factory)
