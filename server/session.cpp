/*
 * Turns the frames of one client into packages and drives the connection through its states:
 * opened, handshake answered, acknowledged, closing, ended. Data packages are decoded, dispatched
 * to the route modules and answered through respond; responses, pushes, heartbeats and kicks all
 * leave through sendPackage, which writes nothing once the session is closing or closed. The flags
 * have no lock, so every call and timer handler must run on the io_context's one thread. Timer
 * handlers hold a shared pointer to the session, so it must be owned by one before opened is
 * called.
 */
#include "server/session.h"

#include <utility>  // boost 1.74 asio needs it before its headers under C++20

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

namespace server {
namespace {

// A client that never completes the handshake is let go after this long.
constexpr auto kHandshakeGrace = std::chrono::seconds(30);

// Invalid UTF-8 in a string is written as the replacement character; the default handler would
// throw in the middle of a send.
std::string dumpJson(const json& body) { return body.dump(-1, ' ', false, json::error_handler_t::replace); }

const char* packageName(std::uint8_t type) {
    switch (type) {
        case wire::kHandshake: return "HANDSHAKE";
        case wire::kHandshakeAck: return "HANDSHAKE_ACK";
        case wire::kHeartbeat: return "HEARTBEAT";
        case wire::kData: return "DATA";
        case wire::kKick: return "KICK";
        default: return "package";
    }
}

}  // namespace

// The main timer can serve two purposes because handleAck cancels the grace wait before the first
// heartbeat is scheduled.
struct Session::Timers {
    explicit Timers(boost::asio::io_context& io) : main(io), pause(io) {}
    boost::asio::steady_timer main;   // handshake grace, then the heartbeat
    boost::asio::steady_timer pause;  // the end of a pushes pause
};

Session::Session(ServerContext& context, int id)
    : context_(context), id_(id), timers_(std::make_unique<Timers>(context.io())) {}

Session::~Session() = default;

std::string Session::tag() const { return "conn " + std::to_string(id_) + (uid().empty() ? "" : " (" + uid() + ")"); }

// In seconds. Without a time-out of its own it is three heartbeats: heartbeat 10 and timeout 0
// give 30.
Clock::duration Session::heartbeatTimeout() const {
    const Options& o = context_.options();
    return std::chrono::seconds(o.timeout > 0 ? o.timeout : 3 * o.heartbeat);
}

void Session::opened() {
    open_ = true;
    context_.log().info(tag() + " open");
    // The longer of the two: a heartbeat of 20 with no time-out set gives 60 seconds instead of
    // 30.
    timers_->main.expires_after(std::max<Clock::duration>(kHandshakeGrace, heartbeatTimeout()));
    timers_->main.async_wait([self = shared_from_this()](boost::system::error_code ec) {
        // A cancelled wait arrives with an error. One that had already expired when the
        // acknowledgement came arrives without, so acked_ is checked too. A client that shook
        // hands but did not acknowledge is also closed here.
        if (ec || self->acked_) return;
        self->context_.log().info(self->tag() + " closing: no handshake");
        self->close(false);
    });
}

// Takes effect once, however often the socket side reports the end. The flags are set before the
// context is told, so a push made by a route module while it lets go of the connection is ignored.
void Session::ended(const std::string& why) {
    if (ended_) return;
    if (open_ || closing_) context_.log().info(tag() + " closed" + (why.empty() ? "" : ": " + why));
    open_ = false;
    ended_ = true;
    stopTimers();
    paused_.clear();
    context_.closed(*this);
}

void Session::stopTimers() {
    timers_->main.cancel();
    timers_->pause.cancel();
}

// One frame may carry several packages. An incomplete tail is not kept for the next frame, so a
// package must not be split across frames.
void Session::received(std::span<const std::uint8_t> frame, bool text) {
    if (frame.empty()) return;
    const auto cut = wire::readClientPackages(frame);
    if (cut.droppedBytes > 0)
        context_.log().warn(tag() + " dropped " + std::to_string(cut.droppedBytes) +
                            " bytes of an incomplete package in a " + (text ? "text" : "binary") + " frame");
    for (const auto& pkg : cut.packages) {
        // Handling a package may close the session, for example when a route module kicks the
        // player; the rest of the frame is then ignored.
        if (!open_ || closing_) break;
        handlePackage(pkg);
    }
}

void Session::handlePackage(const wire::Package& pkg) {
    switch (pkg.type) {
        case wire::kHandshake: return handleHandshake(pkg.body);
        case wire::kHandshakeAck: return handleAck();
        case wire::kHeartbeat:
        case wire::kData:
            // The protocol has nothing before the acknowledged handshake but the handshake itself.
            if (!acked_) {
                context_.log().warn(tag() + " dropped " + packageName(pkg.type) + " before the handshake");
                return;
            }
            if (pkg.type == wire::kData) return handleData(pkg.body);
            context_.log().info(tag() + " recv HEARTBEAT");
            // Heartbeats alone move this time. A client that sends data but no heartbeats still
            // times out.
            lastHeartbeat_ = Clock::now();
            return;
        default: context_.log().warn(tag() + " recv package of unknown type " + std::to_string(pkg.type) + ", ignored");
    }
}

// A refused handshake is answered but does not close the connection: the client may try again
// until the grace time ends.
void Session::handleHandshake(const wire::Bytes& body) {
    const auto text = wire::undoStrencode(body);
    const json req = text ? parseCapped(*text) : json(json::value_t::discarded);
    if (req.is_discarded() || !req.is_object()) {
        context_.log().warn(tag() + " recv HANDSHAKE that is not a JSON object");
        sendJson(wire::kHandshake, {{"code", 500}});
        return;
    }
    context_.log().info(tag() + " recv HANDSHAKE " + summarize(req));
    const int code = context_.switches().handshakeCode;
    // handshaken_ is not set on this path, so an acknowledgement after a refused first handshake
    // does not count.
    if (code != 200) {
        sendJson(wire::kHandshake, {{"code", code}});
        return;
    }
    const Options& o = context_.options();
    json sys = json::object();
    if (o.heartbeat > 0) sys["heartbeat"] = o.heartbeat;
    if (o.timeout > 0) sys["timeout"] = o.timeout;
    // Kept for the session, since both sides must agree on route codes: it records whether this
    // client was given the dictionary.
    useDict_ = context_.useDict();
    if (useDict_) {
        sys["useDict"] = true;
        sys["dict"] = context_.dictionary().toJson();
        sys["dictVersion"] = o.dictVersion;
    }
    if (!context_.protos().is_null()) {
        sys["useProto"] = true;
        sys["protos"] = context_.protos();
    }
    handshaken_ = true;
    sendJson(wire::kHandshake, {{"code", 200}, {"sys", sys}, {"user", json::object()}});
}

void Session::handleAck() {
    context_.log().info(tag() + " recv HANDSHAKE_ACK");
    // An acknowledgement counts once, and only after a successful handshake. A repeat would send
    // an extra heartbeat and restart the interval.
    if (acked_ || !handshaken_) return;
    acked_ = true;
    // Starts the time-out from now; the initial value is the clock's epoch and could look expired
    // at the first tick.
    lastHeartbeat_ = Clock::now();
    timers_->main.cancel();
    if (context_.options().heartbeat > 0) heartbeatTick();
}

void Session::handleData(const wire::Bytes& body) {
    const auto msg = wire::readClientMessage(body);
    if (!msg) {
        context_.log().warn(tag() + " recv DATA that is not a message, dropped");
        return;
    }
    std::string route = msg->route;
    if (msg->compressed) {
        // Without the dictionary in the handshake, a route code cannot be resolved and is treated
        // as unknown.
        const std::string* named = useDict_ ? context_.dictionary().route(msg->routeCode) : nullptr;
        if (!named) {
            context_.log().warn(tag() + " recv unknown route code " + std::to_string(msg->routeCode) + ", dropped");
            // A notification carries no id to answer, so it is just dropped.
            if (msg->type == wire::kRequest) respond(msg->id, "", {{"code", 404}, {"error", "unknown route"}});
            return;
        }
        route = *named;
    }
    const bool request = msg->type == wire::kRequest;
    if (!request && msg->type != wire::kNotify) {
        context_.log().warn(tag() + " recv MESSAGE of a type clients do not send, dropped");
        return;
    }
    const std::string kind = request ? "REQUEST id=" + std::to_string(msg->id) : "NOTIFY";
    const auto text = wire::undoStrencode(msg->body);
    // A body that cannot be decoded becomes a discarded value and shares the error path of bad
    // JSON.
    const json reqBody = text ? parseCapped(*text) : json(json::value_t::discarded);
    if (reqBody.is_discarded()) {
        context_.log().warn(tag() + " recv " + kind + " " + route + " with a body that is not JSON");
        if (request) respond(msg->id, route, {{"code", 500}, {"error", "malformed body"}});
        return;
    }
    context_.log().info(tag() + " recv " + kind + " " + route + " " + summarize(reqBody));
    auto reply = context_.dispatch(route, reqBody, *this);
    // An empty result means no route module took the route.
    if (!reply) {
        context_.log().warn(tag() + " no handler for " + route);
        reply = json{{"code", 404}, {"error", "unknown route"}};
    }
    if (request) respond(msg->id, route, *reply);
}

// Applies the switches in order: drop, duplicate, delay. With duplicate and a delay of 200, both
// copies leave back to back after 200 ms.
void Session::respond(std::uint32_t id, const std::string& route, const json& reply) {
    const Switches& sw = context_.switches();
    if (sw.matches(sw.drop, route)) {
        context_.log().info(tag() + " response " + std::to_string(id) + " dropped by switch");
        return;
    }
    const int copies = sw.matches(sw.duplicate, route) ? 2 : 1;
    // Serialised now and shared, because a delayed send runs after this call has returned.
    auto msg = std::make_shared<const wire::Bytes>(wire::writeResponse(id, dumpJson(reply)));
    auto send = [self = shared_from_this(), msg, copies] {
        for (int i = 0; i < copies; ++i) self->sendPackage(wire::kData, *msg);
    };
    const int delay = sw.delayFor(route);
    if (delay <= 0) return send();
    // The handler owns its timer, which keeps it alive until it fires. stopTimers does not reach
    // it; if the session has closed meanwhile, sendPackage discards the response.
    auto t = std::make_shared<boost::asio::steady_timer>(context_.io(), std::chrono::milliseconds(delay));
    t->async_wait([t, send](boost::system::error_code ec) {
        if (!ec) send();
    });
}

void Session::push(const std::string& route, const json& body) {
    if (!open_) return;
    if (Clock::now() < context_.pushesPausedUntil()) {
        paused_.emplace_back(route, body);
        // The first waiting push starts the timer; later ones join the queue and leave in the
        // order they came.
        if (paused_.size() == 1) {
            timers_->pause.expires_at(context_.pushesPausedUntil());
            timers_->pause.async_wait([self = shared_from_this()](boost::system::error_code ec) {
                if (ec) return;
                // Emptied before the pushes are sent again: if the pause was extended, push queues
                // them anew and the first one restarts the timer.
                auto waiting = std::exchange(self->paused_, {});
                for (auto& [r, b] : waiting) self->push(r, b);
            });
        }
        return;
    }
    // Without a code the route travels as text, which a client that was not given the dictionary
    // can read.
    const std::optional<std::uint16_t> code = useDict_ ? context_.dictionary().code(route) : std::nullopt;
    const auto msg = wire::writePush(route, code, dumpJson(body));
    if (!msg) {
        context_.log().warn(tag() + " push route too long: " + route);
        return;
    }
    sendPackage(wire::kData, *msg);
}

void Session::kick() {
    if (!open_) return;
    context_.log().info(tag() + " sending KICK");
    // Must come before close, which sets closing_ and so blocks further packages; the gentle close
    // lets this one go out.
    sendPackage(wire::kKick, wire::asBytes(R"({"reason":"kick"})"));
    close(false);
}

// A gentle close keeps open_ set and marks closing_; repeating it does nothing, but an abrupt one
// can still cut it short. A session that is not open is closed abruptly in either case. Repeated
// abrupt calls each reach shutdown, so an implementation must accept that.
void Session::close(bool abrupt) {
    if (abrupt || !open_) {
        open_ = false;
        stopTimers();
        shutdown(true);
        return;
    }
    if (closing_) return;
    closing_ = true;
    stopTimers();
    shutdown(false);
}

// Checks the client, sends a heartbeat and schedules itself. With heartbeat 10 and timeout 25, a
// client silent since its acknowledgement gets heartbeats at 0, 10 and 20 and is closed at 30, so
// a time-out is noticed up to one interval late.
void Session::heartbeatTick() {
    if (!open_) return;
    const auto now = Clock::now();
    if (context_.switches().stopHeartbeats) {
        // Moving the time along also gives the client a full time-out again once the switch is
        // turned off.
        lastHeartbeat_ = now;  // the client is left to notice the silence
    } else if (now - lastHeartbeat_ > heartbeatTimeout()) {
        context_.log().info(tag() + " closing: no heartbeat within the time-out");
        close(true);
        return;
    } else {
        sendPackage(wire::kHeartbeat, {});
    }
    timers_->main.expires_after(std::chrono::seconds(context_.options().heartbeat));
    timers_->main.async_wait([self = shared_from_this()](boost::system::error_code ec) {
        if (!ec) self->heartbeatTick();
    });
}

void Session::sendJson(std::uint8_t type, const json& body) { sendPackage(type, wire::asBytes(dumpJson(body))); }

// The bytes are built into a new package, so the caller's span need not outlive this call, and
// write can hold the shared buffer until the socket has taken it.
void Session::sendPackage(std::uint8_t type, std::span<const std::uint8_t> body) {
    if (!open_ || closing_) return;
    auto pkg = wire::writeServerPackage(type, body);
    if (!pkg) {
        context_.log().warn(tag() + " package too long, not sent");
        return;
    }
    write(std::make_shared<const wire::Bytes>(std::move(*pkg)));
}

}  // namespace server
