#pragma once
// The network service of the engine: one Asio io_context and one libcurl multi handle, both served
// from the runtime's network phase with non-blocking polls, so every network callback runs on the
// engine's one thread inside the guarded dispatch.
//
// Sockets, HTTP requests and probes are made from a NetLoop and keep its machinery alive, so they
// may be dropped in any order; they report nothing once the loop stops being polled.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/dispatch.h"
#include "engine/core/listeners.h"

namespace engine {
class Runtime;
class Settings;
}  // namespace engine

namespace engine::net {

class HttpClient;

struct NetOptions {
    // PEM file of trusted roots for wss and https; empty = the system's trusted roots.
    std::string caFile;
    // Incoming WebSocket messages above this are refused and the connection closed (1009).
    std::size_t maxMessageBytes = 1 << 20;
    // Resolve + TCP connect + TLS + upgrade of a WebSocket, and its closing handshake.
    double wsConnectTimeoutMs = 15000;
    double httpTimeoutMs = 15000;
    std::size_t maxHttpBodyBytes = 1 << 20;
    double probeTimeoutMs = 5000;
    // When the loop goes (the application quits), connections still closing get this long to finish
    // their closing handshake, so that the server sees a close rather than a reset.
    double closeOnQuitMs = 1000;
};

// Keys: net.tls.caFile, net.ws.maxMessageBytes, net.ws.connectTimeoutMs, net.ws.closeOnQuitMs,
// net.http.timeoutMs, net.http.maxBodyBytes, net.probe.timeoutMs.
NetOptions netOptionsFrom(const Settings& settings);

class NetLoop {
public:
    struct Impl;

    explicit NetLoop(Dispatcher& dispatcher, NetOptions options = {});
    // Reports nothing more; first lets the WebSocket connections that were closed (or dropped) finish
    // their closing handshake, for closeOnQuitMs at most.
    ~NetLoop();
    NetLoop(const NetLoop&) = delete;
    NetLoop& operator=(const NetLoop&) = delete;

    // Polls once per frame from the runtime's network phase until the loop is destroyed.
    void attach(Runtime& runtime);
    void detach();

    // Runs whatever network work is ready, never waiting.
    void poll();

    const NetOptions& options() const;
    HttpClient& http();
    const std::shared_ptr<Impl>& impl() const { return impl_; }

private:
    std::shared_ptr<Impl> impl_;
    Runtime* runtime_ = nullptr;
    ListenerId hook_ = 0;
};

}  // namespace engine::net
