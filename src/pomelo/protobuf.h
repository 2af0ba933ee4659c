#pragma once
// The schema codec: when the handshake reply carries message schemas, request bodies of routes
// with a client schema are written in its compact binary form, and push bodies of routes with a
// server schema are read from it.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "pomelo/bytes.h"
#include "pomelo/protobuf_decoder.h"
#include "pomelo/protobuf_encoder.h"
#include "pomelo/protobuf_parser.h"

namespace pomelo {

class Protobuf {
public:
    using constants = ProtoConstants;
    using util = ProtoUtil;

    // {encoderProtos, decoderProtos}: the schema records of the client and of the server.
    void init(const nlohmann::json& opts);
    void clear();

    bool hasEncoder(const std::string& route) const { return encoder_.has(route); }
    bool hasDecoder(const std::string& route) const { return decoder_.has(route); }

    std::optional<Bytes> encode(const std::string& route, const nlohmann::json& msg) const {
        return encoder_.encode(route, msg);
    }
    std::optional<nlohmann::json> decode(const std::string& route, const Bytes& bytes) const {
        return decoder_.decode(route, bytes);
    }
    std::optional<nlohmann::json> decode(const std::string& route, const std::uint8_t* data, std::size_t size) const {
        return decoder_.decode(route, data, size);
    }

private:
    Encoder encoder_;
    Decoder decoder_;
};

}  // namespace pomelo
