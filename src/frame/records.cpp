/*
 * Turns untrusted JSON bodies into typed records, one optional field at a time. Each fromJson
 * starts from an empty record, returns it unchanged when the body is not an object, and otherwise
 * fills the fields through the two helpers number and text. A missing key, a wrong kind or a
 * non-finite number all end as an unset field, so callers test fields one by one and need no error
 * path.
 */
#include "frame/records.h"

#include <cmath>

namespace frame {
namespace {

using nlohmann::json;

// The kind is checked before get, so the conversion cannot throw; whole and fractional JSON
// numbers both arrive as double.
std::optional<double> number(const json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_number()) return std::nullopt;
    double v = it->get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<std::string> text(const json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

ProfileRecord ProfileRecord::fromJson(const json& body) {
    ProfileRecord r;
    if (!body.is_object()) return r;
    r.chars = text(body, "chars");
    r.exp = number(body, "exp");
    r.gems = number(body, "gems");
    r.kills = number(body, "kills");
    r.medals = number(body, "medals");
    return r;
}

StatsRecord StatsRecord::fromJson(const json& body) {
    StatsRecord r;
    if (!body.is_object()) return r;
    r.damage = number(body, "damage");
    r.speed = number(body, "speed");
    r.health = number(body, "health");
    r.distance = number(body, "distance");
    r.respawn = number(body, "respawn");
    r.points = number(body, "points");
    return r;
}

BoostRecord BoostRecord::fromJson(const json& body) {
    BoostRecord r;
    if (!body.is_object()) return r;
    r.gems = number(body, "gems");
    r.xp = number(body, "xp");
    r.games = number(body, "games");
    return r;
}

StartDataEntry StartDataEntry::fromJson(const json& body) {
    StartDataEntry r;
    if (!body.is_object()) return r;
    r.i = text(body, "i");
    // The digit comes as a number; a one-digit text is read the same way.
    if (auto n = number(body, "n"); n && *n >= 0 && *n <= 9 && std::floor(*n) == *n) {
        // The floor test makes this cast exact: 7.0 gives 7, while 7.5 or 12 leaves n unset.
        r.n = static_cast<int>(*n);
    } else if (auto t = text(body, "n"); t && t->size() == 1 && (*t)[0] >= '0' && (*t)[0] <= '9') {
        r.n = (*t)[0] - '0';
    }
    r.username = text(body, "username");
    r.s = text(body, "s");
    r.c = text(body, "c");
    r.x = number(body, "x");
    r.y = number(body, "y");
    r.bS = number(body, "bS");
    r.bR = number(body, "bR");
    r.m = text(body, "m");
    return r;
}

}  // namespace frame
