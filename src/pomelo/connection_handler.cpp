/*
 * Keeps one server connection going across a series of sockets. Socket events drive a state that
 * is unset before the first opening, then Open or Close, and the state decides whether an ending
 * is reported, retried or both. Packages pass between the current socket and the message handler,
 * and errors and the connect signal also come in over the bus. Callbacks on sockets, timers and
 * the bus hold weak references, so none of them keeps the handler alive. After clean the handler
 * cannot be used again.
 */
#include "pomelo/connection_handler.h"

#include "pomelo/pomelo_config.h"

namespace pomelo {

namespace {
nlohmann::json withMsg(const nlohmann::json& data) {
    nlohmann::json r = nlohmann::json::object();
    if (!data.is_null()) r["msg"] = data;
    return r;
}
}  // namespace

std::shared_ptr<ConnectionHandler> ConnectionHandler::create(PomeloConfig& config, engine::net::NetLoop& loop,
                                                             Callbacks callbacks) {
    std::shared_ptr<ConnectionHandler> h(new ConnectionHandler(config, loop, std::move(callbacks)));
    // init is a separate step because weak_from_this gives an empty reference until a shared_ptr
    // owns the object, that is, throughout the constructor.
    h->init();
    return h;
}

ConnectionHandler::ConnectionHandler(PomeloConfig& config, engine::net::NetLoop& loop, Callbacks callbacks)
    : config_(config),
      loop_(loop),
      callbacks_(std::move(callbacks)),
      recHandler_(std::make_unique<ReconnectionHandler>(config.getRuntime())) {}

void ConnectionHandler::init() {
    refreshConenction();
    std::weak_ptr<ConnectionHandler> weak = weak_from_this();
    // The sender passes every package to the current socket, whatever the state.
    messageHandler_ = std::make_unique<MessageHandler>(config_, [weak](const Bytes& bytes) {
        // The socket is looked up at each send, so the message handler keeps working after
        // refreshConenction has replaced it.
        if (auto self = weak.lock(); self && self->webSocket_) self->webSocket_->send(toText(bytes));
    });
    auto& bus = config_.getEmitter();
    bus.register_(PomeloConfig::ON::PRIVATE_ERROR, [weak](const frame::BusEvent& ev) {
        if (auto self = weak.lock()) self->onPrivateError({{"name", ev.name}, {"data", ev.data}});
    });
    bus.register_(PomeloConfig::ON::PRIVATE_CONNECT, [weak](const frame::BusEvent&) {
        if (auto self = weak.lock()) self->onPrivateConnect();
    });
}

// Not unregistered from the bus here: a newer client may hold those names by now, and the
// listeners left behind do nothing once this handler is gone.
ConnectionHandler::~ConnectionHandler() {
    if (connectAnnounce_) config_.getRuntime().timers().cancel(connectAnnounce_);
    if (webSocket_) webSocket_->clean();
}

void ConnectionHandler::connect(const ConnectOptions& options) {
    if (cleaned_) return;
    if (currConState_ == ConnectionState::Open) {
        config_.getLogger().echo("FROM ConnectionHandler : Already connected to host!");
        return;
    }
    // A host is remembered once a socket has opened and reported it. From then on connect needs no
    // options: it reuses that host, port and security setting and goes there directly, without the
    // gate, even if the options ask for one.
    const bool remembered = connectedHost_.has_value();
    ConnectOptions o;
    o.host = options.host ? options.host : connectedHost_;
    o.port = options.port ? options.port : connectedPort_;
    o.secure = options.secure.value_or(lastSecure_);
    o.caFile = options.caFile;
    // Stays in force for later calls that do not set it.
    if (options.autoConnect) autoConnect_ = *options.autoConnect;
    o.useGate = remembered ? false : options.useGate.value_or(false);
    if (!o.host || o.host->empty()) {
        config_.getLogger().echo("FROM ConnectionHandler : host not found!", connectedHost_, connectedPort_);
        call(ConnectionEvent::Error, nlohmann::json::object());
        return;
    }
    lastSecure_ = *o.secure;
    if (!webSocket_) refreshConenction();
    webSocket_->connect(o);
}

void ConnectionHandler::send(const Bytes& bytes) {
    // Callers' own packages are dropped outside the Open state; the sender made in init has no
    // such test.
    if (currConState_ != ConnectionState::Open || !webSocket_) {
        config_.getLogger().echo("FROM ConnectionHandler : Trying to send message on closed state!");
        return;
    }
    webSocket_->send(toText(bytes));
}

void ConnectionHandler::disconnect() {
    // Forgetting the address means that a later connect has to name a host, or it ends in the
    // Error event.
    connectedHost_.reset();
    connectedPort_.reset();
    if (webSocket_) webSocket_->disconnect();
    if (messageHandler_) messageHandler_->disconnect();
}

void ConnectionHandler::refreshConenction() {
    // The old socket is cleaned before it is let go, so that two sockets do not serve this handler
    // at once.
    if (webSocket_) webSocket_->clean();
    std::weak_ptr<ConnectionHandler> weak = weak_from_this();
    webSocket_ = std::make_shared<PomeloWebSocket>(config_, loop_, [weak](const SocketEvent& ev) {
        if (auto self = weak.lock()) self->onSocketEvent(ev);
    });
}

void ConnectionHandler::call(ConnectionEvent event, const nlohmann::json& record) {
    auto it = callbacks_.find(event);
    if (it == callbacks_.end() || !it->second) return;
    Callback fn = it->second;  // the callback may clean or drop this handler
    // Holds this object until fn returns, even if the callback drops its owner's reference.
    auto keep = shared_from_this();
    fn(record);
}

void ConnectionHandler::onSocketEvent(const SocketEvent& ev) {
    if (cleaned_) return;
    auto keep = shared_from_this();
    switch (ev.state) {
        case SocketEventKind::Open: onOpen(ev); break;
        case SocketEventKind::Message: messageHandler_->handle(ev.data, ev.type); break;
        case SocketEventKind::Error: onError(ev.record()); break;
        case SocketEventKind::Close:
            // The state tells three endings apart. From Open, a live connection was lost: it is
            // reported and retried. From Close, a reconnection attempt failed: it is retried
            // without another report. With no state yet, the first attempt failed: it is reported
            // as an error and not retried here.
            if (currConState_ == ConnectionState::Open) {
                currConState_ = ConnectionState::Close;
                // Heartbeat timers belong to the socket that closed: a stale answer must not reach
                // the next server before its handshake.
                messageHandler_->onClose();
                call(ConnectionEvent::Close, withMsg(ev.record()));
                // The callback just run may have cleaned this handler, and then nothing may be
                // scheduled.
                if (cleaned_) return;
                scheduleReconnection();
            } else if (currConState_ == ConnectionState::Close) {
                scheduleReconnection();
            } else {
                call(ConnectionEvent::Error, withMsg(ev.record()));
            }
            break;
    }
}

void ConnectionHandler::onOpen(const SocketEvent& ev) {
    currConState_ = ConnectionState::Open;
    // Numbers the openings, so that a delayed announcement can tell its own connection from a
    // later one.
    ++openCount_;
    if (ev.msg.is_object()) {
        if (ev.msg.contains("host") && ev.msg["host"].is_string()) connectedHost_ = ev.msg["host"].get<std::string>();
        if (ev.msg.contains("port") && ev.msg["port"].is_number_integer()) connectedPort_ = ev.msg["port"].get<int>();
    }
    messageHandler_->onOpen();
}

void ConnectionHandler::onPrivateError(const nlohmann::json& busRecord) {
    if (cleaned_) return;
    auto keep = shared_from_this();
    onError(busRecord);
}

void ConnectionHandler::onError(const nlohmann::json& event) {
    if (currConState_ == ConnectionState::Open) {
        // The state changes before the socket is disconnected, so a closing that this raises is
        // not reported as Close on top of the Disconnect below.
        currConState_ = ConnectionState::Close;
        if (webSocket_) webSocket_->disconnect();
        messageHandler_->disconnect();
        // Scheduled before the callback runs, so that a clean made from the callback also cancels
        // it.
        scheduleReconnection();
        call(ConnectionEvent::Disconnect, withMsg(event));
    } else if (!currConState_) {
        call(ConnectionEvent::Error, withMsg(event));
    }
}

void ConnectionHandler::onPrivateConnect() {
    if (cleaned_ || currConState_ != ConnectionState::Open) return;
    auto& timers = config_.getRuntime().timers();
    if (connectAnnounce_) timers.cancel(connectAnnounce_);
    std::weak_ptr<ConnectionHandler> weak = weak_from_this();
    // If the socket closes and opens again during the delay, the count goes from, say, 3 to 4 and
    // the timer made for 3 announces nothing.
    const std::uint64_t opened = openCount_;
    connectAnnounce_ = timers.after(CONNECT_ANNOUNCE_DELAY_MS, [weak, opened] {
        auto self = weak.lock();
        if (!self) return;
        self->connectAnnounce_ = 0;
        if (self->cleaned_ || self->openCount_ != opened || self->currConState_ != ConnectionState::Open) return;
        self->call(ConnectionEvent::Connect, nlohmann::json::object());
    });
}

void ConnectionHandler::scheduleReconnection() {
    if (!autoConnect_) return;
    std::weak_ptr<ConnectionHandler> weak = weak_from_this();
    recHandler_->call([weak] {
        auto self = weak.lock();
        if (!self || self->cleaned_) return;
        // A connection may have opened since this was scheduled, and replacing its socket would
        // cut it off.
        if (self->currConState_ == ConnectionState::Open) return;
        self->refreshConenction();
        self->connect();
    });
}

void ConnectionHandler::clean() {
    if (cleaned_) return;
    auto keep = shared_from_this();
    // The callbacks go first, so the owner hears nothing of the closing that follows.
    callbacks_.clear();
    auto& bus = config_.getEmitter();
    bus.unregister(PomeloConfig::ON::PRIVATE_ERROR);
    bus.unregister(PomeloConfig::ON::PRIVATE_CONNECT);
    if (webSocket_) webSocket_->disconnect();
    if (messageHandler_) {
        messageHandler_->disconnect();
        messageHandler_->clean();
    }
    if (webSocket_) webSocket_->clean();
    // A reconnection left scheduled would open a socket for a client that no longer exists.
    recHandler_->clean();
    if (connectAnnounce_) config_.getRuntime().timers().cancel(connectAnnounce_);
    connectAnnounce_ = 0;
    connectedHost_.reset();
    connectedPort_.reset();
    currConState_.reset();
    // Set last, so socket events raised by the steps above are still handled and may schedule a
    // reconnection; this is why recHandler_ is cleaned after the disconnects.
    cleaned_ = true;
}

}  // namespace pomelo
