/*
 * Converts single values between numbers and their wire bytes, appending to out when writing and
 * advancing pos when reading. The signed pair is a zigzag mapping on top of the unsigned varint
 * pair, and despite their names both carry up to 64 bits. Bytes are put together by shifts, so the
 * result does not depend on the machine's byte order.
 */
#include "pomelo/protobuf_codec.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace pomelo::Codec {

namespace {
// Ten groups of 7 bits are enough for 64 bits; a longer run is refused.
constexpr int kMaxVarintBytes = 10;
}

// Each byte but the last has its high bit set: 300 gives 0xAC (low bits 44, plus 0x80), then 0x02.
// Zero still takes one byte.
void encodeUInt32(Bytes& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<std::uint8_t>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(value));
}

void encodeSInt32(Bytes& out, std::int64_t value) {
    // Adding 1 before negating keeps the lowest int64 from overflowing. For -3: -(-3 + 1) = 2,
    // doubled is 4, plus 1 is 5.
    const std::uint64_t zigzag =
        value >= 0 ? static_cast<std::uint64_t>(value) << 1 : (static_cast<std::uint64_t>(-(value + 1)) << 1) + 1;
    encodeUInt32(out, zigzag);
}

void encodeFloat(Bytes& out, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

void encodeDouble(Bytes& out, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// On failure pos may already have moved, so a caller has to give up rather than retry from it.
std::optional<std::uint64_t> decodeUInt32(const std::uint8_t* data, std::size_t size, std::size_t& pos) {
    std::uint64_t value = 0;
    for (int i = 0; i < kMaxVarintBytes; ++i) {
        if (pos >= size) return std::nullopt;
        const std::uint8_t b = data[pos++];
        value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
        if (b < 0x80) return value;
    }
    return std::nullopt;
}

std::optional<std::int64_t> decodeSInt32(const std::uint8_t* data, std::size_t size, std::size_t& pos) {
    const auto v = decodeUInt32(data, size, pos);
    if (!v) return std::nullopt;
    // Undoes the zigzag: 5 is odd, its half is 2, and -2 - 1 = -3.
    if (*v & 1) return -static_cast<std::int64_t>(*v >> 1) - 1;
    return static_cast<std::int64_t>(*v >> 1);
}

std::optional<double> decodeFloat(const std::uint8_t* data, std::size_t size, std::size_t& pos) {
    if (pos > size || size - pos < 4) return std::nullopt;
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(data[pos + i]) << (8 * i);
    pos += 4;
    const int exponent = static_cast<int>((bits >> 23) & 0xFF);
    if (exponent == 0) return 0.0;
    const double sign = (bits >> 31) ? -1.0 : 1.0;
    const double mantissa = 1.0 + static_cast<double>(bits & 0x7FFFFF) / 8388608.0;
    // Bytes 00 00 20 C0 give sign -1, exponent 128 and mantissa 1.25, so -1.25 * 2 = -2.5. An
    // exponent of 255 also comes out finite, as a double has room for it.
    return sign * std::ldexp(mantissa, exponent - 127);
}

std::optional<double> decodeDouble(const std::uint8_t* data, std::size_t size, std::size_t& pos) {
    if (pos > size || size - pos < 8) return std::nullopt;
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(data[pos + i]) << (8 * i);
    pos += 8;
    const auto exponent = (bits >> 52) & 0x7FF;
    const auto mantissa = bits & 0xFFFFFFFFFFFFFull;
    if (exponent == 0 && mantissa == 0) return 0.0;
    if (exponent == 0x7FF) {
        if (mantissa != 0) return 0.0;
        return (bits >> 63) ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::optional<std::int64_t> toInteger(const nlohmann::json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                       ? std::numeric_limits<std::int64_t>::max()
                       : static_cast<std::int64_t>(u);
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        if (!std::isfinite(d)) return std::nullopt;
        // The limit lies just under 2^63 (about 9.223e18), because casting a double outside the
        // int64 range is undefined; values beyond it saturate.
        if (d >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
        if (d <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

}  // namespace pomelo::Codec
