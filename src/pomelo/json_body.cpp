/*
 * Reads and writes JSON text and turns raw bytes into valid UTF-8. parse maps the result of the
 * engine's reader onto its own smaller set of statuses, and dump writes compact text. validUtf8
 * walks its input with utf8Length, which decides at each position whether a sequence is copied or
 * a single byte re-encoded. The functions share no state.
 */
#include "pomelo/json_body.h"

namespace pomelo::json_body {

Parsed parse(std::string_view text, const Limits& limits) {
    Parsed out;
    engine::ParsedJson read = engine::parseJson(text, limits);
    switch (read.status) {
        case engine::ParsedJson::Status::Ok:
            if (!read.value.is_null()) {
                out.status = Parsed::Status::Ok;
                out.value = std::move(read.value);
            }
            break;
        case engine::ParsedJson::Status::TooLarge: out.status = Parsed::Status::TooLarge; break;
        case engine::ParsedJson::Status::TooDeep: out.status = Parsed::Status::TooDeep; break;
        // Both keep the NotJson that out starts with, as a parsed null does above.
        case engine::ParsedJson::Status::NotJson:
        case engine::ParsedJson::Status::Unreadable: break;
    }
    return out;
}

std::string dump(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0.
std::size_t utf8Length(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return 1;
    std::size_t n;
    // Bounds for the second byte only. The special cases keep out overlong forms (after 0xE0 and
    // 0xF0), surrogates (after 0xED) and values above U+10FFFF (after 0xF4).
    unsigned lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) n = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (s.size() - i < n) return 0;
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    if (b1 < lo || b1 > hi) return 0;
    for (std::size_t k = 2; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (b < 0x80 || b > 0xBF) return 0;
    }
    return n;
}

}  // namespace

std::string validUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t n = utf8Length(bytes, i);
        if (n > 0) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            // Only bytes from 0x80 up get here, so two output bytes always suffice: a lone 0xE9
            // becomes 0xC3 0xA9. The result can therefore grow past the reserved size.
            const auto b = static_cast<unsigned char>(bytes[i++]);
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

}  // namespace pomelo::json_body
