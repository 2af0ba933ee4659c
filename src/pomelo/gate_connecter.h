#pragma once
// The gate step: asks a gate server which connector to use ("gate.gateHandler.queryEntry") and
// hands the answer to one waiting callback, exactly once per question.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/net/net_loop.h"
#include "pomelo/bytes.h"
#include "pomelo/json_body.h"
#include "pomelo/web_socket.h"

namespace pomelo {

class PomeloConfig;

class GateConnecter : public std::enable_shared_from_this<GateConnecter> {
public:
    static constexpr const char* QUERY_ROUTE = "gate.gateHandler.queryEntry";
    static constexpr int QUERY_ID = 4;

    // With (host, port) when the gate named a connector; without when the gate connection ended first.
    using HostCallback = std::function<void(std::optional<std::string> host, std::optional<int> port)>;

    GateConnecter(PomeloConfig& config, engine::net::NetLoop& loop);
    GateConnecter(const GateConnecter&) = delete;
    GateConnecter& operator=(const GateConnecter&) = delete;

    // A question still open is abandoned first: its callback is never called.
    void getHostAddress(HostCallback callback, const std::optional<std::string>& gateHost,
                        const std::optional<int>& gatePort);
    void parseTheHost(const Bytes& body);
    void send(const std::string& text);
    void disconnect();
    void clean();

    // The query's DATA package; nothing (and error, when given, says why) when it cannot be built.
    static std::optional<Bytes> queryPackage(std::string* error = nullptr);
    const nlohmann::json& getHandshakeBuffer() const { return handshakeBuffer_; }

    // The gate's handshake reply (a HANDSHAKE package's body) accepts the client: code 200.
    static bool handshakeAccepted(const Bytes& body, const json_body::Limits& limits);
    // The gate's answer (a DATA package's body). Nothing when it is not an answer with code 200
    // (the question stays open); otherwise the connector's host and port, both or neither (the
    // gate named no usable address).
    struct Answer {
        std::optional<std::string> host;
        std::optional<int> port;
    };
    static std::optional<Answer> readAnswer(const Bytes& body, const json_body::Limits& limits);

private:
    void onOpen();
    void onMessage(const SocketEvent& ev);
    void onEnded(const char* line);
    void answer(std::optional<std::string> host, std::optional<int> port);

    PomeloConfig& config_;
    engine::net::NetLoop& loop_;
    nlohmann::json handshakeBuffer_;
    HostCallback callback_;
    std::shared_ptr<WebSocket> webSocket_;
};

}  // namespace pomelo
