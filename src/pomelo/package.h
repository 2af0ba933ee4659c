#pragma once
// The package layer: a 4-byte header (type, then the body length) and the body.
//
// The client writes the length in three 7-bit groups; the server's headers carry it as a 24-bit
// big-endian number. Both forms are the wire format: lengths 0..127 look the same either way, 200
// is written 0x00 0x01 0x48 and read back from a server header as 328.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pomelo/bytes.h"

namespace pomelo {

struct Package {
    static constexpr int TYPE_HANDSHAKE = 1;
    static constexpr int TYPE_HANDSHAKE_ACK = 2;
    static constexpr int TYPE_HEARTBEAT = 3;
    static constexpr int TYPE_DATA = 4;
    static constexpr int TYPE_KICK = 5;

    static constexpr std::size_t HEADER_LENGTH = 4;
    // The largest body length the client's 7-bit header form can carry.
    static constexpr std::size_t MAX_CLIENT_BODY_LENGTH = (1u << 21) - 1;

    struct Head {
        int type = 0;
        std::size_t length = 0;
    };

    int type = 0;
    Bytes body;

    // Header in the client's form, then the body. A body above MAX_CLIENT_BODY_LENGTH, whose length
    // the header cannot carry, is refused: nothing, and error (when given) says why.
    static std::optional<Bytes> encode(int type, const Bytes& body, std::string* error = nullptr);
    // A package without a body (heartbeat, handshake acknowledgement).
    static Bytes encode(int type);

    // Every whole package of the bytes, in order; a truncated last package is left out. Nothing for
    // an empty input.
    static std::optional<std::vector<Package>> decode(const Bytes& bytes);
    static std::optional<std::vector<Package>> decode(const std::uint8_t* data, std::size_t size);

    // The first header in the server's form; nothing for fewer than 4 bytes.
    static std::optional<Head> decodeHead(const Bytes& bytes);
    static std::optional<Head> decodeHead(const std::uint8_t* data, std::size_t size);
};

}  // namespace pomelo
