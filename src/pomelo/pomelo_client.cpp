/*
 * The facade a game uses to connect, send requests and notifications, and listen for events.
 * Outgoing messages are built by the connection handler's message handler and pass through
 * sendPacket, which needs an open connection. Incoming socket events do not come back through this
 * object but go straight to the shared bus, where the caller's listeners are registered. After
 * clean the object stays usable only as an inert shell: its methods log or return without acting.
 */
#include "pomelo/pomelo_client.h"

#include "pomelo/message.h"
#include "pomelo/pomelo_config.h"

namespace pomelo {

// The gate is skipped only when useGate is explicitly false; unset counts as true.
PomeloClient::PomeloClient(PomeloConfig& config, engine::net::NetLoop& loop, Options options)
    : config_(config),
      host_(std::move(options.host)),
      port_(options.port),
      secure_(options.secure),
      useGate_(options.useGate != std::optional<bool>(false)),
      autoConnect_(options.autoConnect),
      caFile_(std::move(options.caFile)),
      callBacks_(std::move(options.listeners)) {
    // The callbacks reach the bus only; none of them touches this facade, which may be gone
    // by the time a socket event arrives.
    PomeloConfig* cfg = &config_;
    auto announce = [cfg](const char* name) {
        return [cfg, name](const nlohmann::json& record) { cfg->getEmitter().emit(name, record); };
    };
    ConnectionHandler::Callbacks callbacks;
    callbacks[ConnectionEvent::Connect] = announce(code(ConnectionEvent::Connect));
    callbacks[ConnectionEvent::Disconnect] = announce(code(ConnectionEvent::Disconnect));
    callbacks[ConnectionEvent::Error] = announce(code(ConnectionEvent::Error));
    // A close is announced as a lost connection.
    callbacks[ConnectionEvent::Close] = announce(code(ConnectionEvent::Disconnect));
    connectionHandler_ = ConnectionHandler::create(config_, loop, std::move(callbacks));
    // The names stay in callBacks_ so that clean can take them off the bus again.
    for (const auto& [name, listener] : callBacks_) config_.getEmitter().register_(name, listener);
}

// Without clean the shared bus names and the stored handshake reply are left alone: a newer
// facade may own them by now. The connection handler's own teardown closes the socket.
PomeloClient::~PomeloClient() = default;

void PomeloClient::connect() {
    if (!connectionHandler_ || cleaned_ || !host_ || !port_) {
        config_.getLogger().echo("From Pomelo(248) : host/port not found!!!");
        return;
    }
    ConnectOptions o;
    o.host = host_;
    o.port = port_;
    o.secure = secure_;
    o.useGate = useGate_;
    o.autoConnect = autoConnect_;
    o.caFile = caFile_;
    connectionHandler_->connect(o);
}

void PomeloClient::request(const std::string& route, const nlohmann::json& msg, ResponseCallback callback) {
    MessageHandler* handler = connectionHandler_ && !cleaned_ ? connectionHandler_->getMessageHandler() : nullptr;
    if (route.empty() || msg.is_null() || !handler) {
        config_.getLogger().echo("From Pomelo(214) : Route/message not found!!!", route);
        return;
    }
    // An empty callback would make createPacket register nothing and send the request with id 0,
    // so a do-nothing one stands in to obtain a real id.
    if (!callback) callback = [](const nlohmann::json&) {};
    // The packet is built, and the callback registered, before sendPacket looks at the connection.
    // A request made while the socket is not open is logged and dropped, but its registration
    // remains.
    sendPacket(handler->createPacket(Message::TYPE_REQUEST, msg, route, std::move(callback)));
}

void PomeloClient::notify(const std::string& route, const nlohmann::json& msg) {
    MessageHandler* handler = connectionHandler_ && !cleaned_ ? connectionHandler_->getMessageHandler() : nullptr;
    if (route.empty() || msg.is_null() || !handler) {
        config_.getLogger().echo("From Pomelo(229) : Route/message not found!!!", route);
        return;
    }
    sendPacket(handler->createPacket(Message::TYPE_NOTIFY, msg, route));
}

// An empty packet means createPacket refused the message. isConnected also guarantees that
// connectionHandler_ is set for the send below.
void PomeloClient::sendPacket(const std::optional<Bytes>& packet) {
    if (!isConnected() || !packet) {
        config_.getLogger().echo("FROM : Pomele : SEND FAILED! data cannot be nil!");
        return;
    }
    connectionHandler_->send(*packet);
}

bool PomeloClient::isConnected() const {
    // The state is optional; an empty one compares unequal to Open and counts as not connected.
    return connectionHandler_ && !cleaned_ && connectionHandler_->getConnectionState() == ConnectionState::Open;
}

std::optional<std::string> PomeloClient::getConnectionState() const {
    if (!connectionHandler_ || cleaned_) return std::nullopt;
    const auto state = connectionHandler_->getConnectionState();
    if (!state) return std::nullopt;
    return std::string(code(*state));
}

void PomeloClient::disconnect() {
    if (connectionHandler_ && !cleaned_) connectionHandler_->disconnect();
}

void PomeloClient::clean() {
    if (cleaned_) return;
    // This has to run before cleaned_ is set, because disconnect does nothing afterwards.
    disconnect();
    if (connectionHandler_) connectionHandler_->clean();
    cleaned_ = true;
    host_.reset();
    port_.reset();
    secure_.reset();
    auto& bus = config_.getEmitter();
    // Bus and names are held in locals because a listener run by emit may destroy this facade;
    // nothing after the emit touches a member. The listeners are taken off only after it, so they
    // still receive this last event.
    auto names = std::move(callBacks_);
    callBacks_.clear();
    bus.emit(PomeloConfig::ON::DISCONNECT, nullptr);
    for (const auto& entry : names) bus.unregister(entry.first);
}

}  // namespace pomelo
