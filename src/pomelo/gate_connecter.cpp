#include "pomelo/gate_connecter.h"

#include "pomelo/handshake_handler.h"
#include "pomelo/json_body.h"
#include "pomelo/message.h"
#include "pomelo/package.h"
#include "pomelo/pomelo_config.h"
#include "pomelo/protocol.h"

namespace pomelo {

GateConnecter::GateConnecter(PomeloConfig& config, engine::net::NetLoop& loop)
    : config_(config), loop_(loop), handshakeBuffer_(HandShakeHandler::firstRequest()) {}

std::optional<Bytes> GateConnecter::queryPackage(std::string* error) {
    const Bytes body = Protocol::strencode(json_body::dump({{"uid", "orbenwick"}}));
    const auto message = Message::encode(std::optional<std::uint64_t>(QUERY_ID), Message::TYPE_REQUEST, 0,
                                         std::string(QUERY_ROUTE), body, error);
    if (!message) return std::nullopt;
    return Package::encode(Package::TYPE_DATA, *message, error);
}

bool GateConnecter::handshakeAccepted(const Bytes& body, const json_body::Limits& limits) {
    const auto reply = json_body::parse(Protocol::strdecode(body), limits);
    const auto& r = reply.value;
    if (!reply.ok() || !r.is_object()) return false;
    const auto code = r.find("code");
    return code != r.end() && code->is_number() && code->get<double>() == 200;
}

std::optional<GateConnecter::Answer> GateConnecter::readAnswer(const Bytes& body, const json_body::Limits& limits) {
    const auto message = Message::decode(body);
    if (!message) return std::nullopt;
    const auto parsed = json_body::parse(Protocol::strdecode(message->body), limits);
    if (!parsed.ok() || !parsed.value.is_object()) return std::nullopt;
    const auto& v = parsed.value;
    const auto code = v.find("code");
    if (code == v.end() || !code->is_number() || code->get<double>() != 200) return std::nullopt;
    // The gate's answer is outside input: only a usable host and port go on.
    Answer answer;
    if (auto h = v.find("host"); h != v.end() && h->is_string() && !h->get<std::string>().empty())
        answer.host = h->get<std::string>();
    if (auto p = v.find("port"); p != v.end()) {
        if (p->is_number_integer() && p->get<long long>() > 0 && p->get<long long>() <= 65535)
            answer.port = static_cast<int>(p->get<long long>());
        else if (p->is_string()) {
            const std::string s = p->get<std::string>();
            if (!s.empty() && s.size() <= 5 && s.find_first_not_of("0123456789") == std::string::npos &&
                std::stoi(s) > 0 && std::stoi(s) <= 65535)
                answer.port = std::stoi(s);
        }
    }
    if (!answer.host || !answer.port) answer = {};
    return answer;
}

void GateConnecter::getHostAddress(HostCallback callback, const std::optional<std::string>& gateHost,
                                   const std::optional<int>& gatePort) {
    if (!gateHost || gateHost->empty() || !gatePort) {
        config_.getLogger().echo("FROM GateConnecter(196) : gateHost/gatePort Not found!");
        return;
    }
    if (webSocket_) webSocket_->clean();  // an earlier question is dropped unanswered
    callback_ = nullptr;
    config_.getLogger().echo("FROM GateConnecter : Connecting to Gate Server...");
    std::weak_ptr<GateConnecter> weak = weak_from_this();
    auto relay = [weak](void (GateConnecter::*fn)(const SocketEvent&)) {
        return [weak, fn](const SocketEvent& ev) {
            if (auto self = weak.lock()) ((*self).*fn)(ev);
        };
    };
    WebSocket::Callbacks callbacks;
    callbacks[SocketEventKind::Open] = [weak](const SocketEvent&) {
        if (auto self = weak.lock()) self->onOpen();
    };
    callbacks[SocketEventKind::Message] = relay(&GateConnecter::onMessage);
    callbacks[SocketEventKind::Close] = [weak](const SocketEvent&) {
        if (auto self = weak.lock()) self->onEnded("FROM GateConnecter : Disconnected from Gate Server");
    };
    callbacks[SocketEventKind::Error] = [weak](const SocketEvent&) {
        if (auto self = weak.lock()) self->onEnded("FROM GateConnecter : Error occured, couldn't retreive host!");
    };
    webSocket_ = std::make_shared<WebSocket>(config_, loop_, std::move(callbacks));
    callback_ = std::move(callback);
    ConnectOptions o;
    o.host = gateHost;
    o.port = gatePort;
    o.secure = false;
    webSocket_->connect(o);
}

void GateConnecter::onOpen() {
    config_.getLogger().echo("FROM GateConnecter : Connected to Gate Server");
    if (auto package = HandShakeHandler::requestPackage(handshakeBuffer_, config_)) send(toText(*package));
}

void GateConnecter::onMessage(const SocketEvent& ev) {
    if (ev.type != "binary" || ev.data.empty()) return;
    const auto packages = Package::decode(toBytes(ev.data));
    if (!packages) return;
    auto keep = shared_from_this();
    for (const auto& p : *packages) {
        if (p.type == Package::TYPE_HANDSHAKE) {
            // Refused: the question stays open until the gate connection ends.
            if (!handshakeAccepted(p.body, config_.getBodyLimits())) return;
            std::string error;
            const auto query = queryPackage(&error);
            if (!query) {
                // Never an empty package in its place: the question ends without an address.
                config_.getLogger().echo("FROM GateConnecter : the query cannot be sent:", error);
                disconnect();
                answer(std::nullopt, std::nullopt);
                return;
            }
            send(toText(Package::encode(Package::TYPE_HANDSHAKE_ACK)));
            send(toText(*query));
        } else if (p.type == Package::TYPE_DATA) {
            parseTheHost(p.body);
            if (!callback_) return;  // answered
        }
    }
}

void GateConnecter::parseTheHost(const Bytes& body) {
    const auto found = readAnswer(body, config_.getBodyLimits());
    if (!found) return;
    config_.getLogger().echo("FROM GateConnecter : Host Found!");
    if (!found->host) config_.getLogger().echo("FROM GateConnecter : the gate named no usable address");
    disconnect();
    answer(found->host, found->port);
}

void GateConnecter::onEnded(const char* line) {
    config_.getLogger().echo(line);
    if (callback_) answer(std::nullopt, std::nullopt);
}

void GateConnecter::answer(std::optional<std::string> host, std::optional<int> port) {
    HostCallback fn = std::move(callback_);
    callback_ = nullptr;
    if (fn) fn(std::move(host), port);
}

void GateConnecter::send(const std::string& text) {
    if (webSocket_) webSocket_->send(text);
}

void GateConnecter::disconnect() {
    if (webSocket_) webSocket_->disconnect();
}

void GateConnecter::clean() {
    callback_ = nullptr;
    disconnect();
    if (webSocket_) webSocket_->clean();
    webSocket_.reset();
}

}  // namespace pomelo
