#include "server/ws_session.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <optional>

#include "server/session.h"

namespace server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr std::size_t kUpgradeBodyLimit = 64 * 1024;
constexpr auto kUpgradeGrace = std::chrono::seconds(30);

class WsSession final : public Session {
public:
    WsSession(tcp::socket socket, ServerContext& context, int id) : Session(context, id), ws_(std::move(socket)) {}

    void start() {
        // Limits how long a client may take to send its request; without it a silent connection
        // would stay open.
        beast::get_lowest_layer(ws_).expires_after(kUpgradeGrace);
        parser_.emplace();
        parser_->body_limit(kUpgradeBodyLimit);
        http::async_read(ws_.next_layer(), buf_, *parser_,
                         [self = me()](beast::error_code ec, std::size_t) { self->onUpgradeRequest(ec); });
    }

protected:
    // Beast allows one write at a time on a stream, so a package that arrives during a write only
    // joins the queue, and the write's handler picks it up.
    void write(std::shared_ptr<const wire::Bytes> package) override {
        out_.push_back(std::move(package));
        if (!writing_) doWrite();
    }

    void shutdown(bool abrupt) override {
        if (abrupt) {
            // The error code is there so that shutdown reports a socket already gone without
            // throwing. Closing also cancels the pending operations, whose handlers then run with
            // an error.
            beast::error_code ec;
            beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
            beast::get_lowest_layer(ws_).close();
            return;
        }
        // Only a request to close: if a write is running, its handler calls maybeClose again once
        // the queue is empty.
        closeAfterWrites_ = true;
        maybeClose();
    }

private:
    std::shared_ptr<WsSession> me() { return std::static_pointer_cast<WsSession>(shared_from_this()); }

    void refuse(http::status status, const std::string& why) {
        context().log().info(tag() + " upgrade refused: " + why);
        const auto& req = parser_->get();
        // The response is a member because the asynchronous write uses it after this method has
        // returned.
        refusal_ = {status, req.version()};
        refusal_.set(http::field::server, "krandors-server");
        refusal_.set(http::field::content_type, "application/json");
        refusal_.body() = json{{"error", why}}.dump();
        refusal_.keep_alive(false);
        refusal_.prepare_payload();
        http::async_write(ws_.next_layer(), refusal_, [self = me()](beast::error_code, std::size_t) {
            beast::error_code ec;
            // Both directions are shut down after the answer has been written; doing it earlier
            // could cut the answer off.
            beast::get_lowest_layer(self->ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
            beast::get_lowest_layer(self->ws_).close();
        });
    }

    void onUpgradeRequest(beast::error_code ec) {
        if (ec) return;
        const auto& req = parser_->get();
        // The form of the request is judged before the switch, so a plain HTTP request gets 400
        // even while upgrades are being refused with 403.
        if (!websocket::is_upgrade(req)) return refuse(http::status::bad_request, "not a WebSocket upgrade");
        if (context().switches().refuseUpgrade) return refuse(http::status::forbidden, "upgrade refused by switch");
        // The WebSocket stream brings its own timeouts, and the TCP stream's timer must be off
        // before it takes over. Left on, it would cut a healthy connection 30 seconds after start.
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout t{};
        t.handshake_timeout = kUpgradeGrace;
        // No idle limit and no pings from Beast: a quiet connection is not closed at this level.
        t.idle_timeout = websocket::stream_base::none();
        t.keep_alive_pings = false;
        ws_.set_option(t);
        ws_.read_message_max(context().options().maxMessage);
        ws_.async_accept(req, [self = me()](beast::error_code e) { self->onAccept(e); });
    }

    void onAccept(beast::error_code ec) {
        if (ec) {
            context().log().info(tag() + " upgrade failed: " + ec.message());
            return;
        }
        // Outgoing messages are sent as binary frames, whatever kind the client uses.
        ws_.binary(true);
        opened();
        doRead();
    }

    void doRead() {
        ws_.async_read(in_, [self = me()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec) {
        if (ec) {
            // Set first, so that a write finishing later does not try a closing handshake on a
            // stream that has ended.
            readEnded_ = true;
            out_.clear();
            ended(ec.message());
            return;
        }
        const auto data = in_.cdata();
        // The span points into in_, so it is valid only until the consume below; anything needed
        // longer has to be copied during the call.
        received({static_cast<const std::uint8_t*>(data.data()), data.size()}, ws_.got_text());
        in_.consume(in_.size());
        doRead();
    }

    void doWrite() {
        writing_ = true;
        // The package stays at the front of the queue during the write, because the buffer refers
        // to its bytes without owning them.
        ws_.async_write(asio::buffer(*out_.front()), [self = me()](beast::error_code ec, std::size_t) {
            self->writing_ = false;
            if (ec) {
                self->out_.clear();
                return;
            }
            self->out_.pop_front();
            if (!self->out_.empty()) return self->doWrite();
            self->maybeClose();
        });
    }

    void maybeClose() {
        // Closes once, and only when asked to, with no write under way and the read side still
        // open. An idle writer means an empty queue, since write starts one at once.
        if (!closeAfterWrites_ || writing_ || closeSent_ || readEnded_) return;
        closeSent_ = true;
        ws_.async_close(websocket::close_code::normal,
                        [self = me()](beast::error_code) { self->ended("closed by the server"); });
    }

    websocket::stream<beast::tcp_stream> ws_;
    // Holds the bytes of the upgrade request; in_ below holds the messages that follow it.
    beast::flat_buffer buf_;
    beast::flat_buffer in_;
    // Optional so that start can construct it in place; the request inside is still needed by the
    // refusal and the accept.
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> refusal_;
    std::deque<std::shared_ptr<const wire::Bytes>> out_;
    bool writing_ = false;
    bool closeAfterWrites_ = false;
    bool closeSent_ = false;
    bool readEnded_ = false;
};

}  // namespace

void serveWebSocket(tcp::socket socket, ServerContext& context) {
    const int id = context.nextConnectionId();
    // State frames and responses are small: each goes out at once, not after the client's delayed
    // acknowledgement.
    beast::error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    if (ec) context.log().warn("connection " + std::to_string(id) + ": TCP_NODELAY not set: " + ec.message());
    auto s = std::make_shared<WsSession>(std::move(socket), context, id);
    context.addConnection(id, s);
    s->start();
}

}  // namespace server
