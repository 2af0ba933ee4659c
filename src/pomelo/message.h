#pragma once
// The message layer inside DATA packages: flag, id, route and body.
//
//   flag   (type << 1) | compressed-route bit
//   id     REQUEST and RESPONSE: base-128, most significant group first, 0x80 on all but the last
//   route  REQUEST, NOTIFY and PUSH: compressed, a 2-byte big-endian code; plain, a length byte
//          and that many bytes of the strencoded route text
//   body   every remaining byte

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "pomelo/bytes.h"

namespace pomelo {

struct Message {
    static constexpr int TYPE_REQUEST = 0;
    static constexpr int TYPE_NOTIFY = 1;
    static constexpr int TYPE_RESPONSE = 2;
    static constexpr int TYPE_PUSH = 3;

    static constexpr std::uint32_t MAX_ROUTE_CODE = 0xFFFF;
    static constexpr std::size_t MAX_ROUTE_LENGTH = 0xFF;

    // No route, a route text, or a route code from the handshake's dictionary.
    using Route = std::variant<std::monostate, std::string, std::uint32_t>;

    std::uint64_t id = 0;  // 0 when the message carries none
    int type = 0;
    int compressRoute = 0;
    Route route;
    Bytes body;

    static bool hasId(int type) { return type == TYPE_REQUEST || type == TYPE_RESPONSE; }
    static bool hasRoute(int type) { return type == TYPE_REQUEST || type == TYPE_NOTIFY || type == TYPE_PUSH; }

    // Nothing when a limit is broken; error then holds the reason ("route maxlength is overflow",
    // "route number is overflow", "error flag for number route!", "unkonw message _type: 7").
    static std::optional<Bytes> encode(std::optional<std::uint64_t> id, int type, int compressRoute, const Route& route,
                                       const Bytes& body = {}, std::string* error = nullptr);
    // The id given as its text, as the callback registry hands it out; a text that is not a
    // decimal number is refused.
    static std::optional<Bytes> encode(const std::string& id, int type, int compressRoute, const Route& route,
                                       const Bytes& body = {}, std::string* error = nullptr);

    // Nothing when the bytes end inside the flag, id or route.
    static std::optional<Message> decode(const Bytes& bytes);
    static std::optional<Message> decode(const std::uint8_t* data, std::size_t size);

    // The route as the data handler and the bus name it: the text, or the code's decimal text.
    std::string routeName() const;
};

}  // namespace pomelo
