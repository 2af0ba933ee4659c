#pragma once
// What the listeners, the connections and the control endpoint share: the settings, the switches,
// the route dictionary, the route modules and the table of open connections.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/json_util.h"
#include "server/log.h"
#include "server/options.h"
#include "server/player_store.h"
#include "server/route_module.h"
#include "server/switches.h"

namespace boost::asio {
class io_context;
}

namespace server {

using Clock = std::chrono::steady_clock;

// One client connection as the control endpoint acts on it.
class Connection : public Peer {
public:
    // A WebSocket close after the pending writes, or a TCP reset with `abrupt`.
    virtual void close(bool abrupt) = 0;
    // A KICK package, then the close.
    virtual void kick() = 0;
};

// The route dictionary: every route a client sends or receives, numbered from 1.
class RouteDictionary {
public:
    RouteDictionary();
    std::optional<std::uint16_t> code(const std::string& route) const;
    const std::string* route(std::uint16_t code) const;
    // {route: code}, as the handshake reply carries it.
    json toJson() const;

private:
    std::map<std::string, std::uint16_t> codes_;
    std::map<std::uint16_t, std::string> routes_;
};

class ServerContext : public Connections {
public:
    // `logSink` replaces the log's stderr (tests read it).
    ServerContext(boost::asio::io_context& io, Options options, PlayerStore& store, Log::Sink logSink = {});
    ~ServerContext() override;
    ServerContext(const ServerContext&) = delete;
    ServerContext& operator=(const ServerContext&) = delete;

    boost::asio::io_context& io() { return io_; }
    const Options& options() const { return options_; }
    PlayerStore& store() { return store_; }
    Log& log() { return log_; }
    const RouteDictionary& dictionary() const { return dictionary_; }

    const Switches& switches() const { return switches_; }
    // Merges a patch of switches; false with the reason when a field is bad (nothing changes then).
    bool setSwitches(const json& patch, std::string& error);
    // Whether the route dictionary goes with a new handshake.
    bool useDict() const { return switches_.useDict.value_or(options_.useDict); }
    // Pushes wait until then (the pausePushes switch).
    Clock::time_point pushesPausedUntil() const { return pauseUntil_; }

    // Schemas read from --protos; null when none were given.
    const json& protos() const { return protos_; }
    void setProtos(json protos) { protos_ = std::move(protos); }

    // The connector's bound port, which the gate names.
    int connectorPort() const { return connectorPort_; }
    void setConnectorPort(int port) { connectorPort_ = port; }

    // Answers one request or notification from `peer`: the gate query, else the first module that
    // takes the route; nothing when none does. Counted for the status either way.
    std::optional<json> dispatch(const std::string& route, const json& body, Peer& peer);
    // The connection went away: every module lets go of it.
    void closed(Peer& peer);

    // The table of open connections.
    int nextConnectionId() { return nextId_++; }
    void addConnection(int id, std::weak_ptr<Connection> connection);
    std::vector<std::shared_ptr<Connection>> connections(const std::string& uid = {}) const;
    void forgetConnections() { connections_.clear(); }
    bool pushTo(const std::string& uid, const std::string& route, const json& body) override;
    bool closeConnections(const std::string& uid, bool abrupt) override;

    // {connections: [{id, uid}], received: {route: count}, switches}
    json status() const;

private:
    boost::asio::io_context& io_;
    Options options_;
    PlayerStore& store_;
    Log log_;
    Switches switches_;
    RouteDictionary dictionary_;
    json protos_;
    ModuleContext moduleContext_;
    std::vector<std::unique_ptr<RouteModule>> modules_;
    std::map<int, std::weak_ptr<Connection>> connections_;
    std::map<std::string, int> received_;
    int nextId_ = 1;
    int connectorPort_ = 0;
    Clock::time_point pauseUntil_{};
};

}  // namespace server
