#pragma once
// Parsing JSON that comes from outside (files on disk, server bodies) without exceptions and within
// caps on size and nesting, so a hostile or damaged text cannot exhaust memory or the stack.

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine::storage {

struct JsonLimits {
    std::size_t maxBytes = 1 << 20;
    int maxDepth = 64;
};

// Deepest nesting of arrays and objects in text (brackets inside strings do not count); stops
// counting once past limit and returns limit + 1.
int jsonNestingDepth(std::string_view text, int limit);

// The parsed value, or nothing when the text is over a cap or is not JSON.
std::optional<nlohmann::json> parseJson(std::string_view text, const JsonLimits& limits = {});

}  // namespace engine::storage
