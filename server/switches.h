#pragma once
// Behaviour a test can change while the server runs (control endpoint or scenario file).
#include <map>
#include <optional>
#include <set>
#include <string>

#include "server/json_util.h"

namespace server {

// The ping answers of the clock calibration: a probe is counted from 1 for each player from its
// latest room request, and a number (or "*" for every probe) picks the probes to delay or drop.
struct PingScript {
    std::map<std::string, int> delayMs;  // probe number or "*" -> the answer waits this long
    std::set<std::string> drop;          // probe numbers or "*": no answer

    bool drops(int probe) const { return drop.count(std::to_string(probe)) > 0 || drop.count("*") > 0; }
    int delayFor(int probe) const;
};

struct Switches {
    bool refuseUpgrade = false;          // answer the WebSocket upgrade with HTTP 403
    bool refuseConnections = false;      // close every new TCP connection at once
    int handshakeCode = 200;             // 501 and 500 make the client give up the handshake
    bool stopHeartbeats = false;         // send none, and close nobody for missing ones
    std::optional<bool> useDict;         // overrides --use-dict
    std::map<std::string, int> delayMs;  // route (or "*") -> delay of its response
    std::set<std::string> drop;          // routes whose requests get no response
    std::set<std::string> duplicate;     // routes whose response is sent twice
    int pausePushesMs = 0;               // pushes wait this long after the switch is set (set in seconds, up to 600)
    std::map<std::string, std::string> files;  // file store: name -> content overrides
    std::map<std::string, int> fileStatus;     // file store: name -> HTTP status overrides
    PingScript pings;                          // {delayMs: {n: ms}, drop: [n]}
    // The match's faults, read by the match wiring:
    int lateFramesMs = 0;               // state frames stamped this much earlier than the server clock
    std::string malformedFrame;         // "unknownLetter", "shortBlock" or "noA": the next state frame of each
                                        // running match is written so, then the switch clears itself
    bool eogWithData = false;           // EOG and the results in one record
    bool repeatKillMark = false;        // a victim's killer digit in two frames in a row
    int dropInMatchMs = 0;              // the persons' sockets of a match are cut this long after its start; 0 off
    std::map<std::string, int> rejoin;  // room id -> seconds its match can be rejoined, as if running

    // Merges the fields present in a JSON object; false with a reason for a bad field (nothing changes then).
    bool apply(const json& patch, std::string& error);
    json toJson() const;

    int delayFor(const std::string& route) const;
    bool matches(const std::set<std::string>& routes, const std::string& route) const {
        return routes.count(route) > 0 || routes.count("*") > 0;
    }
};

}  // namespace server
