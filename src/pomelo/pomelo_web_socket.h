#pragma once
// One connection attempt's address logic: straight to the given host, or first through the gate.
// Relays the socket's events as {state, msg} to one listener.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/net/net_loop.h"
#include "pomelo/gate_connecter.h"
#include "pomelo/web_socket.h"

namespace pomelo {

class PomeloConfig;

class PomeloWebSocket : public std::enable_shared_from_this<PomeloWebSocket> {
public:
    using Listener = std::function<void(const SocketEvent&)>;

    PomeloWebSocket(PomeloConfig& config, engine::net::NetLoop& loop, Listener listener);
    PomeloWebSocket(const PomeloWebSocket&) = delete;
    PomeloWebSocket& operator=(const PomeloWebSocket&) = delete;

    // Options "hst", "prt", "sec", "uG" (and the TLS parameters).
    void connect(const ConnectOptions& options);
    void send(const std::optional<std::string>& text);
    void disconnect();
    void clean();

    void onOpen(const SocketEvent& ev);
    void onMessage(const SocketEvent& ev);
    void onClose(const SocketEvent& ev);
    void onError(const SocketEvent& ev);

    // The address actually used, after the gate when there is one.
    const std::optional<std::string>& getHost() const { return host_; }
    const std::optional<int>& getPort() const { return port_; }

private:
    void ensureParts();
    void connectStep(std::optional<std::string> host, std::optional<int> port, ConnectOptions options);
    void relay(SocketEvent ev);

    PomeloConfig& config_;
    engine::net::NetLoop& loop_;
    Listener listener_;
    std::optional<std::string> host_;
    std::optional<int> port_;
    std::shared_ptr<GateConnecter> gate_;
    std::shared_ptr<WebSocket> webSocket_;
};

}  // namespace pomelo
