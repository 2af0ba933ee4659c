/*
 * Writes a JSON object as the bytes its route's schema describes. encode first runs checkMsg,
 * which can refuse the message before anything is written, then encodeMsg, which writes the fields
 * in tag order and calls encodeValue for each value; nested records go back through encodeMsg.
 * After the check, a value that does not fit its type is left out and the rest is still written.
 * encodeValue returns false before it appends anything, so a skipped value leaves no stray bytes.
 */
#include "pomelo/protobuf_encoder.h"

#include "pomelo/protobuf_codec.h"

namespace pomelo {

namespace {

// Nested records deeper than this are not written (a schema may name itself).
constexpr int kMaxDepth = 32;

// Null counts as absent: a required field set to null refuses the message, and an optional one is
// not written.
bool present(const nlohmann::json& msg, const std::string& name) {
    const auto it = msg.find(name);
    return it != msg.end() && !it->is_null();
}

// The tag sits above three bits of wire type: tag 2 of type string gives 2 * 8 + 2 = 18, one byte
// 0x12.
void writeKey(Bytes& out, int tag, const std::string& type) {
    Codec::encodeUInt32(
        out, (static_cast<std::uint64_t>(tag) << 3) | static_cast<std::uint64_t>(ProtoConstants::TYPES(type)));
}

}  // namespace

int ProtoConstants::TYPES(std::string_view type) {
    if (type == "uInt32" || type == "sInt32" || type == "int32") return 0;
    if (type == "double") return 1;
    if (type == "float") return 5;
    return 2;
}

// Selects the layout of repeated fields. The decoder asks the same function, so a change here
// alters both directions and has to match what the server does.
bool ProtoUtil::isSimpleType(std::string_view type) {
    return type == "uInt32" || type == "sInt32" || type == "int32" || type == "uInt64" || type == "sInt64" ||
           type == "float" || type == "double" || type == "bool" || type == "boolean";
}

// The pointer leads into protos_ and is good only while that entry stays.
const ProtoMessage* Encoder::nested(const std::string& type) const {
    const auto it = protos_.find("message " + type);
    return it == protos_.end() ? nullptr : &it->second;
}

std::optional<Bytes> Encoder::encode(const std::string& route, const nlohmann::json& msg) const {
    const auto it = protos_.find(route);
    if (it == protos_.end() || !msg.is_object()) return std::nullopt;
    if (!checkMsg(msg, it->second, 0)) return std::nullopt;
    Bytes out;
    encodeMsg(out, msg, it->second, 0);
    return out;
}

bool Encoder::checkMsg(const nlohmann::json& msg, const ProtoMessage& proto, int depth) const {
    if (depth > kMaxDepth) return false;
    static const nlohmann::json empty = nlohmann::json::object();
    // An element that is no object is checked as an empty record, so it refuses the message if its
    // type has a required field; otherwise it passes here and encodeValue leaves it out.
    const nlohmann::json& record = msg.is_object() ? msg : empty;
    for (const auto& [name, field] : proto.fields) {
        if (field.option == "required" && !present(record, name)) return false;
        if (field.option == "repeated" && present(record, name) && !ProtoUtil::isSimpleType(field.type)) {
            const ProtoMessage* type = nested(field.type);
            const auto& list = record.at(name);
            // Without a schema or an array there is nothing to descend into, and encodeMsg will
            // write nothing for the field.
            if (!type || !list.is_array()) continue;
            for (const auto& element : list)
                if (!checkMsg(element, *type, depth + 1)) return false;
        }
    }
    return true;
}

void Encoder::encodeMsg(Bytes& out, const nlohmann::json& msg, const ProtoMessage& proto, int depth) const {
    // Tags are taken from 1 upward until a number is missing, so a schema's tags must run without
    // gaps: with 1, 2 and 4, the walk ends after 2.
    for (int tag = 1;; ++tag) {
        const auto t = proto.tags.find(tag);
        if (t == proto.tags.end()) return;
        const std::string& name = t->second;
        const ProtoField& field = proto.fields.at(name);
        if (!present(msg, name)) continue;
        const auto& value = msg.at(name);

        if (field.option != "repeated") {
            // Encoded aside first, so that no key is written for a value that turns out to have no
            // form.
            Bytes encoded;
            if (!encodeValue(encoded, field.type, value, depth)) continue;
            writeKey(out, tag, field.type);
            out.insert(out.end(), encoded.begin(), encoded.end());
            continue;
        }
        if (!value.is_array() || value.empty()) continue;
        if (ProtoUtil::isSimpleType(field.type)) {
            // The count comes before the elements but is known only after encoding them. For tag 2
            // of type uInt32, [1, "x", 300] drops "x" and gives 10 02 01 AC 02 in hex: key, count
            // 2, then 1 and 300.
            Bytes elements;
            std::uint64_t count = 0;
            for (const auto& element : value)
                if (encodeValue(elements, field.type, element, depth)) ++count;
            if (count == 0) continue;
            writeKey(out, tag, field.type);
            Codec::encodeUInt32(out, count);
            out.insert(out.end(), elements.begin(), elements.end());
        } else {
            for (const auto& element : value) {
                Bytes encoded;
                if (!encodeValue(encoded, field.type, element, depth)) continue;
                writeKey(out, tag, field.type);
                out.insert(out.end(), encoded.begin(), encoded.end());
            }
        }
    }
}

bool Encoder::encodeValue(Bytes& out, const std::string& type, const nlohmann::json& value, int depth) const {
    if (type == "uInt32") {
        const auto n = Codec::toInteger(value);
        // -1 becomes 4294967295, five bytes on the wire. Values of 0 and above are not cut to 32
        // bits.
        if (!n) return false;
        // A negative value is taken as its 32-bit two's complement.
        Codec::encodeUInt32(out, *n >= 0 ? static_cast<std::uint64_t>(*n) : static_cast<std::uint32_t>(*n));
        return true;
    }
    if (type == "int32" || type == "sInt32") {
        const auto n = Codec::toInteger(value);
        if (!n) return false;
        Codec::encodeSInt32(out, *n);
        return true;
    }
    if (type == "bool") {
        // Numbers are compared as doubles, so 0.5 counts as true instead of being cut to 0 first.
        if (value.is_boolean()) Codec::encodeUInt32(out, value.get<bool>() ? 1 : 0);
        else if (value.is_number()) Codec::encodeUInt32(out, value.get<double>() != 0 ? 1 : 0);
        else return false;
        return true;
    }
    if (type == "float" || type == "double") {
        if (!value.is_number()) return false;
        if (type == "float") Codec::encodeFloat(out, static_cast<float>(value.get<double>()));
        else Codec::encodeDouble(out, value.get<double>());
        return true;
    }
    if (type == "string") {
        std::string text;
        if (value.is_string()) text = value.get<std::string>();
        else if (value.is_number()) text = value.dump();
        else return false;
        // The length counts bytes, not characters, as the reader steps by bytes.
        Codec::encodeUInt32(out, text.size());
        out.insert(out.end(), text.begin(), text.end());
        return true;
    }
    if (type == "uInt64" || type == "sInt64") return false;  // no value form for these
    const ProtoMessage* proto = nested(type);
    // At the depth limit only this field is left out, whereas checkMsg refuses the whole message
    // when it gets too deep.
    if (!proto || !value.is_object() || depth >= kMaxDepth) return false;
    // The length goes first, so the record is built apart. With a uInt32 of tag 1 set to 5, inner
    // is 08 05 and out gets 02 08 05; an empty record becomes a single 0.
    Bytes inner;
    encodeMsg(inner, value, *proto, depth + 1);
    Codec::encodeUInt32(out, inner.size());
    out.insert(out.end(), inner.begin(), inner.end());
    return true;
}

}  // namespace pomelo
