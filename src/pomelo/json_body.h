#pragma once
// JSON at the edge of the protocol client: bodies from the server are read through the engine's
// guard for outside JSON (one pass, size and depth capped); bodies to the server are written
// without ever throwing.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/json_guard.h"

namespace pomelo::json_body {

using Limits = engine::JsonLimits;

struct Parsed {
    enum class Status { Ok, NotJson, TooLarge, TooDeep };
    Status status = Status::NotJson;
    nlohmann::json value;  // set when Ok
    bool ok() const { return status == Status::Ok; }
};

// "null" counts as not JSON: it decodes to nothing.
Parsed parse(std::string_view text, const Limits& limits = {});

// Compact JSON; text that is not UTF-8 is written with U+FFFD instead of throwing.
std::string dump(const nlohmann::json& value);

// The bytes as UTF-8 text: valid sequences stay, every other byte is taken as one character
// U+0080..U+00FF, the way the wire's one-character-per-byte texts read.
std::string validUtf8(std::string_view bytes);

}  // namespace pomelo::json_body
