#pragma once
// Checked readers of fields of the server's reply bodies.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/numbers.h"

namespace net {

// An id as the text it is stored as: a text as it is, a number in its usual writing (12345, not
// 12345.0); anything else, or no such field, is no id.
std::optional<std::string> idText(const nlohmann::json& reply, const char* key);

// True only for a field that holds the boolean true.
bool isTrue(const nlohmann::json& body, const char* key);

// A number field; nothing when it is missing or not a number.
std::optional<double> numberField(const nlohmann::json& body, const char* key);

// Logs, under `where`, a number field that wholeField refuses.
void logOutOfRange(const char* where, const char* key, double value);

// A number field as a whole number (its whole part, engine::wholeNumber): nothing when it is
// missing or not a number, and nothing, logged, when it does not fit Int.
template <class Int = long long>
std::optional<Int> wholeField(const nlohmann::json& body, const char* key, const char* where) {
    if (!body.is_object()) return std::nullopt;
    auto it = body.find(key);
    if (it == body.end() || !it->is_number()) return std::nullopt;
    const double d = it->get<double>();
    auto whole = engine::wholeNumber<Int>(d);
    if (!whole) logOutOfRange(where, key, d);
    return whole;
}

}  // namespace net
