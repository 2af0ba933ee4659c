#pragma once
// One client connection of the connector or the gate, apart from its socket: cuts frames into
// packages, answers the handshake, keeps the heartbeat, hands requests and notifications to the
// route modules and applies the switches to what it sends. The socket side (ws_session.h) feeds it
// frames and writes the packages it gives.
//
// Made with std::make_shared: its timers keep it alive until they fire or are cancelled.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "server/context.h"
#include "server/wire.h"

namespace server {

class Session : public Connection, public std::enable_shared_from_this<Session> {
public:
    Session(ServerContext& context, int id);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    int id() const { return id_; }
    // The WebSocket is open: the handshake must follow within the grace time.
    void opened();
    // One frame, text or binary, as it came.
    void received(std::span<const std::uint8_t> frame, bool text);
    // The socket is gone (`why` for the log); the route modules let go of this connection.
    void ended(const std::string& why = {});

    void push(const std::string& route, const json& body) override;
    void kick() override;
    void close(bool abrupt) override;

    // The handshake has been acknowledged: requests, notifications and heartbeats count from now on.
    bool ready() const { return acked_; }

protected:
    // Writes one package as one binary frame, after the ones before it.
    virtual void write(std::shared_ptr<const wire::Bytes> package) = 0;
    // Closes the socket: after the pending writes with a WebSocket close, or at once with a TCP reset.
    virtual void shutdown(bool abrupt) = 0;

    ServerContext& context() { return context_; }
    std::string tag() const;

private:
    struct Timers;

    void handlePackage(const wire::Package& package);
    void handleHandshake(const wire::Bytes& body);
    void handleAck();
    void handleData(const wire::Bytes& body);
    void respond(std::uint32_t id, const std::string& route, const json& reply);
    void heartbeatTick();
    void sendJson(std::uint8_t type, const json& body);
    void sendPackage(std::uint8_t type, std::span<const std::uint8_t> body);
    void stopTimers();
    Clock::duration heartbeatTimeout() const;

    ServerContext& context_;
    int id_;
    std::unique_ptr<Timers> timers_;
    std::vector<std::pair<std::string, json>> paused_;
    Clock::time_point lastHeartbeat_{};
    bool open_ = false;
    bool closing_ = false;
    bool ended_ = false;
    bool handshaken_ = false;
    bool acked_ = false;
    bool useDict_ = false;
};

}  // namespace server
