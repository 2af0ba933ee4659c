#pragma once
// Checked readers of fields of the server's reply bodies.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace net {

// An id as the text it is stored as: a text as it is, a number in its usual writing (12345, not
// 12345.0); anything else, or no such field, is no id.
std::optional<std::string> idText(const nlohmann::json& reply, const char* key);

// True only for a field that holds the boolean true.
bool isTrue(const nlohmann::json& body, const char* key);

// A number field; nothing when it is missing or not a number.
std::optional<double> numberField(const nlohmann::json& body, const char* key);

}  // namespace net
