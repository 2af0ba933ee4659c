/*
 * Follows one platform client at a time and passes its events to the callback registered for their
 * kind. connect makes the client, whose events enter through connectionEventHandler; the state is
 * updated there before the callback runs, so a callback that asks for it sees the new one. The
 * object must be owned by a shared_ptr, since connect and the event handler take pointers to it
 * from itself.
 */
#include "pomelo/web_socket.h"

#include "pomelo/pomelo_config.h"

namespace pomelo {

using engine::net::WsEvent;

nlohmann::json SocketEvent::record() const { return {{"state", code(state)}, {"msg", msg}}; }

WebSocket::WebSocket(PomeloConfig& config, engine::net::NetLoop& loop, Callbacks callbacks)
    : config_(config), loop_(loop), callbacks_(std::move(callbacks)) {}

WebSocket::~WebSocket() = default;

void WebSocket::connect(const ConnectOptions& options) {
    if (!options.host || options.host->empty()) {
        config_.getLogger().echo("Host cannot be empty");
        return;
    }
    // An attempt still pending has not set Open, so it passes this check and is replaced below.
    if (currState_ == ConnectionState::Open) return;
    socket_.reset();  // abandons an attempt still pending
    const bool secure = options.secure.value_or(false);
    engine::net::WsConnectParams params;
    params.address = (secure ? "wss://" : "ws://") + *options.host;
    params.port = options.port.value_or(0);
    if (secure) params.caFile = options.caFile;
    // A strong pointer here would let the client's handler keep its own wrapper alive; with a weak
    // one, events that come after the wrapper is gone are dropped.
    std::weak_ptr<WebSocket> weak = weak_from_this();
    socket_ = engine::net::WebSocketClient::connect(loop_, params, [weak](const WsEvent& ev) {
        if (auto self = weak.lock()) self->connectionEventHandler(ev);
    });
}

void WebSocket::send(const std::optional<std::string>& text) {
    if (!text || !socket_) {
        config_.getLogger().echo("FROM Websocket : The message mus be string!!");
        return;
    }
    socket_->send(*text);
}

void WebSocket::disconnect() {
    if (!socket_) return;
    socket_->close();
    // The state changes at once, without waiting for the close event.
    currState_ = ConnectionState::Close;
}

void WebSocket::clean() {
    disconnect();
    socket_.reset();
    callbacks_.clear();
}

void WebSocket::connectionEventHandler(const WsEvent& ev) {
    SocketEvent out;
    switch (ev.type) {
        case WsEvent::Type::Open:
            currState_ = ConnectionState::Open;
            out.state = SocketEventKind::Open;
            break;
        case WsEvent::Type::Message:
            out.state = SocketEventKind::Message;
            out.data = ev.data;
            out.type = ev.binary ? "binary" : "text";
            out.msg = {{"type", out.type}};
            break;
        case WsEvent::Type::Close:
            disconnect();
            // disconnect returns early when there is no client, so the state is set here as well.
            currState_ = ConnectionState::Close;
            out.state = SocketEventKind::Close;
            // A missing code is written as null, so the record has the same keys either way.
            out.msg = {{"code", ev.code ? nlohmann::json(*ev.code) : nlohmann::json()},
                       {"reason", pomelo::json_body::validUtf8(ev.reason)}};
            break;
        case WsEvent::Type::Error:
            disconnect();
            // disconnect leaves the state at Close, so Error must be set after it or it would be
            // lost.
            currState_ = ConnectionState::Error;
            out.state = SocketEventKind::Error;
            out.msg = {{"isError", true},
                       {"code", ev.code ? nlohmann::json(*ev.code) : nlohmann::json()},
                       {"reason", pomelo::json_body::validUtf8(ev.reason)}};
            break;
    }
    auto it = callbacks_.find(out.state);
    if (it == callbacks_.end() || !it->second) return;
    Callback fn = it->second;  // the callback may clean this wrapper
    // Holds the wrapper until the callback returns, even if the callback drops the last outside
    // owner.
    auto keep = shared_from_this();
    fn(out);
}

}  // namespace pomelo
