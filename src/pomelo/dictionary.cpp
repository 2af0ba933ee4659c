#include "pomelo/dictionary.h"

#include "frame/logger.h"
#include "pomelo/message.h"

namespace pomelo {

namespace {

// What the server's scripts treat as set: anything but absent, null and false.
bool isSet(const nlohmann::json& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && !it->is_null() && !(it->is_boolean() && !it->get<bool>());
}

}  // namespace

void Dictionary::updateData(const nlohmann::json& reply) {
    if (!reply.is_object()) return;
    const auto sysIt = reply.find("sys");
    if (sysIt == reply.end() || !sysIt->is_object()) return;
    const auto& sys = *sysIt;

    nlohmann::json data = reply;
    std::unordered_map<std::string, std::uint32_t> dict;
    std::unordered_map<std::uint32_t, std::string> abbrs;
    bool hasDict = false;
    if (isSet(sys, "useDict") && isSet(sys, "dict") && sys["dict"].is_object()) {
        nlohmann::json dictJson = nlohmann::json::object(), abbrsJson = nlohmann::json::object();
        int dropped = 0;
        for (auto it = sys["dict"].begin(); it != sys["dict"].end(); ++it) {
            const auto& code = it.value();
            if (!code.is_number_unsigned() || code.get<std::uint64_t>() > Message::MAX_ROUTE_CODE) {
                ++dropped;
                continue;
            }
            const auto c = static_cast<std::uint32_t>(code.get<std::uint64_t>());
            dict[it.key()] = c;
            abbrs[c] = it.key();
            dictJson[it.key()] = c;
            abbrsJson[std::to_string(c)] = it.key();
        }
        if (dropped > 0) logger_.echo("FROM Dictionary : route codes dropped:", dropped);
        hasDict = true;
        data["dict"] = std::move(dictJson);
        data["abbrs"] = std::move(abbrsJson);
    }
    if (sys.contains("dictVersion")) data["dictVersion"] = sys["dictVersion"];
    else data.erase("dictVersion");

    protobuf_.clear();
    if (isSet(sys, "useProto") && isSet(sys, "protos")) {
        const auto& protos = sys["protos"];
        data["protos"] = protos;
        if (protos.is_object()) {
            protobuf_.init({{"encoderProtos", protos.value("client", nlohmann::json::object())},
                            {"decoderProtos", protos.value("server", nlohmann::json::object())}});
        }
    }
    data_ = std::move(data);
    dict_ = std::move(dict);
    abbrs_ = std::move(abbrs);
    hasDict_ = hasDict;
}

void Dictionary::clean() {
    data_ = nlohmann::json::object();
    dict_.clear();
    abbrs_.clear();
    hasDict_ = false;
    protobuf_.clear();
}

std::optional<std::uint32_t> Dictionary::routeCode(const std::string& route) const {
    const auto it = dict_.find(route);
    if (it == dict_.end()) return std::nullopt;
    return it->second;
}

const std::string* Dictionary::routeText(std::uint32_t code) const {
    const auto it = abbrs_.find(code);
    return it == abbrs_.end() ? nullptr : &it->second;
}

}  // namespace pomelo
