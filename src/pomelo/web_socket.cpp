#include "pomelo/web_socket.h"

#include "pomelo/pomelo_config.h"

namespace pomelo {

using engine::net::WsEvent;

nlohmann::json SocketEvent::record() const { return {{"state", state}, {"msg", msg}}; }

WebSocket::WebSocket(PomeloConfig& config, engine::net::NetLoop& loop, Callbacks callbacks)
    : config_(config), loop_(loop), callbacks_(std::move(callbacks)) {}

WebSocket::~WebSocket() = default;

void WebSocket::connect(const ConnectOptions& options) {
    if (!options.host || options.host->empty()) {
        config_.getLogger().echo("Host cannot be empty");
        return;
    }
    if (currState_ == "so") return;
    socket_.reset();  // abandons an attempt still pending
    const bool secure = options.secure.value_or(false);
    engine::net::WsConnectParams params;
    params.address = (secure ? "wss://" : "ws://") + *options.host;
    params.port = options.port.value_or(0);
    if (secure) params.caFile = options.caFile;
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
    currState_ = "sc";
}

void WebSocket::clean() {
    disconnect();
    socket_.reset();
    callbacks_.clear();
}

void WebSocket::connectionEventHandler(const WsEvent& ev) {
    SocketEvent out;
    std::string key;
    switch (ev.type) {
        case WsEvent::Type::Open:
            currState_ = "so";
            key = "opn";
            break;
        case WsEvent::Type::Message:
            key = "msg";
            out.data = ev.data;
            out.type = ev.binary ? "binary" : "text";
            out.msg = {{"type", out.type}};
            break;
        case WsEvent::Type::Close:
            disconnect();
            currState_ = "sc";
            key = "cls";
            out.msg = {{"code", ev.code ? nlohmann::json(*ev.code) : nlohmann::json()},
                       {"reason", pomelo::json_body::validUtf8(ev.reason)}};
            break;
        case WsEvent::Type::Error:
            disconnect();
            currState_ = "se";
            key = "err";
            out.msg = {{"isError", true},
                       {"code", ev.code ? nlohmann::json(*ev.code) : nlohmann::json()},
                       {"reason", pomelo::json_body::validUtf8(ev.reason)}};
            break;
    }
    out.state = key;
    auto it = callbacks_.find(key);
    if (it == callbacks_.end() || !it->second) return;
    Callback fn = it->second;  // the callback may clean this wrapper
    auto keep = shared_from_this();
    fn(out);
}

}  // namespace pomelo
