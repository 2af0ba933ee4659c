#pragma once
// Writes a message record under its route's schema.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "pomelo/bytes.h"
#include "pomelo/protobuf_parser.h"

namespace pomelo {

// `constants` `TYPES`: the wire type of a field type name.
struct ProtoConstants {
    static int TYPES(std::string_view type);
};

// `util` `isSimpleType`: the types whose repeated lists are written once, with a count.
struct ProtoUtil {
    static bool isSimpleType(std::string_view type);
};

class Encoder {
public:
    void init(ProtoSchemas protos) { protos_ = std::move(protos); }
    bool has(const std::string& route) const { return protos_.count(route) != 0; }

    // Nothing when the route has no schema, msg is not a record, or a required field is missing.
    std::optional<Bytes> encode(const std::string& route, const nlohmann::json& msg) const;

private:
    bool checkMsg(const nlohmann::json& msg, const ProtoMessage& proto, int depth) const;
    void encodeMsg(Bytes& out, const nlohmann::json& msg, const ProtoMessage& proto, int depth) const;
    bool encodeValue(Bytes& out, const std::string& type, const nlohmann::json& value, int depth) const;
    const ProtoMessage* nested(const std::string& type) const;

    ProtoSchemas protos_;
};

}  // namespace pomelo
