/*
 * Settles which address to connect to and passes the socket's events up to one listener. connect
 * reaches connectStep directly or through the gate's answer, and connectStep records the address
 * and opens the socket; events come back through the on... methods, which end in relay. A
 * shared_ptr must own the object before connect, since the callbacks reach it through a weak link.
 * After clean, relay drops whatever still arrives.
 */
#include "pomelo/pomelo_web_socket.h"

#include "pomelo/pomelo_config.h"

namespace pomelo {

PomeloWebSocket::PomeloWebSocket(PomeloConfig& config, engine::net::NetLoop& loop, Listener listener)
    : config_(config), loop_(loop), listener_(std::move(listener)) {}

// The parts hold weak links back to this object, so they are made once it is owned.
void PomeloWebSocket::ensureParts() {
    // Both parts are made together, so one test covers both and a later connect reuses them.
    if (webSocket_) return;
    // A strong pointer in the callbacks would close a cycle through webSocket_, and neither object
    // would be freed.
    std::weak_ptr<PomeloWebSocket> weak = weak_from_this();
    auto to = [weak](void (PomeloWebSocket::*fn)(const SocketEvent&)) {
        return [weak, fn](const SocketEvent& ev) {
            if (auto self = weak.lock()) ((*self).*fn)(ev);
        };
    };
    WebSocket::Callbacks callbacks;
    callbacks[SocketEventKind::Open] = to(&PomeloWebSocket::onOpen);
    callbacks[SocketEventKind::Message] = to(&PomeloWebSocket::onMessage);
    callbacks[SocketEventKind::Close] = to(&PomeloWebSocket::onClose);
    callbacks[SocketEventKind::Error] = to(&PomeloWebSocket::onError);
    webSocket_ = std::make_shared<WebSocket>(config_, loop_, std::move(callbacks));
    gate_ = std::make_shared<GateConnecter>(config_, loop_);
}

void PomeloWebSocket::connect(const ConnectOptions& options) {
    if (!options.host || options.host->empty()) {
        config_.getLogger().echo("Host cannot be empty");
        return;
    }
    ensureParts();
    if (options.useGate.value_or(false)) {
        // The answer may come after this object is gone, hence the weak link; options is copied
        // because the caller's reference need not last that long. On this path the given host and
        // port are the gate's own.
        std::weak_ptr<PomeloWebSocket> weak = weak_from_this();
        gate_->getHostAddress(
            [weak, options](std::optional<std::string> host, std::optional<int> port) {
                if (auto self = weak.lock()) self->connectStep(std::move(host), port, options);
            },
            options.host, options.port);
    } else {
        connectStep(options.host, options.port, options);
    }
}

void PomeloWebSocket::connectStep(std::optional<std::string> host, std::optional<int> port, ConnectOptions options) {
    if (!host || host->empty() || !port) {
        SocketEvent ev;
        ev.state = SocketEventKind::Error;
        ev.msg = "";
        onError(ev);
        config_.getLogger().echo("FROM : PomeloWebSocket : Host and port not found!!");
        return;
    }
    config_.getLogger().echo("FROM PomeloWebSocket : Connecting to the actual host..");
    // Stored before the socket connects, because onOpen reports them to the listener.
    host_ = host;
    port_ = port;
    // The socket gets the resolved address, while the remaining options stay as the caller gave
    // them.
    options.host = host;
    options.port = port;
    webSocket_->connect(options);
}

void PomeloWebSocket::send(const std::optional<std::string>& text) {
    if (webSocket_) webSocket_->send(text);
}

void PomeloWebSocket::disconnect() {
    if (webSocket_) webSocket_->disconnect();
}

void PomeloWebSocket::clean() {
    // Dropped first, so that an event raised while the parts are cleaned no longer reaches the
    // owner.
    listener_ = nullptr;
    if (gate_) gate_->clean();
    if (webSocket_) webSocket_->clean();
    gate_.reset();
    webSocket_.reset();
}

void PomeloWebSocket::onOpen(const SocketEvent&) {
    config_.getLogger().echo("FROM PomeloWebSocket : Processing connection...");
    SocketEvent ev;
    ev.state = SocketEventKind::Open;
    ev.msg = {{"host", host_ ? nlohmann::json(*host_) : nlohmann::json()},
              {"port", port_ ? nlohmann::json(*port_) : nlohmann::json()}};
    relay(std::move(ev));
}

void PomeloWebSocket::onMessage(const SocketEvent& ev) { relay(ev); }

void PomeloWebSocket::onClose(const SocketEvent& ev) {
    SocketEvent out;
    out.state = SocketEventKind::Close;
    out.msg = ev.msg;
    relay(std::move(out));
}

void PomeloWebSocket::onError(const SocketEvent& ev) {
    SocketEvent out;
    out.state = SocketEventKind::Error;
    out.msg = ev.msg;
    relay(std::move(out));
}

void PomeloWebSocket::relay(SocketEvent ev) {
    if (!listener_) return;
    // clean would otherwise destroy the function while it runs; keep does the same for the object.
    Listener fn = listener_;  // the listener may clean this object
    auto keep = shared_from_this();
    fn(ev);
}

}  // namespace pomelo
