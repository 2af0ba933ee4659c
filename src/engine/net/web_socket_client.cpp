// The only translation unit that includes Beast's WebSocket code: it compiles slowly.
#include "engine/net/web_socket_client.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>

#include "engine/core/log.h"
#include "engine/net/net_loop_impl.h"

namespace engine::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

const char* toString(WsEvent::Type type) {
    switch (type) {
        case WsEvent::Type::Open: return "open";
        case WsEvent::Type::Message: return "message";
        case WsEvent::Type::Close: return "close";
        case WsEvent::Type::Error: return "error";
    }
    return "?";
}

namespace {

// Letters, digits, dot, hyphen and underscore, plus the colon and brackets an IPv6 address needs.
// Anything else, such as '@', '?' or a space, makes parseWsAddress refuse the whole address.
bool hostCharOk(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_' || c == ':' || c == '[' || c == ']';
}

// Accepts 0x21 to 0x7e. A space or line break would split the HTTP request line that carries the
// path. Bytes from 0x80 up fail whether char is signed (they are negative) or unsigned.
bool pathCharOk(char c) { return c > 0x20 && c < 0x7f; }

// Decides whether prepareTls checks the certificate against an address or a name. The error_code
// overload turns a plain name into a false result instead of an exception. IPv6 brackets must
// already be stripped.
bool isIpLiteral(const std::string& host) {
    boost::system::error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

// One client TLS context per set of trusted roots for the whole process: the roots are read once and
// every wss connection shares them. Never destroyed: OpenSSL may be torn down before statics are.
struct TlsContexts {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<ssl::context>> byCaFile;  // "" = the system's roots
    // Goes up once per stored context; since contexts are not removed, it equals the size of the
    // map.
    std::size_t made = 0;
};

TlsContexts& tlsContexts() {
    static auto* contexts = new TlsContexts;
    return *contexts;
}

// Verification of the peer and TLS 1.2 or later, with the given roots; nothing (and problem says
// why) when the roots cannot be read, which is not remembered: the file may be there next time.
std::shared_ptr<ssl::context> sharedTlsContext(const std::string& caFile, std::string& problem) {
    auto& all = tlsContexts();
    // Held while the roots are read as well, so two callers asking for the same new roots cannot
    // both build a context.
    std::lock_guard lock(all.mutex);
    if (auto it = all.byCaFile.find(caFile); it != all.byCaFile.end()) return it->second;
    auto ctx = std::make_shared<ssl::context>(ssl::context::tls_client);
    boost::system::error_code ec;
    ctx->set_verify_mode(ssl::verify_peer | ssl::verify_fail_if_no_peer_cert, ec);
    SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION);
    if (!caFile.empty()) {
        ctx->load_verify_file(caFile, ec);
        if (ec) problem = "cannot read the CA file " + caFile + ": " + ec.message();
    } else {
        ctx->set_default_verify_paths(ec);
        if (ec) problem = "cannot load the system's trusted roots: " + ec.message();
    }
    // The string doubles as the failure flag, so the caller must pass it in empty: leftover text
    // would refuse roots that loaded well.
    if (!problem.empty()) return nullptr;
    ++all.made;
    // Stored only after the roots have loaded, so a later lookup cannot find a half-prepared
    // context.
    all.byCaFile.emplace(caFile, ctx);
    return ctx;
}

}  // namespace

std::size_t tlsContextsMade() {
    auto& all = tlsContexts();
    std::lock_guard lock(all.mutex);
    return all.made;
}

std::optional<WsAddress> parseWsAddress(std::string_view address) {
    WsAddress out;
    std::string_view rest;
    if (address.substr(0, 6) == "wss://") {
        out.secure = true;
        rest = address.substr(6);
    } else if (address.substr(0, 5) == "ws://") {
        rest = address.substr(5);
    } else {
        return std::nullopt;
    }
    const auto slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    if (host.empty() || host.size() > 253) return std::nullopt;
    for (char c : host)
        if (!hostCharOk(c)) return std::nullopt;
    out.host = std::string(host);
    if (out.host.front() == '[') {
        // The closing bracket must be the last character, and something must stand between the
        // two: "[]" has two characters and is refused.
        if (out.host.back() != ']' || out.host.size() < 3) return std::nullopt;
        out.host = out.host.substr(1, out.host.size() - 2);
    }
    if (slash != std::string_view::npos) {
        const std::string_view path = rest.substr(slash);
        for (char c : path)
            if (!pathCharOk(c)) return std::nullopt;
        out.path = std::string(path);
    }
    return out;
}

// Holds what the kinds of session share: the state, the listener and the one-time final event.
// Pending handlers own the session through shared_from_this, so it can outlive its WebSocketClient
// until the last of them has run.
class WebSocketClient::Session : public std::enable_shared_from_this<Session> {
public:
    Session(std::weak_ptr<NetLoop::Impl> loop, Listener listener)
        : loop_(std::move(loop)), listener_(std::move(listener)) {}
    virtual ~Session() = default;

    virtual void start() = 0;
    virtual bool send(std::string text) = 0;
    virtual void close() = 0;
    // The owner let go: report nothing more, close politely where the connection is open.
    void abandon() {
        // Cleared before close(), because closing an attempt that is still connecting posts a
        // Close event; report then finds no listener and drops it.
        listener_ = nullptr;
        close();
    }
    State state() const { return state_; }

    // An event that ends the connection; reported once, then the socket is torn down.
    void finish(WsEvent ev) {
        if (finished_) return;
        // Set before teardown: closing the socket makes pending operations complete with errors,
        // and their handlers return early when they see this flag. Without it, one lost connection
        // could be reported twice.
        finished_ = true;
        state_ = State::Closed;
        closingDone();
        teardown();
        report(ev);
    }
    // Reports from a fresh handler so that a public call never re-enters its caller.
    void finishLater(WsEvent ev) {
        finished_ = true;  // nothing else may be reported meanwhile
        state_ = State::Closed;
        closingDone();
        teardown();
        // report does not look at finished_, so this event still gets through. The captured self
        // keeps the session alive until then; if the client is destroyed first, abandon has
        // cleared the listener and nothing is reported.
        asio::post(executor(), [self = shared_from_this(), ev = std::move(ev)] { self->report(ev); });
    }

protected:
    virtual void teardown() = 0;
    virtual asio::any_io_executor executor() = 0;

    void report(const WsEvent& ev) {
        auto loop = loop_.lock();
        if (!loop || !listener_) return;
        Listener fn = listener_;  // the listener may drop the client, and with it this listener
        // Keeps the session's members valid until deliver returns, even if the listener destroys
        // the client that owns it. The lambda captures by reference and so relies on being run
        // before deliver returns.
        auto keep = shared_from_this();
        loop->deliver("websocket", [&] { fn(ev); });
    }

    // The closing handshake started: the loop waits for it when it goes.
    void closingStarted() {
        // The flag pairs one increment of the loop's counter with one decrement. closingDone runs
        // at the end of every connection, also one that never began closing, and must then leave
        // the counter alone.
        if (countedClosing_) return;
        if (auto loop = loop_.lock()) {
            ++loop->closing;
            countedClosing_ = true;
        }
    }
    void closingDone() {
        if (!countedClosing_) return;
        countedClosing_ = false;
        if (auto loop = loop_.lock()) --loop->closing;
    }

    // Weak, because the loop's io context holds handlers that own the session; a strong pointer
    // back would form a cycle that keeps both alive.
    std::weak_ptr<NetLoop::Impl> loop_;
    Listener listener_;
    State state_ = State::Connecting;
    bool finished_ = false;
    bool countedClosing_ = false;
};

namespace {

WsEvent closeEvent(std::optional<int> code, std::string reason) {
    WsEvent ev;
    ev.type = WsEvent::Type::Close;
    ev.code = code;
    ev.reason = std::move(reason);
    return ev;
}

WsEvent errorEvent(std::string reason) {
    WsEvent ev;
    ev.type = WsEvent::Type::Error;
    ev.reason = std::move(reason);
    return ev;
}

// Picks the stream type at compile time, with or without a TLS layer, under the same member name,
// so SessionImpl can share its code between ws and wss.
template <bool Secure>
struct StreamBox;

template <>
struct StreamBox<false> {
    StreamBox(asio::io_context& io, const std::shared_ptr<ssl::context>&) : ws(io) {}
    websocket::stream<beast::tcp_stream> ws;
};

template <>
struct StreamBox<true> {
    StreamBox(asio::io_context& io, std::shared_ptr<ssl::context> shared) : ctx(std::move(shared)), ws(io, *ctx) {}
    std::shared_ptr<ssl::context> ctx;  // the process's, held before the stream that refers to it
    websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws;
};

template <bool Secure>
class SessionImpl final : public WebSocketClient::Session {
public:
    SessionImpl(asio::io_context& io, std::weak_ptr<NetLoop::Impl> loop, WebSocketClient::Listener listener,
                WsAddress address, int port, const NetOptions& options, std::shared_ptr<ssl::context> tls)
        : Session(std::move(loop), std::move(listener)),
          address_(std::move(address)),
          port_(port),
          timeout_(std::chrono::milliseconds(static_cast<long long>(options.wsConnectTimeoutMs))),
          resolver_(io),
          box_(io, std::move(tls)) {
        // A longer message makes the read fail with message_too_big, which onRead turns into a
        // Close event with code 1009.
        ws_.read_message_max(options.maxMessageBytes);
        ws_.auto_fragment(false);  // one frame per message sent
    }

    void start() override {
        if constexpr (Secure) {
            if (std::string problem = prepareTls(); !problem.empty()) {
                // start() runs inside connect(), before the caller has its client, so the error
                // must wait for a later handler.
                finishLater(errorEvent(problem));
                return;
            }
        }
        resolver_.async_resolve(address_.host, std::to_string(port_),
                                [self = self()](beast::error_code ec, tcp::resolver::results_type results) {
                                    self->onResolve(ec, std::move(results));
                                });
    }

    bool send(std::string text) override {
        if (state_ != WebSocketClient::State::Open || closeWanted_) return false;
        // One write runs at a time, as Beast requires. After three sends in a row the first is
        // being written and two wait; onWrite starts each next one. Appending to a deque leaves
        // its elements in place, so the buffer being written stays valid.
        outbox_.push_back(std::move(text));
        if (!writing_) writeNext();
        return true;
    }

    // Before the connection opens there is no peer to say goodbye to, so the attempt is dropped
    // and a Close without a code is posted. In Closing or Closed the call changes nothing.
    void close() override {
        if (finished_) return;
        switch (state_) {
            case WebSocketClient::State::Connecting: finishLater(closeEvent(std::nullopt, "closed before open")); break;
            case WebSocketClient::State::Open:
                state_ = WebSocketClient::State::Closing;
                closeWanted_ = true;
                closingStarted();
                // With two frames still queued, the close frame goes out after the second onWrite
                // finds the outbox empty.
                if (!writing_) startClose();  // else once the queued frames are out
                break;
            default: break;
        }
    }

private:
    // Works only once a shared_ptr owns the object, so it must not be called from the constructor;
    // that is why start() is a separate step.
    std::shared_ptr<SessionImpl> self() { return std::static_pointer_cast<SessionImpl>(shared_from_this()); }

    asio::any_io_executor executor() override { return ws_.get_executor(); }

    // Both callers set finished_ first. This is an abrupt end without a closing handshake: the
    // resolve is cancelled and the TCP socket closed, and outstanding handlers come back with an
    // error.
    void teardown() override {
        resolver_.cancel();
        beast::get_lowest_layer(ws_).close();
    }

    // SNI and the host name check, before any byte is sent; the shared context holds the roots,
    // the peer verification and the lowest TLS version.
    std::string prepareTls() {
        if constexpr (Secure) {
            SSL* ssl = ws_.next_layer().native_handle();
            X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
            // An address is matched against the certificate's IP entries. SNI is left out here
            // because it carries DNS names, not addresses.
            if (isIpLiteral(address_.host)) {
                if (X509_VERIFY_PARAM_set1_ip_asc(param, address_.host.c_str()) != 1) return "bad host address";
            } else {
                // A certificate for "ap*.host" does not match "api.host"; a whole-label wildcard
                // such as "*.host" still can.
                X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
                // Length 0 tells OpenSSL to measure the zero-terminated string itself.
                if (X509_VERIFY_PARAM_set1_host(param, address_.host.c_str(), 0) != 1) return "bad host name";
                if (SSL_set_tlsext_host_name(ssl, address_.host.c_str()) != 1) return "bad host name";
            }
        }
        return {};
    }

    void onResolve(beast::error_code ec, tcp::resolver::results_type results) {
        // The session may have been closed while the resolve was under way; going on would open a
        // connection nobody wants.
        if (finished_) return;
        if (ec) return finish(closeEvent(std::nullopt, "resolve failed: " + ec.message()));
        // One deadline, set once: it spans the attempts on all resolved endpoints together and,
        // for wss, the TLS handshake after them. When it passes, the pending operation fails with
        // a time-out error and takes the usual failure path.
        beast::get_lowest_layer(ws_).expires_after(timeout_);
        beast::get_lowest_layer(ws_).async_connect(
            results, [self = self()](beast::error_code e, const tcp::endpoint&) { self->onConnect(e); });
    }

    void onConnect(beast::error_code ec) {
        if (finished_) return;
        if (ec) return finish(closeEvent(std::nullopt, "connect failed: " + ec.message()));
        // Frames and intents are small: each goes out at once, not after the peer's delayed acknowledgement.
        beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), ec);
        if (ec) log::warn("net", "TCP_NODELAY not set: " + ec.message());
        if constexpr (Secure) {
            ws_.next_layer().async_handshake(ssl::stream_base::client,
                                             [self = self()](beast::error_code e) { self->onTls(e); });
        } else {
            upgrade();
        }
    }

    void onTls(beast::error_code ec) {
        if (finished_) return;
        // Covers a certificate or host name that fails verification as well as a time-out during
        // the handshake.
        if (ec) return finish(errorEvent("TLS handshake failed: " + ec.message()));
        upgrade();
    }

    void upgrade() {
        // The WebSocket stream has timers of its own, and Beast wants the TCP stream's deadline
        // off before they take over; left on, it would later cut an open connection.
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout opt{};
        // Beast applies this limit to the closing handshake too, so a silent peer cannot hold up
        // startClose for good.
        opt.handshake_timeout = timeout_;
        // A connection may stay quiet for as long as it likes; neither a time-out nor automatic
        // pings act on it.
        opt.idle_timeout = websocket::stream_base::none();
        opt.keep_alive_pings = false;
        ws_.set_option(opt);
        // parseWsAddress took the brackets off an IPv6 host, and the Host header needs them back:
        // "::1" with port 8080 becomes "[::1]:8080". The port is written even when it is the
        // scheme's default.
        const bool v6 = address_.host.find(':') != std::string::npos;
        const std::string hostHeader = (v6 ? "[" + address_.host + "]" : address_.host) + ":" + std::to_string(port_);
        // response_ is a member because the handshake fills it after this method has returned.
        ws_.async_handshake(response_, hostHeader, address_.path,
                            [self = self()](beast::error_code e) { self->onUpgrade(e); });
    }

    void onUpgrade(beast::error_code ec) {
        if (finished_) return;
        if (ec) {
            std::string reason = "upgrade refused";
            if (response_.result_int() != 0) reason += ": HTTP " + std::to_string(response_.result_int());
            return finish(errorEvent(reason + " (" + ec.message() + ")"));
        }
        // Set before the event is reported, so the listener can call send() from within the Open
        // event.
        state_ = WebSocketClient::State::Open;
        WsEvent ev;
        ev.type = WsEvent::Type::Open;
        readNext();
        report(ev);
    }

    void readNext() {
        ws_.async_read(buffer_, [self = self()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec) {
        if (finished_) return;
        if (!ec) {
            WsEvent ev;
            ev.type = WsEvent::Type::Message;
            ev.data = beast::buffers_to_string(buffer_.data());
            ev.binary = ws_.got_binary();
            buffer_.consume(buffer_.size());
            readNext();
            report(ev);
            return;
        }
        if (ec == websocket::error::closed) {
            const auto& why = ws_.reason();
            const int code = closeWanted_ ? 1000 : static_cast<int>(why.code);
            return finish(closeEvent(code, std::string(why.reason.c_str())));
        }
        if (ec == websocket::error::message_too_big) {
            log::warn("net", "a message from " + address_.host + ":" + std::to_string(port_) +
                                 " is larger than net.ws.maxMessageBytes (" + std::to_string(ws_.read_message_max()) +
                                 " bytes): closing the connection (1009)");
            return finish(closeEvent(1009, "message too big"));
        }
        if (closeWanted_) return;  // the closing handshake reports
        finish(closeEvent(1006, ec.message()));
    }

    void writeNext() {
        writing_ = true;
        ws_.text(true);
        ws_.async_write(asio::buffer(outbox_.front()),
                        [self = self()](beast::error_code ec, std::size_t) { self->onWrite(ec); });
    }

    void onWrite(beast::error_code ec) {
        writing_ = false;
        if (finished_) return;
        if (ec) return finish(errorEvent("send failed: " + ec.message()));
        // Removed only now, because the write was reading from this string until it completed.
        outbox_.pop_front();
        if (!outbox_.empty()) return writeNext();
        if (closeWanted_) startClose();
    }

    void startClose() {
        // The error is ignored, so a requested close ends with 1000 even if the peer fails to
        // answer. onRead may see the peer's close frame first; finish keeps whichever comes first.
        ws_.async_close(websocket::close_code::normal,
                        [self = self()](beast::error_code) { self->finish(closeEvent(1000, "")); });
    }

    WsAddress address_;
    int port_;
    std::chrono::milliseconds timeout_;
    tcp::resolver resolver_;
    StreamBox<Secure> box_;
    // Bound to box_, which must therefore be declared above it.
    decltype(box_.ws)& ws_ = box_.ws;
    beast::flat_buffer buffer_;
    websocket::response_type response_;
    std::deque<std::string> outbox_;
    bool writing_ = false;
    bool closeWanted_ = false;
};

// A session for an address that cannot be used: it only reports the error.
class FailedSession final : public WebSocketClient::Session {
public:
    FailedSession(asio::io_context& io, std::weak_ptr<NetLoop::Impl> loop, WebSocketClient::Listener listener,
                  std::string reason)
        : Session(std::move(loop), std::move(listener)), io_(io), reason_(std::move(reason)) {}
    // A bad address or port reaches the listener as an Error event from a later poll, like other
    // failures, so connect() returns a client in these cases too.
    void start() override { finishLater(errorEvent(reason_)); }
    bool send(std::string) override { return false; }
    // start() has already ended the session, so there is nothing left to close.
    void close() override {}

private:
    void teardown() override {}
    asio::any_io_executor executor() override { return io_.get_executor(); }
    asio::io_context& io_;
    std::string reason_;
};

}  // namespace

WebSocketClient::WebSocketClient(std::shared_ptr<NetLoop::Impl> loop, std::shared_ptr<Session> session)
    : loop_(std::move(loop)), session_(std::move(session)) {}

std::unique_ptr<WebSocketClient> WebSocketClient::connect(NetLoop& loop, const WsConnectParams& params,
                                                          Listener listener) {
    const auto& impl = loop.impl();
    std::shared_ptr<Session> session;
    const auto address = parseWsAddress(params.address);
    if (!address) {
        session = std::make_shared<FailedSession>(impl->io, impl, std::move(listener), "unusable address");
    } else if (params.port <= 0 || params.port > 65535) {
        session = std::make_shared<FailedSession>(impl->io, impl, std::move(listener), "unusable port");
    } else {
        std::string problem;
        std::shared_ptr<ssl::context> tls;
        if (address->secure) tls = sharedTlsContext(params.caFile.value_or(impl->options.caFile), problem);
        if (!problem.empty()) session = std::make_shared<FailedSession>(impl->io, impl, std::move(listener), problem);
        else if (address->secure)
            session = std::make_shared<SessionImpl<true>>(impl->io, impl, std::move(listener), *address, params.port,
                                                          impl->options, std::move(tls));
        else
            session = std::make_shared<SessionImpl<false>>(impl->io, impl, std::move(listener), *address, params.port,
                                                           impl->options, nullptr);
    }
    // Called after make_shared, since the handlers need shared ownership. Events are deferred, so
    // the listener does not run before connect() returns.
    session->start();
    return std::unique_ptr<WebSocketClient>(new WebSocketClient(impl, std::move(session)));
}

WebSocketClient::~WebSocketClient() {
    if (session_) session_->abandon();
}

// Copies the text, so the caller's view need not outlive the call.
bool WebSocketClient::send(std::string_view text) { return session_->send(std::string(text)); }

void WebSocketClient::close() { session_->close(); }

WebSocketClient::State WebSocketClient::state() const { return session_->state(); }

}  // namespace engine::net
