#pragma once
// Value encodings of the schema codec: base-128 varints (least significant group first), zigzag,
// and IEEE 754 floats and doubles, least significant byte first.

#include <cstddef>
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "pomelo/bytes.h"

namespace pomelo::Codec {

void encodeUInt32(Bytes& out, std::uint64_t value);
// n >= 0 gives 2n, n < 0 gives 2|n| - 1.
void encodeSInt32(Bytes& out, std::int64_t value);
void encodeFloat(Bytes& out, float value);
void encodeDouble(Bytes& out, double value);

// Each reader starts at pos and moves it past what it read; nothing when the bytes end first.
std::optional<std::uint64_t> decodeUInt32(const std::uint8_t* data, std::size_t size, std::size_t& pos);
std::optional<std::int64_t> decodeSInt32(const std::uint8_t* data, std::size_t size, std::size_t& pos);
// 0 when the exponent is 0; otherwise the sign, exponent and mantissa as they stand.
std::optional<double> decodeFloat(const std::uint8_t* data, std::size_t size, std::size_t& pos);
// 0 for exponent and mantissa both 0; the highest exponent gives +-infinity with mantissa 0, else 0.
std::optional<double> decodeDouble(const std::uint8_t* data, std::size_t size, std::size_t& pos);

// A JSON number (or bool) as an integer, fractions cut towards 0; nothing for other values.
std::optional<std::int64_t> toInteger(const nlohmann::json& value);

}  // namespace pomelo::Codec
