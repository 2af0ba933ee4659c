/*
 * Turns body bytes into a JSON object by walking them once from front to back. decode finds the
 * route's schema, decodeMsg reads key and value pairs up to its end, and decodeValue reads one
 * value, calling decodeMsg again for a nested record. They share one pos, which never passes end;
 * the unsigned end - pos checks rely on that. A false at any level abandons the whole message, so
 * a caller gets no partial result.
 */
#include "pomelo/protobuf_decoder.h"

#include "pomelo/json_body.h"
#include "pomelo/protobuf_codec.h"
#include "pomelo/protobuf_encoder.h"

namespace pomelo {

namespace {

// The outer record is depth 0, so 32 nested levels are read and a deeper one fails the message.
// This bounds the recursion when a schema names itself.
constexpr int kMaxDepth = 32;

// A field the schema does not know is stepped over by its wire type.
bool skipField(int wireType, const std::uint8_t* data, std::size_t end, std::size_t& pos) {
    switch (wireType) {
        case 0: return Codec::decodeUInt32(data, end, pos).has_value();
        case 1:
            if (end - pos < 8) return false;
            pos += 8;
            return true;
        case 2: {
            const auto length = Codec::decodeUInt32(data, end, pos);
            // Compared with the bytes left before pos moves, so a huge length cannot wrap the sum
            // around.
            if (!length || *length > end - pos) return false;
            pos += static_cast<std::size_t>(*length);
            return true;
        }
        case 5:
            if (end - pos < 4) return false;
            pos += 4;
            return true;
        default: return false;
    }
}

}  // namespace

std::optional<nlohmann::json> Decoder::decode(const std::string& route, const std::uint8_t* data,
                                              std::size_t size) const {
    const auto it = protos_.find(route);
    if (it == protos_.end()) return std::nullopt;
    nlohmann::json msg = nlohmann::json::object();
    std::size_t pos = 0;
    if (!decodeMsg(msg, it->second, data, size, pos, 0)) return std::nullopt;
    return msg;
}

std::optional<nlohmann::json> Decoder::decode(const std::string& route, const Bytes& bytes) const {
    return decode(route, bytes.data(), bytes.size());
}

bool Decoder::decodeMsg(nlohmann::json& msg, const ProtoMessage& proto, const std::uint8_t* data, std::size_t end,
                        std::size_t& pos, int depth) const {
    if (depth > kMaxDepth) return false;
    while (pos < end) {
        const auto key = Codec::decodeUInt32(data, end, pos);
        if (!key) return false;
        // The low three bits are the wire type and the rest is the tag: 0x12 is 18, so tag 2 with
        // wire type 2. For a known tag the schema's type decides how the value is read, and the
        // wire type is not looked at.
        const auto tag = *key >> 3;
        // Tags are int keys; a larger number would change in the cast and might match a wrong
        // field, so it counts as unknown.
        const auto t = tag <= 0x7FFFFFFF ? proto.tags.find(static_cast<int>(tag)) : proto.tags.end();
        if (t == proto.tags.end()) {
            if (!skipField(static_cast<int>(*key & 7), data, end, pos)) return false;
            continue;
        }
        const std::string& name = t->second;
        // at throws on a missing name, so every name in tags must also be in fields.
        const ProtoField& field = proto.fields.at(name);
        if (field.option != "repeated") {
            nlohmann::json value;
            if (!decodeValue(value, field.type, data, end, pos, depth)) return false;
            // When a single field comes twice, the later value replaces the earlier.
            if (!value.is_discarded()) msg[name] = std::move(value);
            continue;
        }
        // The list is made before its values are read, so a count of 0 still yields an empty
        // array. A key that comes again adds to the same list.
        auto& list = msg[name];
        if (!list.is_array()) list = nlohmann::json::array();
        // Simple types put one key and a count before all their values; strings and nested records
        // repeat the key for each element, so one element is read per pass.
        if (ProtoUtil::isSimpleType(field.type)) {
            const auto count = Codec::decodeUInt32(data, end, pos);
            // Every value takes at least one byte.
            if (!count || *count > end - pos) return false;
            for (std::uint64_t i = 0; i < *count; ++i) {
                nlohmann::json value;
                if (!decodeValue(value, field.type, data, end, pos, depth)) return false;
                list.push_back(std::move(value));
            }
        } else {
            nlohmann::json value;
            if (!decodeValue(value, field.type, data, end, pos, depth)) return false;
            if (!value.is_discarded()) list.push_back(std::move(value));
        }
    }
    return true;
}

bool Decoder::decodeValue(nlohmann::json& value, const std::string& type, const std::uint8_t* data, std::size_t end,
                          std::size_t& pos, int depth) const {
    if (type == "uInt32") {
        const auto v = Codec::decodeUInt32(data, end, pos);
        if (!v) return false;
        value = *v;
        return true;
    }
    if (type == "int32" || type == "sInt32") {
        // Both signed types are zigzag here, matching the encoder; a plain varint would come out
        // wrong, 4 reading as 2.
        const auto v = Codec::decodeSInt32(data, end, pos);
        if (!v) return false;
        value = *v;
        return true;
    }
    if (type == "bool") {
        const auto v = Codec::decodeUInt32(data, end, pos);
        if (!v) return false;
        value = *v != 0;
        return true;
    }
    if (type == "float" || type == "double") {
        const auto v = type == "float" ? Codec::decodeFloat(data, end, pos) : Codec::decodeDouble(data, end, pos);
        if (!v) return false;
        value = *v;
        return true;
    }
    if (type == "string") {
        const auto length = Codec::decodeUInt32(data, end, pos);
        if (!length || *length > end - pos) return false;
        const auto n = static_cast<std::size_t>(*length);
        value = json_body::validUtf8(std::string_view(reinterpret_cast<const char*>(data + pos), n));
        pos += n;
        return true;
    }
    if (type == "uInt64" || type == "sInt64") return false;  // no value form for these
    const auto length = Codec::decodeUInt32(data, end, pos);
    if (!length || *length > end - pos) return false;
    // The nested read gets stop as its end, so it cannot run into the outer record's fields, and
    // on success it leaves pos exactly there.
    const std::size_t stop = pos + static_cast<std::size_t>(*length);
    // Nested schemas sit in the same map as the routes, under the type name with "message " in
    // front.
    const auto it = protos_.find("message " + type);
    if (it == protos_.end()) {
        // A nested type the schemas lack: its bytes are stepped over and the field left out.
        pos = stop;
        // A discarded value tells decodeMsg that the bytes were read but there is nothing to
        // store, unlike false, which ends the decoding.
        value = nlohmann::json(nlohmann::json::value_t::discarded);
        return true;
    }
    nlohmann::json nestedMsg = nlohmann::json::object();
    if (!decodeMsg(nestedMsg, it->second, data, stop, pos, depth + 1)) return false;
    value = std::move(nestedMsg);
    return true;
}

}  // namespace pomelo
