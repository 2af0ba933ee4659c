/*
 * Screens a text by size, then by bracket depth, and only then hands it to the parser, so an
 * over-limit text costs at most one linear scan.
 */
#include "engine/storage/json_limits.h"

namespace engine::storage {

// Tracks strings and escapes so that quoted brackets are skipped: [{"a":"]"}] gives 2. With limit
// 2, [[[[ returns 3 at the third bracket.
int jsonNestingDepth(std::string_view text, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"': inString = true; break;
            case '[':
            case '{':
                if (++depth > deepest) {
                    deepest = depth;
                    if (deepest > limit) return limit + 1;
                }
                break;
            case ']':
            case '}':
                // Stray closers must not push depth below zero, which would hide later nesting;
                // rejecting them is left to the parser.
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return deepest;
}

std::optional<nlohmann::json> parseJson(std::string_view text, const JsonLimits& limits) {
    if (text.size() > limits.maxBytes) return std::nullopt;
    if (jsonNestingDepth(text, limits.maxDepth) > limits.maxDepth) return std::nullopt;
    // With exceptions off, a syntax error comes back as a discarded value.
    nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

}  // namespace engine::storage
