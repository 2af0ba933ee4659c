#pragma once
// Reads a push body under its route's schema.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "pomelo/bytes.h"
#include "pomelo/protobuf_parser.h"

namespace pomelo {

class Decoder {
public:
    void init(ProtoSchemas protos) { protos_ = std::move(protos); }
    bool has(const std::string& route) const { return protos_.count(route) != 0; }

    // Nothing when the route has no schema or the bytes cannot be read under it (they end inside a
    // field, a field has a 64-bit type, or a field of unknown tag has no readable wire type).
    std::optional<nlohmann::json> decode(const std::string& route, const Bytes& bytes) const;
    std::optional<nlohmann::json> decode(const std::string& route, const std::uint8_t* data, std::size_t size) const;

private:
    bool decodeMsg(nlohmann::json& msg, const ProtoMessage& proto, const std::uint8_t* data, std::size_t end,
                   std::size_t& pos, int depth) const;
    bool decodeValue(nlohmann::json& value, const std::string& type, const std::uint8_t* data, std::size_t end,
                     std::size_t& pos, int depth) const;

    ProtoSchemas protos_;
};

}  // namespace pomelo
