/*
 * Puts a value in front of a JSON list, runs callbacks behind a catch-all, and labels log output
 * with the object's display name on its way to the logger. Without a logger, inspect, trace and
 * error do nothing.
 */
#include "frame/util_base.h"

#include <charconv>

namespace frame {

nlohmann::json UtilBase::addToFirst(const nlohmann::json& list, const nlohmann::json& value) {
    if (list.is_array()) {
        nlohmann::json out = nlohmann::json::array({value});
        for (auto& v : list) out.push_back(v);
        return out;
    }
    // Any other input becomes an object: {"1": a, "3": b, "x": c} gives {"1": value, "2": a, "4":
    // b, "x": c}, and null gives just {"1": value}.
    nlohmann::json out = nlohmann::json::object();
    out["1"] = value;
    if (!list.is_object()) return out;
    for (auto& [key, v] : list.items()) {
        long long k = 0;
        auto [ptr, ec] = std::from_chars(key.data(), key.data() + key.size(), k);
        // The whole key must parse as a number from 1 up, so "2a", "0" and "-1" keep their names.
        if (ec == std::errc() && ptr == key.data() + key.size() && k >= 1) out[std::to_string(k + 1)] = v;
        else out[key] = v;
    }
    return out;
}

bool UtilBase::call(const std::function<void()>& fn) {
    if (!fn) return false;
    try {
        fn();
        return true;
    } catch (...) {
        return false;
    }
}

LogValues UtilBase::prefixed(LogValues values) const {
    values.insert(values.begin(), LogValue("From " + name_ + " : "));
    return values;
}

void UtilBase::inspect(int channel, const nlohmann::json& value, const nlohmann::json& options) const {
    if (logger_) logger_->inspect(channel, value, options, "From " + name_);
}

void UtilBase::trace(int channel, const std::optional<std::string>& text) const {
    if (logger_) logger_->trace(channel, "From " + name_ + " : " + text.value_or(""));
}

void UtilBase::error(int channel, const std::optional<std::string>& text) const {
    if (logger_) logger_->error(channel, "From " + name_ + " : " + text.value_or(""));
}

}  // namespace frame
