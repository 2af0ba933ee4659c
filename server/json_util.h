#pragma once
// Guarded JSON for outside input, and the short log form of a body.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace server {

using json = nlohmann::json;

inline constexpr std::size_t kMaxJsonBytes = 256 * 1024;
inline constexpr int kMaxJsonDepth = 32;

// Parses without exceptions; a text over the caps or not JSON gives a discarded value.
json parseCapped(std::string_view text, std::size_t maxBytes = kMaxJsonBytes, int maxDepth = kMaxJsonDepth);

// A one-line summary for the log: secrets shortened to their first characters, long text cut.
std::string summarize(const json& body, std::size_t maxChars = 160);

// Shortens a secret to a prefix that is enough to tell two apart in the log.
std::string maskSecret(std::string_view secret);
// A given secret against the stored one, in time that does not depend on where they differ; an
// empty secret matches nothing.
bool sameSecret(const std::string& given, const std::string& stored);

// Helpers that read a field of the expected kind or give the fallback.
std::string stringField(const json& obj, const char* key, std::string fallback = {});
long long intField(const json& obj, const char* key, long long fallback = 0);

}  // namespace server
