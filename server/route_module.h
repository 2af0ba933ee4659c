#pragma once
// What the route modules (entry and accounts now, rooms and the match later) see of a connection.
#include <string>

#include "json_util.h"

namespace krs {

class Peer {
public:
    virtual ~Peer() = default;
    virtual void push(const std::string& route, const json& body) = 0;

    std::string uid;          // the entered player; empty before the entry
    std::string replaceFrom;  // guest whose progress a pending replaceData copies
    std::string replaceTo;    // the signed-in account it goes to
};

class RouteModule {
public:
    virtual ~RouteModule() = default;
    // A request (the reply is sent) or a notification (the reply is dropped); false for a route not its own.
    virtual bool handle(const std::string& route, const json& body, Peer& peer, json& reply) = 0;
};

// Running matches, as the room and match module will know them.
class MatchDirectory {
public:
    virtual ~MatchDirectory() = default;
    // Seconds a running match `rid` of player `uid` can still be rejoined; negative when there is none.
    virtual int rejoinSeconds(const std::string& uid, const std::string& rid) const = 0;
};

}  // namespace krs
