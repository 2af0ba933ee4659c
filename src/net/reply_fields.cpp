#include "net/reply_fields.h"

#include <cmath>
#include <cstdio>

#include "engine/core/log.h"

namespace net {

std::optional<std::string> idText(const nlohmann::json& reply, const char* key) {
    if (!reply.is_object()) return std::nullopt;
    auto it = reply.find(key);
    if (it == reply.end()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return it->dump();
    if (it->is_number_float()) {
        const double d = it->get<double>();
        // Whole values below this bound fit a long long, so the cast cannot overflow: 12345.0
        // becomes "12345", while 12.5 fails the floor test and keeps its JSON writing.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return std::to_string(static_cast<long long>(d));
        return it->dump();
    }
    return std::nullopt;
}

bool isTrue(const nlohmann::json& body, const char* key) {
    if (!body.is_object()) return false;
    auto it = body.find(key);
    return it != body.end() && it->is_boolean() && it->get<bool>();
}

std::optional<double> numberField(const nlohmann::json& body, const char* key) {
    if (!body.is_object()) return std::nullopt;
    auto it = body.find(key);
    if (it == body.end() || !it->is_number()) return std::nullopt;
    const double d = it->get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

void logOutOfRange(const char* where, const char* key, double value) {
    char shown[32];
    std::snprintf(shown, sizeof shown, "%g", value);
    engine::log::warn(where,
                      std::string("a reply whose \"") + key + "\" of " + shown + " is out of range; taken as absent");
}

}  // namespace net
