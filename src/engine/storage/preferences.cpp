/*
 * Both classes change a copy of the store's object and hand it back whole through write, so one
 * call means one file replacement however many keys it carries. Lookups read the store's memory
 * and treat a value of the wrong kind as unset.
 */
#include "engine/storage/preferences.h"

#include "engine/core/log.h"

namespace engine::storage {

AppPreferences::AppPreferences(const std::filesystem::path& dataDir) : store_(dataDir / kFileName) {}

bool AppPreferences::setPreferences(std::string_view group, const std::map<std::string, std::string>& values) {
    nlohmann::json next = store_.data();
    nlohmann::json& slot = next[std::string(group)];
    // A new group arrives here as null; it, or any other value that is not an object, is replaced
    // by an empty object so that keys can be assigned.
    if (!slot.is_object()) slot = nlohmann::json::object();
    for (const auto& [key, value] : values) slot[key] = value;
    return store_.write(std::move(next));
}

std::optional<std::string> AppPreferences::getPreference(std::string_view group, std::string_view key) const {
    const auto& data = store_.data();
    auto g = data.find(std::string(group));
    if (g == data.end() || !g->is_object()) return std::nullopt;
    auto v = g->find(std::string(key));
    if (v == g->end() || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

Preference::Preference(const std::filesystem::path& dataDir) : store_(dataDir / kFileName) {}

bool Preference::save(const nlohmann::json& table) {
    if (!table.is_object()) {
        log::error("storage", "preference save needs a table of keys");
        return false;
    }
    nlohmann::json next = store_.data();
    for (const auto& [key, value] : table.items()) {
        // Skipping null leaves an earlier value in place: {"a":1} saved with {"a":null,"b":2}
        // becomes {"a":1,"b":2}. A nested table replaces the old one whole, without merging.
        if (!value.is_null()) next[key] = value;
    }
    return store_.write(std::move(next));
}

std::optional<nlohmann::json> Preference::getValue(std::string_view key) const {
    const auto& data = store_.data();
    auto v = data.find(std::string(key));
    if (v == data.end() || v->is_null()) return std::nullopt;
    return *v;
}

}  // namespace engine::storage
