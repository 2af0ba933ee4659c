#pragma once
// The server's own reading and writing of the protocol's packages and messages.
// Clients write package lengths in three 7-bit groups; the server writes 24-bit big-endian lengths.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace server::wire {

using Bytes = std::vector<std::uint8_t>;

enum PackageType : std::uint8_t { kHandshake = 1, kHandshakeAck = 2, kHeartbeat = 3, kData = 4, kKick = 5 };
enum MessageType : std::uint8_t { kRequest = 0, kNotify = 1, kResponse = 2, kPush = 3 };

// Largest body a 24-bit length can announce.
inline constexpr std::size_t kMaxServerBody = 0xFFFFFF;

struct Package {
    std::uint8_t type = 0;
    Bytes body;
};

struct ClientFrame {
    std::vector<Package> packages;
    std::size_t droppedBytes = 0;  // an incomplete tail, which is never carried over
};

// Cuts one received frame (text or binary, the bytes as they came) into the client's packages.
ClientFrame readClientPackages(std::span<const std::uint8_t> frame);

// One package with the 24-bit header; nothing when the body is too long for it.
std::optional<Bytes> writeServerPackage(std::uint8_t type, std::span<const std::uint8_t> body);

// Client bodies are UTF-8 text whose every byte was written again as UTF-8 (U+0000..U+00FF).
// Gives back the original bytes; nothing when a sequence could not have come from that encoding.
std::optional<std::string> undoStrencode(std::span<const std::uint8_t> bytes);

struct Message {
    std::uint8_t type = 0;
    std::uint32_t id = 0;     // REQUEST and RESPONSE only
    bool compressed = false;  // the route came as a two-byte code
    std::uint16_t routeCode = 0;
    std::string route;  // plain route, strencoding undone
    Bytes body;
};

// A client's DATA body; nothing when it is cut short or malformed.
std::optional<Message> readClientMessage(std::span<const std::uint8_t> bytes);

// The base-128 id, most significant group first.
Bytes writeId(std::uint32_t id);

Bytes writeResponse(std::uint32_t id, std::string_view body);
// A push with a plain route (up to 255 bytes) or, when a code is given, the compressed one.
std::optional<Bytes> writePush(std::string_view route, std::optional<std::uint16_t> code, std::string_view body);

inline std::span<const std::uint8_t> asBytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace server::wire
