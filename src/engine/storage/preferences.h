#pragma once
// The two key-value stores of the platform, each a JSON file in the data directory (see
// JsonFileStore for the write and damage rules).
//   AppPreferences: the engine's application preferences, text values under a group such as "app".
//   Preference: the preference library; values are numbers, texts or tables (JSON values).

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/storage/json_file_store.h"

namespace engine::storage {

class AppPreferences {
public:
    static constexpr const char* kFileName = "app-preferences.json";

    explicit AppPreferences(const std::filesystem::path& dataDir);

    // Writes every key of values into the group; other keys of the group stay. False when the file
    // could not be written (the values still read back for the rest of the run).
    bool setPreferences(std::string_view group, const std::map<std::string, std::string>& values);
    // The text under key in group, or nothing when unset.
    std::optional<std::string> getPreference(std::string_view group, std::string_view key) const;

    const JsonFileStore& store() const { return store_; }

private:
    JsonFileStore store_;
};

class Preference {
public:
    static constexpr const char* kFileName = "preference.json";

    explicit Preference(const std::filesystem::path& dataDir);

    // Saves every key of table (an object); other keys stay. A null value is not stored. False when
    // table is not an object or the file could not be written.
    bool save(const nlohmann::json& table);
    // The value saved under key, or nothing when unset.
    std::optional<nlohmann::json> getValue(std::string_view key) const;

    const JsonFileStore& store() const { return store_; }

private:
    JsonFileStore store_;
};

}  // namespace engine::storage
