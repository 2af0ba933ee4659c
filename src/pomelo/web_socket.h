#pragma once
// The wrapper over the platform's WebSocket client: the address form, TLS, one text frame per
// package, close, and the platform's events turned into the socket events of the protocol client.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/net/net_loop.h"
#include "engine/net/web_socket_client.h"
#include "pomelo/states.h"

namespace pomelo {

class PomeloConfig;

// A socket event as it travels up: {state, msg}. A received frame's bytes travel apart from msg
// (they are bytes, not JSON text).
struct SocketEvent {
    SocketEventKind state = SocketEventKind::Open;
    nlohmann::json msg;
    std::string data;  // Message: the frame's bytes, one character per byte
    std::string type;  // Message: "binary" or "text"

    // The record form {state, msg} that callbacks and announcements carry.
    nlohmann::json record() const;
};

// The connect record ("hst", "prt", "sec", "uG", "auc" and the TLS parameters).
struct ConnectOptions {
    std::optional<std::string> host;
    std::optional<int> port;
    std::optional<bool> secure;
    std::optional<bool> useGate;
    std::optional<bool> autoConnect;
    // sslParams: trusted roots for wss; the network settings' CA file (or the system's) otherwise.
    std::optional<std::string> caFile;
};

class WebSocket : public std::enable_shared_from_this<WebSocket> {
public:
    using Callback = std::function<void(const SocketEvent&)>;
    using Callbacks = std::map<SocketEventKind, Callback>;

    WebSocket(PomeloConfig& config, engine::net::NetLoop& loop, Callbacks callbacks);
    ~WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    // Makes a platform client unless the state is Open. An attempt still pending is abandoned
    // first: one platform client is followed at a time.
    void connect(const ConnectOptions& options);
    void send(const std::optional<std::string>& text);
    // Closes with status 1000; the close event follows.
    void disconnect();
    void clean();
    // Close at first, Open after the open event, Error after an error.
    ConnectionState getCurrentState() const { return currState_; }
    void connectionEventHandler(const engine::net::WsEvent& event);

private:
    PomeloConfig& config_;
    engine::net::NetLoop& loop_;
    Callbacks callbacks_;
    std::unique_ptr<engine::net::WebSocketClient> socket_;
    ConnectionState currState_ = ConnectionState::Close;
};

}  // namespace pomelo
