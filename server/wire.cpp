/*
 * Converts between raw bytes and the protocol's two layers. Incoming frames are first cut into
 * packages, and a data package's body is then read as a message with flag, id, route and body;
 * outgoing messages are built by the write functions and wrapped in a package last. The functions
 * share no state, and the readers check the remaining length before they touch a byte. The two
 * directions use different length encodings, so readClientPackages cannot read what
 * writeServerPackage makes.
 */
#include "server/wire.h"

namespace server::wire {

ClientFrame readClientPackages(std::span<const std::uint8_t> frame) {
    ClientFrame out;
    std::size_t p = 0;
    // p never passes the end of the frame, so the unsigned subtraction cannot wrap.
    while (frame.size() - p >= 4) {
        // Seven bits from each byte: length bytes 00 02 05 give 2 * 128 + 5 = 261. The top bit of
        // each is ignored.
        const std::size_t length = (std::size_t(frame[p + 1] & 0x7F) << 14) | (std::size_t(frame[p + 2] & 0x7F) << 7) |
                                   std::size_t(frame[p + 3] & 0x7F);
        // A body that is cut short ends the loop with p still at its header, so the header counts
        // as dropped too.
        if (frame.size() - p - 4 < length) break;
        Package pkg;
        pkg.type = frame[p];
        pkg.body.assign(frame.begin() + std::ptrdiff_t(p + 4), frame.begin() + std::ptrdiff_t(p + 4 + length));
        out.packages.push_back(std::move(pkg));
        p += 4 + length;
    }
    out.droppedBytes = frame.size() - p;
    return out;
}

std::optional<Bytes> writeServerPackage(std::uint8_t type, std::span<const std::uint8_t> body) {
    // A longer body would lose its high bits in the three length bytes, and the reader would cut
    // the stream in the wrong place.
    if (body.size() > kMaxServerBody) return std::nullopt;
    Bytes out;
    out.reserve(4 + body.size());
    out.push_back(type);
    out.push_back(std::uint8_t((body.size() >> 16) & 0xFF));
    out.push_back(std::uint8_t((body.size() >> 8) & 0xFF));
    out.push_back(std::uint8_t(body.size() & 0xFF));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::optional<std::string> undoStrencode(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t b = bytes[i];
        if (b < 0x80) {
            out.push_back(char(b));
            continue;
        }
        // Only U+0080..U+00FF can occur: lead byte C2 or C3 and one continuation byte.
        if ((b != 0xC2 && b != 0xC3) || i + 1 >= bytes.size() || (bytes[i + 1] & 0xC0) != 0x80) return std::nullopt;
        // Five bits of the lead byte and six of the next make one byte: C3 A9 gives 0xC0 | 0x29 =
        // 0xE9.
        out.push_back(char(((b & 0x1F) << 6) | (bytes[i + 1] & 0x3F)));
        ++i;
    }
    return out;
}

std::optional<Message> readClientMessage(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return std::nullopt;
    Message m;
    const std::uint8_t flag = bytes[0];
    // Bit 0 of the flag marks a compressed route and the three bits above it hold the type, so 6
    // is a plain push and 7 a compressed one.
    m.compressed = (flag & 1) != 0;
    m.type = (flag >> 1) & 7;
    std::size_t p = 1;
    if (m.type == kRequest || m.type == kResponse) {
        std::uint64_t id = 0;
        int groups = 0;
        for (;;) {
            // Five groups carry 35 bits, enough for a 32-bit id; the limit also stops an endless
            // run of continuation bits. The excess over 32 bits is caught after the loop.
            if (p >= bytes.size() || ++groups > 5) return std::nullopt;
            const std::uint8_t b = bytes[p++];
            id = (id << 7) | (b & 0x7F);
            if ((b & 0x80) == 0) break;
        }
        if (id > 0xFFFFFFFFu) return std::nullopt;
        m.id = std::uint32_t(id);
    }
    if (m.type == kRequest || m.type == kNotify || m.type == kPush) {
        if (m.compressed) {
            if (bytes.size() - p < 2) return std::nullopt;
            m.routeCode = std::uint16_t((bytes[p] << 8) | bytes[p + 1]);
            p += 2;
        } else {
            if (p >= bytes.size()) return std::nullopt;
            const std::size_t len = bytes[p++];
            if (bytes.size() - p < len) return std::nullopt;
            auto route = undoStrencode(bytes.subspan(p, len));
            if (!route) return std::nullopt;
            m.route = std::move(*route);
            p += len;
        }
    } else if (m.type != kResponse) {
        return std::nullopt;
    }
    // Whatever is left is the body, and it may be empty.
    m.body.assign(bytes.begin() + std::ptrdiff_t(p), bytes.end());
    return m;
}

// Groups come out lowest first and are then reversed, with the top bit set on all but the last. Id
// 300 splits into 2C and 02 and is written as 82 2C. The do loop makes id 0 one zero byte instead
// of none.
Bytes writeId(std::uint32_t id) {
    Bytes groups;
    do {
        groups.push_back(std::uint8_t(id & 0x7F));
        id >>= 7;
    } while (id != 0);
    Bytes out(groups.rbegin(), groups.rend());
    for (std::size_t i = 0; i + 1 < out.size(); ++i) out[i] |= 0x80;
    return out;
}

Bytes writeResponse(std::uint32_t id, std::string_view body) {
    Bytes out{std::uint8_t(kResponse << 1)};
    const Bytes idBytes = writeId(id);
    out.insert(out.end(), idBytes.begin(), idBytes.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// When a code is given the route text is ignored, and so is its length limit. A plain route has a
// single length byte, hence the 255.
std::optional<Bytes> writePush(std::string_view route, std::optional<std::uint16_t> code, std::string_view body) {
    Bytes out;
    if (code) {
        out = {std::uint8_t((kPush << 1) | 1), std::uint8_t(*code >> 8), std::uint8_t(*code & 0xFF)};
    } else {
        if (route.size() > 255) return std::nullopt;
        out = {std::uint8_t(kPush << 1), std::uint8_t(route.size())};
        out.insert(out.end(), route.begin(), route.end());
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace server::wire
