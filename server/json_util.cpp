/*
 * Screens and reads JSON from outside and prepares it for the log. Text passes the size and depth
 * checks before the parser sees it. The field readers return a fallback instead of throwing when a
 * key is absent or of another kind. For logging, a masked copy of the body is built first and then
 * dumped and cut.
 */
#include "server/json_util.h"

#include <openssl/crypto.h>

#include <array>

namespace server {
namespace {

// Nesting depth outside strings; stops early once the cap is passed.
bool depthWithin(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            // A backslash covers exactly one following character, so an escaped quote does not end
            // the string and brackets after it remain uncounted.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '{' || c == '[') {
            // With maxDepth 1, "[[1]]" stops at the second bracket, where depth becomes 2.
            if (++depth > maxDepth) return false;
        } else if (c == '}' || c == ']') --depth;
    }
    return true;
}

constexpr std::array<std::string_view, 10> kSecretKeys = {"secid",       "key",      "fbToken",  "token", "code",
                                                          "accessToken", "authCode", "password", "sid",   "email"};

bool isSecretKey(std::string_view k) {
    for (auto s : kSecretKeys)
        if (s == k) return true;
    return false;
}

json redacted(const json& v, int depth) {
    // Deeper levels are replaced by dots, which also bounds the recursion.
    if (depth > 8) return "...";
    if (v.is_object()) {
        json out = json::object();
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (isSecretKey(it.key()) && it->is_string()) out[it.key()] = maskSecret(it->get_ref<const std::string&>());
            else out[it.key()] = redacted(*it, depth + 1);
        }
        return out;
    }
    if (v.is_array()) {
        json out = json::array();
        for (const auto& e : v) out.push_back(redacted(e, depth + 1));
        return out;
    }
    return v;
}

}  // namespace

json parseCapped(std::string_view text, std::size_t maxBytes, int maxDepth) {
    if (text.size() > maxBytes || !depthWithin(text, maxDepth)) return json(json::value_t::discarded);
    return json::parse(text.begin(), text.end(), nullptr, false);
}

std::string maskSecret(std::string_view secret) {
    // A short value is hidden whole, as four characters would reveal all of it; "abcdefgh" becomes
    // "abcd...".
    if (secret.size() <= 4) return "***";
    return std::string(secret.substr(0, 4)) + "...";
}

std::string summarize(const json& body, std::size_t maxChars) {
    // Redaction comes before the cut, so masking works on whole values. The replace handler keeps
    // invalid UTF-8 from making dump() throw.
    std::string text = redacted(body, 0).dump(-1, ' ', false, json::error_handler_t::replace);
    if (text.size() > maxChars) text = text.substr(0, maxChars) + "...";
    return text;
}

std::string stringField(const json& obj, const char* key, std::string fallback) {
    if (!obj.is_object()) return fallback;
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    return fallback;
}

long long intField(const json& obj, const char* key, long long fallback) {
    if (!obj.is_object()) return fallback;
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    if (it->is_number_integer()) return it->get<long long>();
    if (it->is_number_float()) {
        // Converting a double outside the range of long long is undefined; such a value is no count.
        const double d = it->get<double>();
        // The limits lie just inside the range of long long, about 9.22e18. The negated test also
        // catches NaN, for which both comparisons are false.
        if (!(d > -9.2e18 && d < 9.2e18)) return fallback;
        return static_cast<long long>(d);
    }
    if (it->is_string()) {
        try {
            return std::stoll(it->get<std::string>());
        } catch (...) {
            return fallback;
        }
    }
    return fallback;
}

bool sameSecret(const std::string& given, const std::string& stored) {
    // The sizes must match before the comparison, which reads given.size() bytes from both
    // buffers.
    return !given.empty() && given.size() == stored.size() &&
           CRYPTO_memcmp(given.data(), stored.data(), given.size()) == 0;
}

}  // namespace server
