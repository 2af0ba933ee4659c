/*
 * Converts between text and wire bytes one byte at a time, keeping no state between calls.
 * Decoding copies bytes as they are, while encoding can double the length of a text.
 */
#include "pomelo/protocol.h"

namespace pomelo::Protocol {

Bytes strencode(std::string_view text) {
    Bytes out;
    out.reserve(text.size() + text.size() / 4);
    for (char ch : text) {
        const auto b = static_cast<std::uint8_t>(ch);
        if (b <= 0x7F) {
            out.push_back(b);
        } else {
            // A byte is at most 0xFF, so two output bytes are enough: 0xE9 becomes 0xC3 (top two
            // bits) and 0xA9 (low six bits).
            out.push_back(static_cast<std::uint8_t>(0xC0 | (b >> 6)));
            out.push_back(static_cast<std::uint8_t>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

std::string strdecode(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

std::string strdecode(const Bytes& bytes) { return strdecode(bytes.data(), bytes.size()); }

std::pair<std::string, std::vector<std::string>> strdecode2(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> pieces;
    std::string current;
    std::size_t i = 0;
    while (i < size && data[i] != '{' && data[i] != '[') ++i;
    // Printable bytes leave this flag alone, so the two control bytes of a pair need not touch:
    // "{a", 1, "b", 2, "c" gives "{ab" and "c".
    bool secondOfPair = false;
    for (; i < size; ++i) {
        const std::uint8_t b = data[i];
        if (b >= 32) {
            current.push_back(static_cast<char>(b));
        } else if (secondOfPair) {
            pieces.push_back(std::move(current));
            current.clear();
            secondOfPair = false;
        } else {
            secondOfPair = true;
        }
    }
    pieces.push_back(std::move(current));
    return {std::string(), std::move(pieces)};
}

std::pair<std::string, std::vector<std::string>> strdecode2(const Bytes& bytes) {
    return strdecode2(bytes.data(), bytes.size());
}

}  // namespace pomelo::Protocol
