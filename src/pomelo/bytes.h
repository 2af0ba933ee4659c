#pragma once
// Bytes in the protocol client are std::vector<std::uint8_t>. A package leaves and arrives as a
// WebSocket frame whose text holds one character per byte; toText and toBytes convert between the
// two without any character decoding.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pomelo {

using Bytes = std::vector<std::uint8_t>;

// Through pointers of the target's own type, so the copy is one block move.
inline Bytes toBytes(std::string_view text) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(text.data());
    return Bytes(first, first + text.size());
}
inline std::string toText(const Bytes& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
// The same without a copy, valid while the bytes are.
inline std::string_view textView(const Bytes& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace pomelo

#include <functional>

namespace pomelo {

// Sends one package's bytes; the connection handler gives it to the message handler.
using Sender = std::function<void(const Bytes&)>;

}  // namespace pomelo
