#pragma once
// The one stored handshake reply, with the route dictionary and the message schemas it may
// carry. Shared by every protocol client (one is alive at a time); a client's clean empties it.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "pomelo/protobuf.h"

namespace frame {
class Logger;
}

namespace pomelo {

class Dictionary {
public:
    explicit Dictionary(frame::Logger& logger) : logger_(logger) {}

    // The last accepted reply, completed with `dict`, `abbrs`, `dictVersion` and `protos` where the
    // server sent them; an empty record at first.
    const nlohmann::json& getData() const { return data_; }
    // Replaces the stored reply whole; a reply without `sys` changes nothing.
    void updateData(const nlohmann::json& reply);
    const Protobuf& getProtoBuf() const { return protobuf_; }
    void clean();

    // The route's code from the dictionary, when there is one.
    std::optional<std::uint32_t> routeCode(const std::string& route) const;
    // The route text of a code, or nullptr.
    const std::string* routeText(std::uint32_t code) const;
    bool hasDict() const { return hasDict_; }

private:
    frame::Logger& logger_;
    nlohmann::json data_ = nlohmann::json::object();
    std::unordered_map<std::string, std::uint32_t> dict_;
    std::unordered_map<std::uint32_t, std::string> abbrs_;
    bool hasDict_ = false;
    Protobuf protobuf_;
};

}  // namespace pomelo
