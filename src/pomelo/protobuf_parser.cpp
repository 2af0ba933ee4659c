/*
 * Turns a JSON record of schema texts into message tables that can be looked up by field name and
 * by tag. parse walks the record, follows a text value to the description it names and hands that
 * to parseObject, which cuts each line with splitWords. Malformed input is dropped without a
 * report: a record that is not an object gives an empty result.
 */
#include "pomelo/protobuf_parser.h"

namespace pomelo::Parser {

namespace {

bool isOption(std::string_view word) { return word == "required" || word == "optional" || word == "repeated"; }

// Alias chains longer than this (or circular ones) name nothing.
constexpr int kMaxAliasHops = 16;

}  // namespace

// The words are views into the line, so the text must outlive them; parseObject copies what it
// keeps.
std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

std::optional<ProtoMessage> parseObject(const nlohmann::json& lines) {
    if (!lines.is_array()) return std::nullopt;
    ProtoMessage message;
    int tag = 0;
    for (const auto& line : lines) {
        ++tag;
        if (!line.is_string()) continue;
        const auto words = splitWords(line.get_ref<const std::string&>());
        ProtoField field;
        std::string_view name;
        if (!words.empty() && isOption(words[0])) {
            // After an option word exactly three words are needed, so "required name" is dropped
            // and not read as a field of type "required".
            if (words.size() != 3) continue;
            field.option = std::string(words[0]);
            field.type = std::string(words[1]);
            name = words[2];
        } else if (words.size() == 2) {
            field.option = "optional";
            field.type = std::string(words[0]);
            name = words[1];
        } else {
            continue;
        }
        field.tag = tag;
        message.tags[tag] = std::string(name);
        message.fields[std::string(name)] = std::move(field);
    }
    return message;
}

ProtoSchemas parse(const nlohmann::json& schemas) {
    ProtoSchemas parsed;
    if (!schemas.is_object()) return parsed;
    for (auto it = schemas.begin(); it != schemas.end(); ++it) {
        const nlohmann::json* description = &it.value();
        // Two aliases that name each other end at the hop limit still as text, which parseObject
        // refuses, so the key is left out.
        for (int hop = 0; hop < kMaxAliasHops && description->is_string(); ++hop) {
            const auto target = schemas.find(description->get_ref<const std::string&>());
            if (target == schemas.end()) break;
            description = &*target;
        }
        if (auto message = parseObject(*description)) parsed[it.key()] = std::move(*message);
    }
    return parsed;
}

}  // namespace pomelo::Parser
