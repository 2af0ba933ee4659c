/*
 * Frames bodies for sending and cuts received bytes into packages. The encoders write the length
 * in 7-bit groups while decodeHead reads full bytes, so decode does not undo encode for bodies of
 * 128 bytes or more. decode relies on decodeHead for each header and copies each body, so the
 * packages do not depend on the input buffer.
 */
#include "pomelo/package.h"

#include <string>

namespace pomelo {

std::optional<Bytes> Package::encode(int type, const Bytes& body, std::string* error) {
    const std::size_t length = body.size();
    if (length > MAX_CLIENT_BODY_LENGTH) {
        if (error)
            *error = "package body of " + std::to_string(length) + " bytes is longer than a header can carry (" +
                     std::to_string(MAX_CLIENT_BODY_LENGTH) + ")";
        return std::nullopt;
    }
    Bytes out;
    out.reserve(HEADER_LENGTH + length);
    out.push_back(static_cast<std::uint8_t>(type & 0x7F));
    // A length of 20000 is written as 0x01 0x1C 0x20: 1 * 16384 + 28 * 128 + 32.
    out.push_back(static_cast<std::uint8_t>((length >> 14) & 0x7F));
    out.push_back(static_cast<std::uint8_t>((length >> 7) & 0x7F));
    out.push_back(static_cast<std::uint8_t>(length & 0x7F));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes Package::encode(int type) { return {static_cast<std::uint8_t>(type & 0x7F), 0, 0, 0}; }

// Only the header is checked here; the caller must compare length with the bytes that follow.
std::optional<Package::Head> Package::decodeHead(const std::uint8_t* data, std::size_t size) {
    if (!data || size < HEADER_LENGTH) return std::nullopt;
    Head head;
    head.type = data[0];
    head.length = (std::size_t{data[1]} << 16) | (std::size_t{data[2]} << 8) | std::size_t{data[3]};
    return head;
}

std::optional<Package::Head> Package::decodeHead(const Bytes& bytes) { return decodeHead(bytes.data(), bytes.size()); }

std::optional<std::vector<Package>> Package::decode(const std::uint8_t* data, std::size_t size) {
    if (!data || size == 0) return std::nullopt;
    std::vector<Package> packages;
    std::size_t p = 0;
    while (p < size) {
        const auto head = decodeHead(data + p, size - p);
        // The header test comes first: once it passes, at least 4 bytes are left and the
        // subtraction cannot wrap.
        if (!head || head->length > size - p - HEADER_LENGTH) break;
        const std::uint8_t* body = data + p + HEADER_LENGTH;
        packages.push_back({head->type, Bytes(body, body + head->length)});
        p += HEADER_LENGTH + head->length;
    }
    // Input shorter than one header gives an empty list, not nothing.
    return packages;
}

std::optional<std::vector<Package>> Package::decode(const Bytes& bytes) { return decode(bytes.data(), bytes.size()); }

}  // namespace pomelo
