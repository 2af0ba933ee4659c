#pragma once
// The one way JSON from outside (server bodies, files on disk, downloads) is read: without
// exceptions, with the size checked before parsing and the nesting depth checked while parsing,
// so a hostile or damaged text can exhaust neither memory nor the stack and is read only once.

#include <cstddef>
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

struct JsonLimits {
    std::size_t maxBytes = 1 << 20;
    int maxDepth = 64;  // arrays and objects inside one another; 1 allows [1, 2] but not [[1]]
};

struct ParsedJson {
    enum class Status { Ok, NotJson, TooLarge, TooDeep, Unreadable };
    Status status = Status::NotJson;
    nlohmann::json value;  // the document when ok, null otherwise

    bool ok() const { return status == Status::Ok; }
    // For a log line: "not JSON", "too large", "nested too deeply", "cannot be read"; "" when ok.
    const char* problem() const;
};

ParsedJson parseJson(std::string_view text, const JsonLimits& limits = {});

// A file: refused by its size before anything is read, and never read past maxBytes + 1 (a file
// that grows meanwhile is refused too).
ParsedJson parseJsonFile(const std::filesystem::path& file, const JsonLimits& limits = {});

}  // namespace engine
