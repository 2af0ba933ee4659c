/*
 * Turns messages into bytes and back. encode checks the type and route first and builds the route
 * bytes apart, so a refused message yields no partial output; then it writes flag, id, route and
 * body in that order. decode walks the same order with one position p, checking what is left
 * before it reads. hasId and hasRoute decide in both directions which parts are present, so the
 * two sides stay in step.
 */
#include "pomelo/message.h"

#include <charconv>

#include "pomelo/protocol.h"

namespace pomelo {

namespace {

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// More groups than a 64-bit id can hold means the bytes are not an id.
constexpr int kMaxIdGroups = 10;

}  // namespace

std::optional<Bytes> Message::encode(std::optional<std::uint64_t> id, int type, int compressRoute, const Route& route,
                                     const Bytes& body, std::string* error) {
    if (type < TYPE_REQUEST || type > TYPE_PUSH) {
        setError(error, "unkonw message _type: " + std::to_string(type));
        return std::nullopt;
    }
    // Any non-zero value becomes 1, so it cannot spill into the type bits of the flag.
    const int c = compressRoute ? 1 : 0;
    Bytes routeBytes;
    if (hasRoute(type)) {
        if (c) {
            const auto* code = std::get_if<std::uint32_t>(&route);
            if (!code) {
                setError(error, "error flag for number route!");
                return std::nullopt;
            }
            if (*code > MAX_ROUTE_CODE) {
                setError(error, "route number is overflow");
                return std::nullopt;
            }
            routeBytes = {static_cast<std::uint8_t>(*code >> 8), static_cast<std::uint8_t>(*code & 0xFF)};
        } else if (const auto* text = std::get_if<std::string>(&route)) {
            Bytes encoded = Protocol::strencode(*text);
            // The limit counts encoded bytes, not characters, because the length has to fit the
            // single byte written before the text.
            if (encoded.size() > MAX_ROUTE_LENGTH) {
                setError(error, "route maxlength is overflow");
                return std::nullopt;
            }
            routeBytes.reserve(encoded.size() + 1);
            routeBytes.push_back(static_cast<std::uint8_t>(encoded.size()));
            routeBytes.insert(routeBytes.end(), encoded.begin(), encoded.end());
        } else if (std::holds_alternative<std::uint32_t>(route)) {
            // A code only travels with the compressed flag.
            setError(error, "error flag for number route!");
            return std::nullopt;
        } else {
            // An absent route still takes its zero length byte; without it decode would read the
            // first body byte as the length.
            routeBytes = {0};
        }
    }

    Bytes out;
    out.reserve(1 + kMaxIdGroups + routeBytes.size() + body.size());
    // A PUSH with a route code gives (3 << 1) | 1 = 7, a NOTIFY with a route text gives 2.
    out.push_back(static_cast<std::uint8_t>((type << 1) | c));
    if (hasId(type)) {
        std::uint64_t v = id.value_or(0);
        std::uint8_t groups[kMaxIdGroups];
        int n = 0;
        // Groups are collected from the least significant up and written out in reverse. The first
        // one collected goes last and so has no continuation bit: id 300 gives 0x2C, then 0x82,
        // and is sent as 0x82 0x2C. Id 0 still takes one byte.
        groups[n++] = static_cast<std::uint8_t>(v & 0x7F);
        v >>= 7;
        while (v != 0) {
            groups[n++] = static_cast<std::uint8_t>((v & 0x7F) | 0x80);
            v >>= 7;
        }
        while (n > 0) out.push_back(groups[--n]);
    }
    out.insert(out.end(), routeBytes.begin(), routeBytes.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::optional<Bytes> Message::encode(const std::string& id, int type, int compressRoute, const Route& route,
                                     const Bytes& body, std::string* error) {
    std::uint64_t number = 0;
    const char* end = id.data() + id.size();
    auto [ptr, ec] = std::from_chars(id.data(), end, number);
    // The whole text must be used up: "12a" stops before the end, "-1" has no digits an unsigned
    // number can start with, and a number above 64 bits sets ec.
    if (id.empty() || ec != std::errc() || ptr != end) {
        setError(error, "message id is not a number: " + id);
        return std::nullopt;
    }
    return encode(std::optional<std::uint64_t>(number), type, compressRoute, route, body, error);
}

// Types 4 to 7 are not refused: they have neither id nor route, so everything after the flag
// becomes the body.
std::optional<Message> Message::decode(const std::uint8_t* data, std::size_t size) {
    if (!data || size == 0) return std::nullopt;
    Message m;
    std::size_t p = 0;
    const std::uint8_t flag = data[p++];
    m.compressRoute = flag & 1;
    m.type = (flag >> 1) & 7;

    if (hasId(m.type)) {
        if (p >= size) return std::nullopt;
        std::uint8_t b = data[p++];
        std::uint64_t id = b & 0x7F;
        int groups = 1;
        while (b & 0x80) {
            // An id that does not fit 64 bits would wrap onto another request's id.
            if (p >= size || ++groups > kMaxIdGroups || (id >> 57) != 0) return std::nullopt;
            b = data[p++];
            // The bytes 0x82 0x2C give 2 first, then (2 << 7) | 0x2C = 300.
            id = (id << 7) | (b & 0x7F);
        }
        m.id = id;
    }

    if (hasRoute(m.type)) {
        if (m.compressRoute) {
            if (size - p < 2) return std::nullopt;
            m.route = static_cast<std::uint32_t>((data[p] << 8) | data[p + 1]);
            p += 2;
        } else {
            if (p >= size) return std::nullopt;
            const std::size_t length = data[p++];
            // Comparing with the bytes left keeps strdecode inside the buffer; p never exceeds
            // size, so the subtraction cannot wrap.
            if (length > size - p) return std::nullopt;
            m.route = Protocol::strdecode(data + p, length);
            p += length;
        }
    }

    // When p has reached size this leaves an empty body, which is valid.
    m.body.assign(data + p, data + size);
    return m;
}

std::optional<Message> Message::decode(const Bytes& bytes) { return decode(bytes.data(), bytes.size()); }

// A message without a route, such as a decoded RESPONSE, gives an empty name.
std::string Message::routeName() const {
    if (const auto* text = std::get_if<std::string>(&route)) return *text;
    if (const auto* code = std::get_if<std::uint32_t>(&route)) return std::to_string(*code);
    return {};
}

}  // namespace pomelo
