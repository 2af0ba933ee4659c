#pragma once
// The handshake: sends the request when the socket opens, checks the server's reply, stores it and
// acknowledges it. The versions of a stored dictionary and schemas go into later handshakes of the
// same client.

#include <optional>

#include <nlohmann/json.hpp>

#include "engine/core/liveness.h"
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
    HandShakeHandler(const HandShakeHandler&) = delete;
    HandShakeHandler& operator=(const HandShakeHandler&) = delete;

    // The first handshake request of every connection (the gate's too): sys {type, version,
    // protoVersion, rsa}, user.
    static nlohmann::json firstRequest();
    // The request's HANDSHAKE package; nothing (logged) when it cannot be framed.
    static std::optional<Bytes> requestPackage(const nlohmann::json& request, PomeloConfig& config);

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
    engine::Liveness life_;
};

}  // namespace pomelo
