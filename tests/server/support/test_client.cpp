/*
 * Builds client packages byte by byte, decodes what the server sends, and talks to a local server
 * over WebSocket, HTTP and HTTPS. A request is nested: the JSON is encoded, placed behind its id
 * and route, and wrapped by clientPackage; serverPackages and serverMessage undo the server's
 * nesting in the opposite order. WsClient has no thread of its own, so reads complete only while
 * one of its calls runs the io_context. Received frames wait in one queue and the packages split
 * from them in another. The HTTP helpers block and open a new connection for each call.
 */
#include "support/test_client.h"

#include <unistd.h>

#include <utility>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <filesystem>
#include <thread>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace server_test {
namespace {

// Writes the id in groups of seven bits, highest first, with the top bit set on all but the last:
// 300 becomes 0x82 0x2C. The do loop makes id 0 still take one byte.
void appendId(Bytes& out, std::uint32_t id) {
    Bytes groups;
    do {
        groups.insert(groups.begin(), std::uint8_t(id & 0x7F));
        id >>= 7;
    } while (id);
    for (std::size_t i = 0; i + 1 < groups.size(); ++i) groups[i] |= 0x80;
    out.insert(out.end(), groups.begin(), groups.end());
}

// The single length byte counts encoded bytes, not characters, so a route must encode to at most
// 255 bytes.
void appendRoute(Bytes& out, const std::string& route) {
    const Bytes r = strencode(route);
    out.push_back(std::uint8_t(r.size()));
    out.insert(out.end(), r.begin(), r.end());
}

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

}  // namespace

// Treats each byte as a character code of its own, so bytes above 0x7F become two: 0xC3 0xA9 turns
// into 0xC3 0x83 0xC2 0xA9. The loop variable must be unsigned, or such bytes would be negative
// where char is signed and pass the first test.
Bytes strencode(const std::string& text) {
    Bytes out;
    for (unsigned char b : text) {
        if (b <= 0x7F) {
            out.push_back(b);
        } else {
            out.push_back(std::uint8_t(0xC0 | (b >> 6)));
            out.push_back(std::uint8_t(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

// The length goes out in three groups of seven bits, so a body of 300 bytes gives 0, 2, 44. The
// server's packages use full bytes instead, so serverPackages cannot read what this writes once a
// body passes 127 bytes.
Bytes clientPackage(std::uint8_t type, const Bytes& body) {
    const std::size_t n = body.size();
    Bytes out{std::uint8_t(type & 0x7F), std::uint8_t((n >> 14) & 0x7F), std::uint8_t((n >> 7) & 0x7F),
              std::uint8_t(n & 0x7F)};
    append(out, body);
    return out;
}

Bytes clientRequest(std::uint32_t id, const std::string& route, const json& body) {
    // The flag byte holds the message type from bit 1 up and the route form in bit 0. Zero is a
    // request whose route is sent as text.
    Bytes msg{0x00};
    appendId(msg, id);
    appendRoute(msg, route);
    append(msg, strencode(body.dump()));
    return clientPackage(4, msg);
}

Bytes clientRequestCode(std::uint32_t id, std::uint16_t routeCode, const json& body) {
    // Bit 0 is set, so the route is a two-byte code, high byte first, with no length before it.
    Bytes msg{0x01};
    appendId(msg, id);
    msg.push_back(std::uint8_t(routeCode >> 8));
    msg.push_back(std::uint8_t(routeCode & 0xFF));
    append(msg, strencode(body.dump()));
    return clientPackage(4, msg);
}

Bytes clientNotify(const std::string& route, const json& body) {
    // Type 1, a notify. It carries no id, so no answer can be matched to it.
    Bytes msg{0x02};
    appendRoute(msg, route);
    append(msg, strencode(body.dump()));
    return clientPackage(4, msg);
}

// The JSON is the package body itself, with no flag byte, id or route in front of it as a request
// has.
Bytes clientHandshake() {
    const json hs = {{"sys",
                      {{"type", "js-websocket"},
                       {"version", "0.0.1"},
                       {"protoVersion", "2zWPnSlRsRxjqgcU215Uxg=="},
                       {"rsa", json::object()}}},
                     {"user", json::object()}};
    return clientPackage(1, strencode(hs.dump()));
}

std::vector<ServerPackage> serverPackages(const Bytes& frame) {
    std::vector<ServerPackage> out;
    std::size_t p = 0;
    // p never passes the end, so the subtraction cannot wrap. The body length is also checked
    // against what is left, and a cut-off package at the end is dropped without an error.
    while (frame.size() - p >= 4) {
        // The three length bytes count in full: 0, 1, 44 is 256 + 44 = 300.
        const std::size_t n = (std::size_t(frame[p + 1]) << 16) | (std::size_t(frame[p + 2]) << 8) | frame[p + 3];
        if (frame.size() - p - 4 < n) break;
        out.push_back({frame[p], Bytes(frame.begin() + long(p + 4), frame.begin() + long(p + 4 + n))});
        p += 4 + n;
    }
    return out;
}

// Reads answers (type 2, with an id) and pushes (type 3, with a route); other types and cut-off
// headers give nothing. For example, a first byte of 4 is an answer, and 7 is a push with a route
// code.
std::optional<ServerMessage> serverMessage(const Bytes& b) {
    if (b.empty()) return std::nullopt;
    ServerMessage m;
    m.type = (b[0] >> 1) & 7;
    const bool compressed = b[0] & 1;
    std::size_t p = 1;
    if (m.type == 2) {
        std::uint32_t id = 0;
        for (;;) {
            if (p >= b.size()) return std::nullopt;
            // The reverse of appendId: 0x82 0x2C gives 2 x 128 + 44 = 300. The check above runs
            // before every byte, so an id without a last group ends the read.
            id = (id << 7) | (b[p] & 0x7F);
            if (!(b[p++] & 0x80)) break;
        }
        m.id = id;
    } else if (m.type == 3) {
        if (compressed) {
            if (b.size() < p + 2) return std::nullopt;
            m.routeCode = (b[p] << 8) | b[p + 1];
            p += 2;
        } else {
            // The first half must come first, as the second reads the length byte.
            if (p >= b.size() || b.size() < p + 1 + b[p]) return std::nullopt;
            m.route.assign(b.begin() + long(p + 1), b.begin() + long(p + 1 + b[p]));
            p += 1 + b[p];
        }
    } else {
        return std::nullopt;
    }
    // Does not throw on bad JSON: the message is still returned, with a discarded body, so a test
    // can tell it from no message.
    m.body = json::parse(b.begin() + long(p), b.end(), nullptr, false);
    return m;
}

// The process id keeps test programs running side by side apart. Anything left under the same name
// is deleted first, so a second call with one name in one process wipes the first directory.
std::string freshDir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / ("krs-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

// io stands before ws because the stream is built on it and must be destroyed before it.
struct WsClient::Impl {
    asio::io_context io;
    websocket::stream<beast::tcp_stream> ws{io};
    beast::flat_buffer buf;
    std::deque<Bytes> frames;
    bool closed = false;

    void startRead() {
        // Keeps one read outstanding, as the handler starts the next. Any error, an ordinary close
        // included, ends the chain and sets closed. The buffer must be emptied before the next
        // read, which would otherwise append to the old frame.
        ws.async_read(buf, [this](beast::error_code ec, std::size_t) {
            if (ec) {
                closed = true;
                return;
            }
            auto d = buf.cdata();
            const auto* p = static_cast<const std::uint8_t*>(d.data());
            frames.emplace_back(p, p + d.size());
            buf.consume(buf.size());
            startRead();
        });
    }

    template <class Pred>
    bool runUntil(Pred done, std::chrono::milliseconds wait) {
        const auto end = std::chrono::steady_clock::now() + wait;
        // The condition is tested before the clock, so something already queued is found even with
        // a wait of zero.
        while (!done()) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= end) return false;
            // An io_context that ran out of work is stopped and runs nothing more until it is
            // restarted.
            if (io.stopped()) io.restart();
            // With no work left run_one_for returns at once; without the short sleep this loop
            // would spin until the deadline.
            if (io.run_one_for(end - now) == 0 && io.stopped() && !done()) {
                // Nothing left to run: wait out a little and look again.
                std::this_thread::sleep_for(10ms);
            }
        }
        return true;
    }
};

WsClient::WsClient() : impl_(std::make_unique<Impl>()) {}
WsClient::~WsClient() {
    beast::error_code ec;
    // Closing the socket cancels the outstanding read. Its handler uses Impl, so the poll below
    // lets it run while Impl still exists, and the restart is needed in case the io_context had
    // stopped.
    beast::get_lowest_layer(impl_->ws).socket().close(ec);
    impl_->io.restart();
    impl_->io.poll();
}

bool WsClient::connect(int port) {
    beast::error_code ec;
    beast::get_lowest_layer(impl_->ws).socket().connect({asio::ip::make_address("127.0.0.1"), std::uint16_t(port)}, ec);
    if (ec) {
        error_ = ec.message();
        return false;
    }
    bool done = false;
    websocket::response_type res;
    // The handshake is asynchronous, unlike the connect before it, so that runUntil can limit how
    // long it takes.
    impl_->ws.async_handshake(res, "127.0.0.1:" + std::to_string(port), "/", [&](beast::error_code e) {
        ec = e;
        done = true;
    });
    if (!impl_->runUntil([&] { return done; }, 10s) || ec) {
        // The HTTP status goes into the message so that a test can see with which code an upgrade
        // was refused.
        error_ = (done ? ec.message() : "timed out") + " status " + std::to_string(res.result_int());
        return false;
    }
    impl_->ws.binary(true);
    impl_->startRead();
    return true;
}

// Picks text or binary for each message, so a test can also send the kind the protocol does not
// use. A write error is not reported here; a lost connection shows up in the later reads.
void WsClient::send(const Bytes& bytes, bool text) {
    beast::error_code ec;
    impl_->ws.text(text);
    impl_->ws.write(asio::buffer(bytes), ec);
}

std::optional<Bytes> WsClient::nextFrame(std::chrono::milliseconds wait) {
    // Frames that came in before the connection closed are still handed out. An empty result means
    // either a timeout or a close with nothing left, which closed() tells apart.
    if (!impl_->runUntil([&] { return !impl_->frames.empty() || impl_->closed; }, wait) || impl_->frames.empty())
        return std::nullopt;
    Bytes f = std::move(impl_->frames.front());
    impl_->frames.pop_front();
    return f;
}

std::optional<ServerPackage> WsClient::nextPackage(std::chrono::milliseconds wait) {
    // The deadline is fixed once, so frames that contain no whole package cannot stretch the wait.
    const auto end = std::chrono::steady_clock::now() + wait;
    while (pending_.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        auto f = nextFrame(left);
        if (!f) return std::nullopt;
        // A frame may hold several packages; those not returned now stay in pending_ for later
        // calls.
        for (auto& p : serverPackages(*f)) pending_.push_back(std::move(p));
    }
    ServerPackage p = std::move(pending_.front());
    pending_.pop_front();
    return p;
}

std::optional<ServerMessage> WsClient::nextMessage(std::chrono::milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // The wait is raised to zero once time is up, so packages already queued are still looked
        // at.
        auto p = nextPackage(std::max(left, 0ms));
        if (!p) return std::nullopt;
        // Other packages on the way, such as heartbeats, are consumed and lost to later calls. A
        // type 4 body that does not decode gives nothing, just as a timeout does.
        if (p->type == 4) return serverMessage(p->body);
    }
}

json WsClient::handshake() {
    send(clientHandshake());
    for (;;) {
        auto p = nextPackage();
        if (!p) return nullptr;
        if (p->type != 1) continue;
        json reply = json::parse(p->body.begin(), p->body.end(), nullptr, false);
        // Only a reply with code 200 is acknowledged. A refusal is returned as it came, and null
        // means that no reply arrived.
        if (reply.is_object() && reply.value("code", 0) == 200) send(clientPackage(2, {}));
        return reply;
    }
}

json WsClient::request(std::uint32_t id, const std::string& route, const json& body) {
    send(clientRequest(id, route, body));
    for (;;) {
        auto m = nextMessage();
        if (!m) return nullptr;
        // Pushes and answers to other ids that arrive first are thrown away, so a test that needs
        // them should use send and nextMessage. The wait starts again for each message and does
        // not limit the whole call.
        if (m->type == 2 && m->id == id) return m->body;
    }
}

// Tells only what has been noticed so far, as the flag changes while the io_context runs. Use
// waitClosed to wait for a close.
bool WsClient::closed() const { return impl_->closed; }

bool WsClient::waitClosed(std::chrono::milliseconds wait) {
    return impl_->runUntil([&] { return impl_->closed; }, wait);
}

HttpReply httpRequest(int port, const std::string& method, const std::string& target, const std::string& body) {
    asio::io_context io;
    beast::tcp_stream s(io);
    beast::error_code ec;
    s.socket().connect({asio::ip::make_address("127.0.0.1"), std::uint16_t(port)}, ec);
    if (ec) return {};
    http::request<http::string_body> req{http::string_to_verb(method), target, 11};
    req.set(http::field::host, "127.0.0.1");
    req.set(http::field::content_type, "application/json");
    req.body() = body;
    // Sets Content-Length from the body, so it must come after the body is assigned.
    req.prepare_payload();
    http::write(s, req, ec);
    beast::flat_buffer buf;
    http::response<http::string_body> res;
    if (!ec) http::read(s, buf, res, ec);
    if (ec) return {};
    return {int(res.result_int()), res.body()};
}

// Connects to loopback but checks the certificate against caFile and hostName, so a test can use a
// real host name without name lookup. Status 0 means no HTTP reply came, and the body then holds
// the error.
HttpReply httpsGet(int port, const std::string& caFile, const std::string& hostName, const std::string& target) {
    asio::io_context io;
    asio::ssl::context ctx(asio::ssl::context::tls_client);
    beast::error_code ec;
    ctx.load_verify_file(caFile, ec);
    if (ec) return {0, "ca: " + ec.message()};
    ctx.set_verify_mode(asio::ssl::verify_peer);
    beast::ssl_stream<beast::tcp_stream> s(io, ctx);
    // Sends the host name in the TLS hello; the next call makes verification compare it with the
    // certificate. Both must be set before the handshake.
    SSL_set_tlsext_host_name(s.native_handle(), hostName.c_str());
    SSL_set1_host(s.native_handle(), hostName.c_str());
    beast::get_lowest_layer(s).socket().connect({asio::ip::make_address("127.0.0.1"), std::uint16_t(port)}, ec);
    if (!ec) s.handshake(asio::ssl::stream_base::client, ec);
    if (ec) return {0, ec.message()};
    http::request<http::string_body> req{http::verb::get, target, 11};
    req.set(http::field::host, hostName);
    http::write(s, req, ec);
    beast::flat_buffer buf;
    http::response<http::string_body> res;
    if (!ec) http::read(s, buf, res, ec);
    if (ec) return {0, ec.message()};
    return {int(res.result_int()), res.body()};
}

json postJson(int port, const std::string& target, const json& body) {
    auto r = httpRequest(port, "POST", target, body.dump());
    json out = json::parse(r.body, nullptr, false);
    // A status other than 200 is wrapped together with the reply, so a test comparing the result
    // sees the failure instead of a body that looks normal.
    if (r.status != 200) return {{"httpStatus", r.status}, {"reply", out}};
    return out;
}

}  // namespace server_test
