/*
 * Runs one accepted connection as a loop of asynchronous steps: an optional TLS handshake, then
 * read, handler call and write, repeated while keep-alive holds. One template covers plain and TLS
 * streams. Each pending operation captures a shared pointer to the session, so the session lives
 * as long as something is outstanding and frees itself once no step is started.
 */
#include "server/http_session.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <optional>

namespace server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

constexpr std::size_t kBodyLimit = 64 * 1024;
constexpr auto kIdle = std::chrono::seconds(30);

template <class Stream>
class HttpSession : public std::enable_shared_from_this<HttpSession<Stream>> {
public:
    HttpSession(Stream stream, HttpHandler handler) : stream_(std::move(stream)), handler_(std::move(handler)) {}

    // The session must already be owned by a shared_ptr here, because shared_from_this() has no
    // owner to share inside the constructor.
    void run() {
        beast::get_lowest_layer(stream_).expires_after(kIdle);
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            stream_.async_handshake(asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (!ec) self->doRead();
                                    });
        } else {
            doRead();
        }
    }

private:
    void doRead() {
        // A parser takes a single message, so each request gets a new one. buf_ is kept, since it
        // may already hold the first bytes of the next request.
        parser_.emplace();
        parser_->body_limit(kBodyLimit);
        beast::get_lowest_layer(stream_).expires_after(kIdle);
        http::async_read(stream_, buf_, *parser_,
                         [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec) {
        // A closed peer, an expired timer and a body over kBodyLimit all arrive here as errors,
        // and the handler is not called.
        if (ec) return finish();
        const auto& req = parser_->get();
        const HttpAnswer a = handler_({std::string(req.method_string()), std::string(req.target()), req.body()});
        res_ = {http::int_to_status(unsigned(a.status)), req.version()};
        res_.set(http::field::server, "krandors-server");
        res_.set(http::field::content_type, a.contentType);
        res_.keep_alive(req.keep_alive());
        res_.body() = a.body;
        res_.prepare_payload();
        // This must follow prepare_payload(), which sets the length from the actual body, and that
        // is empty for HEAD.
        if (a.contentLength) res_.content_length(*a.contentLength);
        http::async_write(stream_, res_, [self = this->shared_from_this()](beast::error_code e, std::size_t) {
            if (e || !self->res_.keep_alive()) return self->finish();
            self->doRead();
        });
    }

    void finish() {
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            // The TLS shutdown waits for the peer's reply, so a short timer bounds it.
            beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(5));
            stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {
                beast::get_lowest_layer(self->stream_).close();
            });
        } else {
            beast::error_code ec;
            stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        }
    }

    Stream stream_;
    HttpHandler handler_;
    beast::flat_buffer buf_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> res_;
};

}  // namespace

void serveHttp(tcp::socket socket, HttpHandler handler) {
    std::make_shared<HttpSession<beast::tcp_stream>>(beast::tcp_stream(std::move(socket)), std::move(handler))->run();
}

void serveHttps(tcp::socket socket, asio::ssl::context& tls, HttpHandler handler) {
    std::make_shared<HttpSession<TlsStream>>(TlsStream(beast::tcp_stream(std::move(socket)), tls), std::move(handler))
        ->run();
}

}  // namespace server
