/*
 * Reads, checks and reports the switches. A patch goes key by key through the small readers and
 * value checks into a copy of the current switches, and the copy replaces them only when the whole
 * patch has passed. Keys left out of a patch keep their values, while a map, set or ping script
 * that is present replaces the old one entirely. The delay lookups at the end serve the running
 * server from the same maps.
 */
#include "server/switches.h"

#include "server/match_frame.h"

namespace server {
namespace {

// Collects into a local set, so out stays as it was when a later element is not a string. An empty
// array is valid and clears the set; repeated names collapse into one.
bool readRouteSet(const json& v, std::set<std::string>& out) {
    if (!v.is_array()) return false;
    std::set<std::string> next;
    for (const auto& e : v) {
        if (!e.is_string()) return false;
        next.insert(e.get<std::string>());
    }
    out = std::move(next);
    return true;
}

// Replaces the map as a whole and does not merge: with a and b set, a patch naming only b leaves
// only b. The check must run before get, which throws on a value of the wrong type; an empty
// object clears the map.
template <typename T>
bool readMap(const json& v, std::map<std::string, T>& out, bool (*check)(const json&)) {
    if (!v.is_object()) return false;
    std::map<std::string, T> next;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (!check(*it)) return false;
        next[it.key()] = it->get<T>();
    }
    out = std::move(next);
    return true;
}

// The type test comes first because get would throw on a string or an object. The range is tested
// as long long, so a large number is rejected before it is narrowed to int. The upper bound is ten
// minutes.
bool isMs(const json& v) { return v.is_number_integer() && v.get<long long>() >= 0 && v.get<long long>() <= 600000; }
bool isStatus(const json& v) { return v.is_number_integer() && v.get<long long>() >= 100 && v.get<long long>() <= 599; }
bool isText(const json& v) { return v.is_string(); }
bool isSeconds(const json& v) {
    return v.is_number_integer() && v.get<long long>() >= 0 && v.get<long long>() <= 86400;
}

bool readPingScript(const json& v, PingScript& out) {
    if (!v.is_object()) return false;
    // Starts empty and not from the current script, so a patch with drop alone also clears the
    // delays set earlier. An unknown key fails the whole script.
    PingScript next;
    for (auto it = v.begin(); it != v.end(); ++it) {
        bool ok = false;
        if (it.key() == "delayMs") ok = readMap<int>(*it, next.delayMs, isMs);
        else if (it.key() == "drop") ok = readRouteSet(*it, next.drop);
        if (!ok) return false;
    }
    out = std::move(next);
    return true;
}

bool isFrameFault(const json& v) {
    // Receives the parsed fault, which is not used here; the switch itself keeps the name.
    FrameFault f;
    return v.is_string() && frameFaultFromName(v.get<std::string>(), f);
}

}  // namespace

bool Switches::apply(const json& patch, std::string& error) {
    if (!patch.is_object()) {
        error = "switches must be a JSON object";
        return false;
    }
    // All changes go to this copy, so a bad key late in the patch leaves no earlier key applied.
    Switches next = *this;
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        const std::string& k = it.key();
        const json& v = *it;
        bool ok = true;
        // The value's type is part of most conditions, so a known key with a wrong value falls
        // through to the last else and is reported like an unknown key. useDict has two branches:
        // a boolean sets the override, null removes it.
        if (k == "refuseUpgrade" && v.is_boolean()) next.refuseUpgrade = v.get<bool>();
        else if (k == "refuseConnections" && v.is_boolean()) next.refuseConnections = v.get<bool>();
        else if (k == "stopHeartbeats" && v.is_boolean()) next.stopHeartbeats = v.get<bool>();
        else if (k == "handshakeCode" && v.is_number_integer()) next.handshakeCode = v.get<int>();
        else if (k == "useDict" && v.is_boolean()) next.useDict = v.get<bool>();
        else if (k == "useDict" && v.is_null()) next.useDict.reset();
        else if (k == "delay") ok = readMap<int>(v, next.delayMs, isMs);
        else if (k == "drop") ok = readRouteSet(v, next.drop);
        else if (k == "duplicate") ok = readRouteSet(v, next.duplicate);
        else if (k == "pausePushes" && v.is_number_integer() && v.get<long long>() >= 0 && v.get<long long>() <= 600)
            next.pausePushesMs = v.get<int>() * 1000;
        else if (k == "files") ok = readMap<std::string>(v, next.files, isText);
        else if (k == "fileStatus") ok = readMap<int>(v, next.fileStatus, isStatus);
        else if (k == "pings") ok = readPingScript(v, next.pings);
        else if (k == "lateFrames" && isMs(v)) next.lateFramesMs = v.get<int>();
        else if (k == "malformedFrame" && isFrameFault(v)) next.malformedFrame = v.get<std::string>();
        else if (k == "eogWithData" && v.is_boolean()) next.eogWithData = v.get<bool>();
        else if (k == "repeatKillMark" && v.is_boolean()) next.repeatKillMark = v.get<bool>();
        else if (k == "dropInMatch" && isMs(v)) next.dropInMatchMs = v.get<int>();
        else if (k == "rejoin") ok = readMap<int>(v, next.rejoin, isSeconds);
        else ok = false;
        if (!ok) {
            error = "bad switch " + k;
            return false;
        }
    }
    *this = std::move(next);
    return true;
}

// Uses the key names that apply reads. pausePushes goes back to seconds, so a patch of 3 is stored
// as 3000 and shown as 3, and an unset useDict appears as null.
json Switches::toJson() const {
    json out = {{"refuseUpgrade", refuseUpgrade},
                {"refuseConnections", refuseConnections},
                {"handshakeCode", handshakeCode},
                {"stopHeartbeats", stopHeartbeats},
                {"delay", delayMs},
                {"drop", drop},
                {"duplicate", duplicate},
                {"pausePushes", pausePushesMs / 1000},
                {"files", files},
                {"fileStatus", fileStatus},
                {"pings", {{"delayMs", pings.delayMs}, {"drop", pings.drop}}},
                {"lateFrames", lateFramesMs},
                {"malformedFrame", malformedFrame},
                {"eogWithData", eogWithData},
                {"repeatKillMark", repeatKillMark},
                {"dropInMatch", dropInMatchMs},
                {"rejoin", rejoin}};
    out["useDict"] = useDict ? json(*useDict) : json(nullptr);
    return out;
}

// An entry for the exact probe wins over "*", even when it is smaller: with "*" at 100 and "2" at
// 0, probe 2 is answered without delay and the others wait 100 ms.
int PingScript::delayFor(int probe) const {
    if (auto it = delayMs.find(std::to_string(probe)); it != delayMs.end()) return it->second;
    if (auto it = delayMs.find("*"); it != delayMs.end()) return it->second;
    return 0;
}

// Same order as for the probes: the route's own entry, then "*", then no delay.
int Switches::delayFor(const std::string& route) const {
    if (auto it = delayMs.find(route); it != delayMs.end()) return it->second;
    if (auto it = delayMs.find("*"); it != delayMs.end()) return it->second;
    return 0;
}

}  // namespace server
