/*
 * Runs loopback TCP servers for tests: a base class owns the listening socket, an accept thread
 * and a worker thread per connection, and two subclasses speak WebSocket or HTTP, with or without
 * TLS. A connection goes from acceptLoop() to the virtual serve(), which wraps a duplicated
 * descriptor in a Boost stream and hands it to a template shared by the plain and TLS cases. Since
 * workers call a virtual method, each subclass calls start() in its constructor body and stop() in
 * its destructor, while its own members exist. mu_ guards descriptors and workers, dataMu_ what
 * the WebSocket sessions recorded.
 */
#include "support/net_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <stdexcept>

namespace testnet {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

Peer::Peer(PeerOptions options) : options_(std::move(options)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) throw std::runtime_error("socket failed");
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname() below reads the choice back for
    // port().
    addr.sin_port = 0;
    // Listening begins here, before start(), so a client that connects early waits in the backlog.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 16) != 0)
        throw std::runtime_error("bind/listen failed");
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
}

Peer::~Peer() = default;

void Peer::start() {
    acceptor_ = std::thread([this] { acceptLoop(); });
}

void Peer::stop() {
    // A second call returns at once. The flag is raised before the shutdown, so the accept loop
    // takes its failed accept as the end and not as an error to retry.
    if (stopping_.exchange(true)) return;
    ::shutdown(listenFd_, SHUT_RDWR);
    // Once the acceptor has ended, no new worker can appear and the swap below takes them all. The
    // listening descriptor is closed only after that, because the loop uses it until then.
    if (acceptor_.joinable()) acceptor_.join();
    ::close(listenFd_);
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mu_);
        // Wakes workers blocked in a read. A worker erases and closes its descriptor under this
        // same lock, so a number still listed is open and has not been reused.
        for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
        workers.swap(workers_);
    }
    // Joined without holding mu_, which each worker needs in order to finish.
    for (auto& t : workers) t.join();
}

void Peer::acceptLoop() {
    while (!stopping_) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (stopping_) return;
            continue;
        }
        ++connections_;
        std::lock_guard lock(mu_);
        // Checked again under mu_: a connection accepted just as stop() begins is closed here
        // instead of being given to a worker.
        if (stopping_) {
            ::close(fd);
            return;
        }
        fds_.push_back(fd);
        // The server code owns a duplicate; the original stays open for stop() to shut down.
        workers_.emplace_back([this, fd] {
            // Stream calls throw on failure, and an exception leaving a thread function would end
            // the whole test program.
            try {
                serve(::dup(fd));
            } catch (const std::exception&) {
                // a client that went away mid-way: nothing to record
            }
            std::lock_guard l(mu_);
            std::erase(fds_, fd);
            ::close(fd);
        });
    }
}

namespace {

std::unique_ptr<ssl::context> serverContext(const PeerOptions& o) {
    auto ctx = std::make_unique<ssl::context>(ssl::context::tls_server);
    ctx->use_certificate_chain_file(o.certFile);
    ctx->use_private_key_file(o.keyFile, ssl::context::pem);
    return ctx;
}

bool tls(const PeerOptions& o) { return !o.certFile.empty() && !o.keyFile.empty(); }

}  // namespace

WsPeer::WsPeer(PeerOptions options) : Peer(std::move(options)) { start(); }
WsPeer::~WsPeer() { stop(); }

std::vector<WsPeer::Received> WsPeer::received() const {
    std::lock_guard lock(dataMu_);
    return received_;
}
std::vector<int> WsPeer::closeCodes() const {
    std::lock_guard lock(dataMu_);
    return closeCodes_;
}
std::vector<std::string> WsPeer::hostHeaders() const {
    std::lock_guard lock(dataMu_);
    return hosts_;
}

void WsPeer::serve(int fd) {
    asio::io_context io;
    // The socket owns this descriptor and closes it on return; the bare number is passed along
    // only for "drop".
    tcp::socket sock(io, tcp::v4(), fd);
    if (tls(options_)) {
        auto ctx = serverContext(options_);
        websocket::stream<beast::ssl_stream<tcp::socket>> ws(std::move(sock), *ctx);
        ws.next_layer().handshake(ssl::stream_base::server);
        session(ws, fd);
    } else {
        websocket::stream<tcp::socket> ws(std::move(sock));
        session(ws, fd);
    }
}

template <class Stream>
void WsPeer::session(Stream& ws, int fd) {
    beast::flat_buffer buf;
    http::request<http::string_body> req;
    // The upgrade request is read separately from accept(), so that its Host header can be
    // recorded and the upgrade refused.
    http::read(ws.next_layer(), buf, req);
    {
        std::lock_guard lock(dataMu_);
        hosts_.emplace_back(req[http::field::host]);
    }
    if (options_.refuseUpgrade || !websocket::is_upgrade(req)) {
        http::response<http::string_body> res{http::status::forbidden, req.version()};
        res.body() = "no";
        res.prepare_payload();
        http::write(ws.next_layer(), res);
        return;
    }
    ws.accept(req);
    for (;;) {
        beast::flat_buffer in;
        beast::error_code ec;
        ws.read(in, ec);
        if (ec == websocket::error::closed) {
            std::lock_guard lock(dataMu_);
            closeCodes_.push_back(static_cast<int>(ws.reason().code));
            return;
        }
        // Only a closing handshake yields a close code; a connection lost in another way ends the
        // session unrecorded.
        if (ec) return;
        const std::string msg = beast::buffers_to_string(in.data());
        const bool text = ws.got_text();
        {
            // Recorded before the reply goes out, so a client that has its answer finds the
            // message in received().
            std::lock_guard lock(dataMu_);
            received_.push_back({msg, text});
        }
        if (msg.rfind("close:", 0) == 0) {
            // For "close:4001", substr(6) leaves "4001", which becomes the status.
            ws.close(static_cast<std::uint16_t>(std::stoi(msg.substr(6))), ec);
            continue;  // the next read completes the closing handshake
        }
        if (msg.rfind("binary:", 0) == 0) {
            // The frame type stays set on the stream, so each branch that writes sets it anew.
            ws.binary(true);
            ws.write(asio::buffer(msg.substr(7)));
        } else if (msg.rfind("big:", 0) == 0) {
            ws.text(true);
            ws.write(asio::buffer(std::string(std::stoul(msg.substr(4)), 'x')));
        } else if (msg == "drop") {
            ::shutdown(fd, SHUT_RDWR);
            return;
        } else if (msg != "quiet" && options_.echo) {
            ws.text(text);
            ws.write(asio::buffer(msg));
        }
    }
}

HttpPeer::HttpPeer(std::map<std::string, Answer> routes, PeerOptions options)
    : Peer(std::move(options)), routes_(std::move(routes)) {
    start();
}
HttpPeer::~HttpPeer() { stop(); }

void HttpPeer::serve(int fd) {
    asio::io_context io;
    tcp::socket sock(io, tcp::v4(), fd);
    if (tls(options_)) {
        auto ctx = serverContext(options_);
        beast::ssl_stream<tcp::socket> stream(std::move(sock), *ctx);
        stream.handshake(ssl::stream_base::server);
        answer(stream);
    } else {
        answer(sock);
    }
}

template <class Stream>
void HttpPeer::answer(Stream& stream) {
    beast::flat_buffer buf;
    http::request<http::string_body> req;
    http::read(stream, buf, req);
    // Counted before the lookup, so requests answered with 404 are included.
    ++requests_;
    Answer a{404, "not here"};
    // The whole target must match, query included: "/a?x=1" does not find a route "/a".
    if (auto it = routes_.find(std::string(req.target())); it != routes_.end()) a = it->second;
    http::response<http::string_body> res{static_cast<http::status>(a.status), req.version()};
    res.body() = a.body;
    res.keep_alive(false);
    res.prepare_payload();
    http::write(stream, res);
}

}  // namespace testnet
