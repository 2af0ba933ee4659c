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

inline Bytes toBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
inline std::string toText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace pomelo

#include <functional>

namespace pomelo {

// Sends one package's bytes; the connection handler gives it to the message handler.
using Sender = std::function<void(const Bytes&)>;

}  // namespace pomelo
