#pragma once
// One JSON object kept in one file of the data directory. Loaded once; every write replaces the file
// atomically (writeFileAtomically: temporary file, fsync, rename, fsync of the directory) with mode
// 0600. A file that cannot be read or parsed is logged and renamed aside ("<name>.corrupt-<n>"),
// never overwritten, and the store starts empty. A temporary file left by a write that was killed
// mid-way ("<name>.tmp-<pid>" of a process that no longer runs) is removed when the store opens;
// one of a process still running is its write in progress and stays.

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/json_guard.h"

namespace engine::storage {

class JsonFileStore {
public:
    static constexpr JsonLimits kFileLimits{4u << 20, 64};

    explicit JsonFileStore(std::filesystem::path file, JsonLimits limits = kFileLimits);

    const std::filesystem::path& file() const { return file_; }
    // Always an object.
    const nlohmann::json& data() const { return data_; }

    // Makes next (an object) the content, in memory at once and on disk atomically. False when it
    // could not be written; the value is kept in memory and goes to disk with the next write.
    bool write(nlohmann::json next);

    // Where a damaged file was moved at load, if one was.
    const std::optional<std::filesystem::path>& setAside() const { return setAside_; }

private:
    void load();
    bool writeFile(const std::string& text);

    std::filesystem::path file_;
    JsonLimits limits_;
    nlohmann::json data_ = nlohmann::json::object();
    std::optional<std::filesystem::path> setAside_;
    bool blocked_ = false;  // a damaged file could not be moved aside: never write over it
};

}  // namespace engine::storage
