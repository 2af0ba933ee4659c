#pragma once
// The handshake: sends the request when the socket opens, checks the server's reply, stores it and
// acknowledges it. The versions of a stored dictionary and schemas go into later handshakes of the
// same client.

#include <memory>

#include <nlohmann/json.hpp>

#include "pomelo/bytes.h"
#include "pomelo/package.h"

namespace pomelo {

class PomeloConfig;

class HandShakeHandler {
public:
    static constexpr const char* SENDER = "se";
    static constexpr int CODE_OK = 200;
    static constexpr int CODE_OLD_CLIENT = 501;

    HandShakeHandler(PomeloConfig& config, Sender sender);

    void onOpen();
    // Code 200: stores the reply, acknowledges, emits "prv_cn". 501 and every other code emit
    // "prv_er" with ["client version not fullfill"] or ["_handshake fail"].
    void handle(const Bytes& body, const Package& package);
    void sendMessage(const Bytes& bytes);
    void clean();

    // `_handshakeBuffer`, the request record.
    const nlohmann::json& getHandshakeBuffer() const { return handshakeBuffer_; }

private:
    PomeloConfig* config_;
    Sender sender_;
    nlohmann::json handshakeBuffer_;
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

}  // namespace pomelo
