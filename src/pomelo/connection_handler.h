#pragma once
// The state machine that opens, loses and re-opens the connection: keeps the connection state and
// the address last reached, turns socket events and the handshake's internal bus events into the
// facade's callbacks, and reconnects by itself, paced by its ReconnectionHandler.
//
// Made with std::make_shared: sockets, timers and bus listeners hold weak links to it, so it may
// be dropped from inside any of its own callbacks.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/net/net_loop.h"
#include "pomelo/message_handler.h"
#include "pomelo/pomelo_web_socket.h"
#include "pomelo/reconnection_handler.h"

namespace pomelo {

class PomeloConfig;

class ConnectionHandler : public std::enable_shared_from_this<ConnectionHandler> {
public:
    // Called with one record {msg = the event data}; {} when there is none.
    using Callback = std::function<void(const nlohmann::json& record)>;
    using Callbacks = std::map<ConnectionEvent, Callback>;

    static constexpr double CONNECT_ANNOUNCE_DELAY_MS = 2000;

    static std::shared_ptr<ConnectionHandler> create(PomeloConfig& config, engine::net::NetLoop& loop,
                                                     Callbacks callbacks);
    ~ConnectionHandler();
    ConnectionHandler(const ConnectionHandler&) = delete;
    ConnectionHandler& operator=(const ConnectionHandler&) = delete;

    void connect(const ConnectOptions& options = {});
    void send(const Bytes& bytes);
    void disconnect();
    void refreshConenction();
    // Nothing before the first open, then Open or Close.
    const std::optional<ConnectionState>& getConnectionState() const { return currConState_; }
    MessageHandler* getMessageHandler() { return messageHandler_.get(); }
    void clean();

    const std::optional<std::string>& getConnectedHost() const { return connectedHost_; }
    const std::optional<int>& getConnectedPort() const { return connectedPort_; }
    bool getAutoConnect() const { return autoConnect_; }
    ReconnectionHandler& getReconnectionHandler() { return *recHandler_; }

    // The event handling, by the socket event's kind or the bus event's name.
    void onSocketEvent(const SocketEvent& ev);
    void onPrivateError(const nlohmann::json& busRecord);
    void onPrivateConnect();

private:
    ConnectionHandler(PomeloConfig& config, engine::net::NetLoop& loop, Callbacks callbacks);
    void init();
    void onOpen(const SocketEvent& ev);
    void onError(const nlohmann::json& event);
    void scheduleReconnection();
    void call(ConnectionEvent event, const nlohmann::json& record);

    PomeloConfig& config_;
    engine::net::NetLoop& loop_;
    Callbacks callbacks_;
    std::optional<std::string> connectedHost_;
    std::optional<int> connectedPort_;
    bool lastSecure_ = false;
    std::unique_ptr<ReconnectionHandler> recHandler_;
    bool autoConnect_ = true;
    std::optional<ConnectionState> currConState_;
    std::shared_ptr<PomeloWebSocket> webSocket_;
    std::unique_ptr<MessageHandler> messageHandler_;
    // Counts opens, so that the delayed "onc" of one connection never announces a later one.
    std::uint64_t openCount_ = 0;
    engine::TimerId connectAnnounce_ = 0;
    bool cleaned_ = false;
};

}  // namespace pomelo
