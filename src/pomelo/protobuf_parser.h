#pragma once
// The schema text format: a record from name to message description, a description being a list
// of field lines "option type name" or "type name" (an optional field). A field's tag is its line's
// position, counting from 1. A record value that is a text naming another key stands for that
// key's description; nested types are found under "message " followed by the type's name.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace pomelo {

struct ProtoField {
    std::string option;  // "required", "optional" or "repeated"
    std::string type;
    int tag = 0;
};

struct ProtoMessage {
    std::map<std::string, ProtoField> fields;  // by name
    std::map<int, std::string> tags;           // `__tags`: tag to field name
    // `__messages` stays empty: nested types are looked up through their "message " keys.
};

using ProtoSchemas = std::map<std::string, ProtoMessage>;

namespace Parser {

ProtoSchemas parse(const nlohmann::json& schemas);
// Nothing when the description is not a list.
std::optional<ProtoMessage> parseObject(const nlohmann::json& lines);
// The words of a schema line, split at blanks.
std::vector<std::string_view> splitWords(std::string_view line);

}  // namespace Parser

}  // namespace pomelo
