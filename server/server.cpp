#include "server.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>

#include "entry_module.h"
#include "switches.h"
#include "wire.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace krs {
namespace {

using Clock = std::chrono::steady_clock;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

constexpr std::size_t kHttpBodyLimit = 64 * 1024;
constexpr auto kHandshakeGrace = std::chrono::seconds(30);

// Routes the dictionary numbers, in this order from 1; pushes included.
const std::vector<std::string>& dictionaryRoutes() {
    static const std::vector<std::string> routes = {"connector.entryHandler.entry",
                                                    "connector.entryHandler.isConnectedUser",
                                                    "connector.entryHandler.auth",
                                                    "connector.entryHandler.isUsernameExists",
                                                    "connector.entryHandler.purchaseChar",
                                                    "connector.entryHandler.boost",
                                                    "connector.entryHandler.updateSkillPoints",
                                                    "connector.entryHandler.replaceData",
                                                    "connector.roomHandler.joinRoom",
                                                    "connector.roomHandler.leaveRoom",
                                                    "connector.gameHandler.getPing",
                                                    "connector.gameHandler.moveRight",
                                                    "connector.gameHandler.moveLeft",
                                                    "connector.gameHandler.stop",
                                                    "connector.gameHandler.jump",
                                                    "connector.gameHandler.shoot",
                                                    "connector.gameHandler.inGameReconnect",
                                                    "onChat",
                                                    "onActorJoin",
                                                    "onActorsJoin",
                                                    "onActorLeave"};
    return routes;
}

Response textResponse(const Request& req, http::status status, std::string body,
                      const char* type = "application/json") {
    Response res{status, req.version()};
    res.set(http::field::server, "krandors-server");
    res.set(http::field::content_type, type);
    res.keep_alive(req.keep_alive());
    res.body() = std::move(body);
    res.prepare_payload();
    return res;
}

std::string targetPath(const Request& req) {
    std::string path(req.target());
    if (auto q = path.find('?'); q != std::string::npos) path.resize(q);
    return path;
}

}  // namespace

class WsSession;

struct Server::Impl {
    Impl(asio::io_context& io, Options o, PlayerStore& s)
        : io(io), opts(std::move(o)), store(s), entry(store, opts.prices) {
        modules.push_back(&entry);
        std::uint16_t code = 1;
        for (const auto& r : dictionaryRoutes()) {
            dict[r] = code;
            abbrs[code] = r;
            ++code;
        }
    }

    void info(const std::string& line) const {
        if (opts.verbose) std::cerr << "krandors-server: " << line << "\n";
    }
    void warn(const std::string& line) const { std::cerr << "krandors-server: " << line << "\n"; }

    bool useDict() const { return sw.useDict.value_or(opts.useDict); }
    void setSwitches(const json& patch, std::string& error, bool& ok);
    json status() const;
    bool act(const json& action, std::string& error);
    bool editPlayer(const json& req, std::string& error);
    Response control(const Request& req);
    Response files(const Request& req);
    void acceptLoop(tcp::acceptor& acceptor, const std::string& kind);

    asio::io_context& io;
    Options opts;
    PlayerStore& store;
    Switches sw;
    EntryModule entry;
    std::vector<RouteModule*> modules;
    std::map<std::string, std::uint16_t> dict;
    std::map<std::uint16_t, std::string> abbrs;
    json protos;  // null unless --protos names a file
    std::optional<asio::ssl::context> tls;
    std::vector<std::pair<std::string, std::unique_ptr<tcp::acceptor>>> acceptors;
    std::map<int, std::weak_ptr<WsSession>> sessions;
    std::map<std::string, int> received;
    int nextId = 1;
    int wsPort = 0;
    bool stopping = false;
    Clock::time_point pauseUntil{};
};

// One WebSocket client of the connector or the gate listener.
class WsSession : public Peer, public std::enable_shared_from_this<WsSession> {
public:
    WsSession(tcp::socket socket, Server::Impl& srv, int id)
        : ws_(std::move(socket)), srv_(srv), id_(id), timer_(srv.io), pauseTimer_(srv.io) {}

    void start() {
        beast::get_lowest_layer(ws_).expires_after(kHandshakeGrace);
        parser_.emplace();
        parser_->body_limit(kHttpBodyLimit);
        http::async_read(
            ws_.next_layer(), buf_, *parser_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onUpgradeRequest(ec); });
    }

    void push(const std::string& route, const json& body) override {
        if (!open_) return;
        if (Clock::now() < srv_.pauseUntil) {
            paused_.emplace_back(route, body);
            if (paused_.size() == 1) {
                pauseTimer_.expires_at(srv_.pauseUntil);
                pauseTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
                    if (ec) return;
                    auto waiting = std::move(self->paused_);
                    self->paused_.clear();
                    for (auto& [r, b] : waiting) self->push(r, b);
                });
            }
            return;
        }
        std::optional<std::uint16_t> code;
        if (useDict_)
            if (auto it = srv_.dict.find(route); it != srv_.dict.end()) code = it->second;
        const std::string text = body.dump(-1, ' ', false, json::error_handler_t::replace);
        auto msg = wire::writePush(route, code, text);
        if (!msg) {
            srv_.warn(tag() + " push route too long: " + route);
            return;
        }
        sendPackage(wire::kData, *msg);
    }

    void kick() {
        if (!open_) return;
        srv_.info(tag() + " sending KICK");
        const std::string reason = R"({"reason":"kick"})";
        sendPackage(wire::kKick, wire::asBytes(reason));
        closeAfterWrites_ = true;
        maybeClose();
    }

    void close(bool abrupt) {
        if (abrupt || !open_) {
            open_ = false;
            timer_.cancel();
            pauseTimer_.cancel();
            beast::error_code ec;
            beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
            beast::get_lowest_layer(ws_).close();
            return;
        }
        closeAfterWrites_ = true;
        maybeClose();
    }

    int id() const { return id_; }

private:
    std::string tag() const { return "conn " + std::to_string(id_) + (uid.empty() ? "" : " (" + uid + ")"); }

    void refuse(http::status status, const std::string& why) {
        srv_.info(tag() + " upgrade refused: " + why);
        refusal_ = textResponse(parser_->get(), status, R"({"error":")" + why + "\"}");
        refusal_.keep_alive(false);
        http::async_write(ws_.next_layer(), refusal_, [self = shared_from_this()](beast::error_code, std::size_t) {
            beast::error_code ec;
            beast::get_lowest_layer(self->ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
            beast::get_lowest_layer(self->ws_).close();
        });
    }

    void onUpgradeRequest(beast::error_code ec) {
        if (ec) return;
        const Request& req = parser_->get();
        if (!websocket::is_upgrade(req)) return refuse(http::status::bad_request, "not a WebSocket upgrade");
        if (srv_.sw.refuseUpgrade) return refuse(http::status::forbidden, "upgrade refused by switch");
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout t{};
        t.handshake_timeout = kHandshakeGrace;
        t.idle_timeout = websocket::stream_base::none();
        t.keep_alive_pings = false;
        ws_.set_option(t);
        ws_.read_message_max(srv_.opts.maxMessage);
        ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec2) { self->onAccept(ec2); });
    }

    void onAccept(beast::error_code ec) {
        if (ec) {
            srv_.info(tag() + " upgrade failed: " + ec.message());
            return;
        }
        open_ = true;
        ws_.binary(true);
        srv_.info(tag() + " open");
        // A client that never completes the handshake is let go after the grace time.
        timer_.expires_after(std::max<Clock::duration>(kHandshakeGrace, timeout()));
        timer_.async_wait([self = shared_from_this()](beast::error_code e) {
            if (!e && !self->acked_) {
                self->srv_.info(self->tag() + " closing: no handshake");
                self->close(false);
            }
        });
        doRead();
    }

    void doRead() {
        ws_.async_read(in_, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec) {
        if (ec) {
            if (open_) srv_.info(tag() + " closed: " + ec.message());
            open_ = false;
            timer_.cancel();
            pauseTimer_.cancel();
            return;
        }
        const auto data = in_.cdata();
        const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(data.data()), data.size());
        const bool text = ws_.got_text();
        if (!bytes.empty()) {
            auto frame = wire::readClientPackages(bytes);
            if (frame.droppedBytes > 0)
                srv_.warn(tag() + " dropped " + std::to_string(frame.droppedBytes) +
                          " bytes of an incomplete package in a " + (text ? "text" : "binary") + " frame");
            for (const auto& pkg : frame.packages) {
                if (!open_) break;
                handlePackage(pkg);
            }
        }
        in_.consume(in_.size());
        if (open_) doRead();
    }

    Clock::duration timeout() const {
        const int secs = srv_.opts.timeout > 0 ? srv_.opts.timeout : 3 * srv_.opts.heartbeat;
        return std::chrono::seconds(secs);
    }

    void handlePackage(const wire::Package& pkg) {
        switch (pkg.type) {
            case wire::kHandshake: return handleHandshake(pkg.body);
            case wire::kHandshakeAck:
                srv_.info(tag() + " recv HANDSHAKE_ACK");
                if (!acked_ && handshaken_) {
                    acked_ = true;
                    lastHeartbeat_ = Clock::now();
                    timer_.cancel();
                    if (srv_.opts.heartbeat > 0) heartbeatTick();
                }
                return;
            case wire::kHeartbeat:
                srv_.info(tag() + " recv HEARTBEAT");
                lastHeartbeat_ = Clock::now();
                return;
            case wire::kData: return handleData(pkg.body);
            default: srv_.warn(tag() + " recv package of unknown type " + std::to_string(pkg.type) + ", ignored");
        }
    }

    void handleHandshake(const wire::Bytes& body) {
        auto text = wire::undoStrencode(body);
        json req = text ? parseCapped(*text) : json(json::value_t::discarded);
        if (req.is_discarded() || !req.is_object()) {
            srv_.warn(tag() + " recv HANDSHAKE that is not a JSON object");
            sendJson(wire::kHandshake, {{"code", 500}});
            return;
        }
        srv_.info(tag() + " recv HANDSHAKE " + summarize(req));
        const int code = srv_.sw.handshakeCode;
        if (code != 200) {
            sendJson(wire::kHandshake, {{"code", code}});
            return;
        }
        json sys = json::object();
        if (srv_.opts.heartbeat > 0) sys["heartbeat"] = srv_.opts.heartbeat;
        if (srv_.opts.timeout > 0) sys["timeout"] = srv_.opts.timeout;
        useDict_ = srv_.useDict();
        if (useDict_) {
            sys["useDict"] = true;
            sys["dict"] = srv_.dict;
            sys["dictVersion"] = srv_.opts.dictVersion;
        }
        if (!srv_.protos.is_null()) {
            sys["useProto"] = true;
            sys["protos"] = srv_.protos;
        }
        handshaken_ = true;
        sendJson(wire::kHandshake, {{"code", 200}, {"sys", sys}, {"user", json::object()}});
    }

    void handleData(const wire::Bytes& body) {
        auto msg = wire::readClientMessage(body);
        if (!msg) {
            srv_.warn(tag() + " recv DATA that is not a message, dropped");
            return;
        }
        std::string route = msg->route;
        if (msg->compressed) {
            auto it = srv_.abbrs.find(msg->routeCode);
            if (!useDict_ || it == srv_.abbrs.end()) {
                srv_.warn(tag() + " recv unknown route code " + std::to_string(msg->routeCode) + ", dropped");
                if (msg->type == wire::kRequest) respond(msg->id, "", {{"code", 404}, {"error", "unknown route"}});
                return;
            }
            route = it->second;
        }
        const char* kind = msg->type == wire::kRequest ? "REQUEST" : msg->type == wire::kNotify ? "NOTIFY" : "MESSAGE";
        if (msg->type != wire::kRequest && msg->type != wire::kNotify) {
            srv_.warn(tag() + " recv " + kind + " of a type clients do not send, dropped");
            return;
        }
        auto text = wire::undoStrencode(msg->body);
        json reqBody = text ? parseCapped(*text) : json(json::value_t::discarded);
        const std::string idText = msg->type == wire::kRequest ? " id=" + std::to_string(msg->id) : "";
        if (reqBody.is_discarded()) {
            srv_.warn(tag() + " recv " + kind + idText + " " + route + " with a body that is not JSON");
            if (msg->type == wire::kRequest) respond(msg->id, route, {{"code", 500}, {"error", "malformed body"}});
            return;
        }
        srv_.info(tag() + " recv " + kind + idText + " " + route + " " + summarize(reqBody));
        ++srv_.received[route];

        json reply;
        bool handled = false;
        if (route == "gate.gateHandler.queryEntry") {
            reply = {{"code", 200},
                     {"host", srv_.opts.gateHost.empty() ? srv_.opts.host : srv_.opts.gateHost},
                     {"port", srv_.wsPort}};
            handled = true;
        }
        for (auto* m : srv_.modules) {
            if (handled) break;
            handled = m->handle(route, reqBody, *this, reply);
        }
        if (!handled) {
            srv_.warn(tag() + " no handler for " + route);
            reply = {{"code", 404}, {"error", "unknown route"}};
        }
        if (msg->type == wire::kRequest) respond(msg->id, route, reply);
    }

    void respond(std::uint32_t id, const std::string& route, const json& reply) {
        if (srv_.sw.matches(srv_.sw.drop, route)) {
            srv_.info(tag() + " response " + std::to_string(id) + " dropped by switch");
            return;
        }
        const int copies = srv_.sw.matches(srv_.sw.duplicate, route) ? 2 : 1;
        auto msg = std::make_shared<wire::Bytes>(
            wire::writeResponse(id, reply.dump(-1, ' ', false, json::error_handler_t::replace)));
        const int delay = srv_.sw.delayFor(route);
        auto send = [self = shared_from_this(), msg, copies] {
            for (int i = 0; i < copies; ++i) self->sendPackage(wire::kData, *msg);
        };
        if (delay <= 0) return send();
        auto t = std::make_shared<asio::steady_timer>(srv_.io, std::chrono::milliseconds(delay));
        t->async_wait([t, send](beast::error_code ec) {
            if (!ec) send();
        });
    }

    void heartbeatTick() {
        if (!open_) return;
        const auto now = Clock::now();
        if (srv_.sw.stopHeartbeats) {
            lastHeartbeat_ = now;  // the client is left to notice the silence
        } else if (now - lastHeartbeat_ > timeout()) {
            srv_.info(tag() + " closing: no heartbeat within the time-out");
            close(true);
            return;
        } else {
            sendPackage(wire::kHeartbeat, {});
        }
        timer_.expires_after(std::chrono::seconds(srv_.opts.heartbeat));
        timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec) self->heartbeatTick();
        });
    }

    void sendJson(std::uint8_t type, const json& body) {
        const std::string text = body.dump(-1, ' ', false, json::error_handler_t::replace);
        sendPackage(type, wire::asBytes(text));
    }

    void sendPackage(std::uint8_t type, std::span<const std::uint8_t> body) {
        if (!open_ || closing_) return;
        auto pkg = wire::writeServerPackage(type, body);
        if (!pkg) {
            srv_.warn(tag() + " package too long, not sent");
            return;
        }
        out_.push_back(std::make_shared<wire::Bytes>(std::move(*pkg)));
        if (!writing_) doWrite();
    }

    void doWrite() {
        writing_ = true;
        ws_.async_write(asio::buffer(*out_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->writing_ = false;
            self->out_.pop_front();
            if (ec) {
                self->out_.clear();
                return;
            }
            if (!self->out_.empty()) return self->doWrite();
            self->maybeClose();
        });
    }

    void maybeClose() {
        if (!closeAfterWrites_ || writing_ || closing_ || !open_) return;
        closing_ = true;
        timer_.cancel();
        ws_.async_close(websocket::close_code::normal,
                        [self = shared_from_this()](beast::error_code) { self->open_ = false; });
    }

    websocket::stream<beast::tcp_stream> ws_;
    Server::Impl& srv_;
    int id_;
    beast::flat_buffer buf_;
    beast::flat_buffer in_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Response refusal_;
    std::deque<std::shared_ptr<wire::Bytes>> out_;
    std::vector<std::pair<std::string, json>> paused_;
    asio::steady_timer timer_;
    asio::steady_timer pauseTimer_;
    Clock::time_point lastHeartbeat_{};
    bool open_ = false, writing_ = false, closing_ = false, closeAfterWrites_ = false;
    bool handshaken_ = false, acked_ = false, useDict_ = false;
};

// One HTTP connection of the control endpoint or the file store, plain or TLS.
template <class Stream>
class HttpSession : public std::enable_shared_from_this<HttpSession<Stream>> {
public:
    using Handler = std::function<Response(const Request&)>;

    HttpSession(Stream stream, Handler handler) : stream_(std::move(stream)), handler_(std::move(handler)) {}

    void run() {
        beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(30));
        if constexpr (std::is_same_v<Stream, beast::ssl_stream<beast::tcp_stream>>) {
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
        parser_.emplace();
        parser_->body_limit(kHttpBodyLimit);
        beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(30));
        http::async_read(stream_, buf_, *parser_,
                         [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec) {
        if (ec) return finish();
        res_ = handler_(parser_->get());
        http::async_write(stream_, res_, [self = this->shared_from_this()](beast::error_code e, std::size_t) {
            if (e || !self->res_.keep_alive()) return self->finish();
            self->doRead();
        });
    }

    void finish() {
        if constexpr (std::is_same_v<Stream, beast::ssl_stream<beast::tcp_stream>>) {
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
    Handler handler_;
    beast::flat_buffer buf_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Response res_;
};

void Server::Impl::setSwitches(const json& patch, std::string& error, bool& ok) {
    ok = sw.apply(patch, error);
    if (ok && patch.contains("pausePushes")) pauseUntil = Clock::now() + std::chrono::milliseconds(sw.pausePushesMs);
    if (ok) info("switches now " + sw.toJson().dump());
}

json Server::Impl::status() const {
    json conns = json::array();
    for (const auto& [id, weak] : sessions)
        if (auto s = weak.lock()) conns.push_back({{"id", id}, {"uid", s->uid}});
    return {{"connections", conns}, {"received", received}, {"switches", sw.toJson()}};
}

bool Server::Impl::act(const json& action, std::string& error) {
    const std::string what = stringField(action, "do");
    const std::string onlyUid = stringField(action, "uid");
    if (what != "close" && what != "kick" && what != "push") {
        error = "unknown action";
        return false;
    }
    if (what == "push" && (stringField(action, "route").empty() || !action.contains("body"))) {
        error = "push needs route and body";
        return false;
    }
    std::vector<std::shared_ptr<WsSession>> targets;
    for (const auto& [id, weak] : sessions)
        if (auto s = weak.lock(); s && (onlyUid.empty() || s->uid == onlyUid)) targets.push_back(s);
    for (auto& s : targets) {
        if (what == "close") s->close(action.value("abrupt", false));
        else if (what == "kick") s->kick();
        else s->push(stringField(action, "route"), action["body"]);
    }
    info("action " + what + " on " + std::to_string(targets.size()) + " connection(s)");
    return true;
}

bool Server::Impl::editPlayer(const json& req, std::string& error) {
    auto p = store.find(stringField(req, "uid"));
    const json set = req.value("set", json::object());
    if (!p || !set.is_object()) {
        error = "unknown uid or no set";
        return false;
    }
    for (auto it = set.begin(); it != set.end(); ++it) {
        const std::string& k = it.key();
        if (k == "chars" && it->is_string()) p->chars = it->get<std::string>();
        else if (k == "username" && it->is_string()) p->username = it->get<std::string>();
        else if (!it->is_number_integer()) {
            error = "bad field " + k;
            return false;
        } else if (k == "exp") p->exp = it->get<long long>();
        else if (k == "gems") p->gems = it->get<long long>();
        else if (k == "kills") p->kills = it->get<long long>();
        else if (k == "medals") p->medals = it->get<long long>();
        else if (k == "points") p->points = it->get<int>();
        else if (k == "boostGems") p->boostGems = it->get<long long>();
        else if (k == "boostXp") p->boostXp = it->get<long long>();
        else if (k == "boostGames") p->boostGames = it->get<long long>();
        else {
            error = "unknown field " + k;
            return false;
        }
    }
    if (!store.update(*p)) {
        error = "cannot store";
        return false;
    }
    return true;
}

Response Server::Impl::control(const Request& req) {
    const std::string path = targetPath(req);
    const bool post = req.method() == http::verb::post;
    auto bad = [&](const std::string& why) {
        return textResponse(req, http::status::bad_request, json{{"error", why}}.dump());
    };
    if (req.method() == http::verb::get && path == "/switches")
        return textResponse(req, http::status::ok, sw.toJson().dump());
    if (req.method() == http::verb::get && path == "/status")
        return textResponse(req, http::status::ok, status().dump());
    if (!post) return textResponse(req, http::status::not_found, R"({"error":"not found"})");
    const json body = parseCapped(req.body());
    if (body.is_discarded()) return bad("body is not JSON");
    std::string error;
    if (path == "/switches") {
        bool ok = false;
        setSwitches(body, error, ok);
        return ok ? textResponse(req, http::status::ok, sw.toJson().dump()) : bad(error);
    }
    if (path == "/action") return act(body, error) ? textResponse(req, http::status::ok, "{}") : bad(error);
    if (path == "/player") return editPlayer(body, error) ? textResponse(req, http::status::ok, "{}") : bad(error);
    return textResponse(req, http::status::not_found, R"({"error":"not found"})");
}

Response Server::Impl::files(const Request& req) {
    static const std::string prefix = "/rududarodirud/aa/";
    const std::string path = targetPath(req);
    if (req.method() != http::verb::get && req.method() != http::verb::head)
        return textResponse(req, http::status::method_not_allowed, "", "text/plain");
    std::string name = path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : std::string();
    std::string content;
    if (name == "first.txt") content = opts.firstTxt;
    else if (name == "ios.txt") content = opts.iosTxt;
    else if (name == "donotdelete.txt") content = opts.probeTxt;
    else return textResponse(req, http::status::not_found, "not found", "text/plain");
    if (auto it = sw.files.find(name); it != sw.files.end()) content = it->second;
    auto status = http::status::ok;
    if (auto it = sw.fileStatus.find(name); it != sw.fileStatus.end())
        status = http::int_to_status(unsigned(it->second));
    info("file store " + std::string(req.method_string()) + " " + path + " -> " + std::to_string(unsigned(status)));
    Response res = textResponse(req, status, req.method() == http::verb::head ? std::string() : content, "text/plain");
    if (req.method() == http::verb::head) res.content_length(content.size());
    return res;
}

void Server::Impl::acceptLoop(tcp::acceptor& acceptor, const std::string& kind) {
    acceptor.async_accept([this, &acceptor, kind](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            if (!stopping) warn(kind + " accept failed: " + ec.message());
            if (stopping || ec == asio::error::operation_aborted) return;
            return acceptLoop(acceptor, kind);
        }
        if (kind == "probe" || ((kind == "ws" || kind == "gate") && sw.refuseConnections)) {
            if (kind != "probe") info(kind + " connection refused by switch");
            beast::error_code ignore;
            socket.shutdown(tcp::socket::shutdown_both, ignore);
            socket.close(ignore);
        } else if (kind == "ws" || kind == "gate") {
            const int id = nextId++;
            auto s = std::make_shared<WsSession>(std::move(socket), *this, id);
            for (auto it = sessions.begin(); it != sessions.end();)
                it = it->second.expired() ? sessions.erase(it) : std::next(it);
            sessions[id] = s;
            s->start();
        } else if (kind == "control") {
            std::make_shared<HttpSession<beast::tcp_stream>>(beast::tcp_stream(std::move(socket)),
                                                             [this](const Request& r) { return control(r); })
                ->run();
        } else if (kind == "http") {
            std::make_shared<HttpSession<beast::tcp_stream>>(beast::tcp_stream(std::move(socket)),
                                                             [this](const Request& r) { return files(r); })
                ->run();
        } else if (kind == "https") {
            std::make_shared<HttpSession<beast::ssl_stream<beast::tcp_stream>>>(
                beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)), *tls),
                [this](const Request& r) { return files(r); })
                ->run();
        }
        acceptLoop(acceptor, kind);
    });
}

Server::Server(asio::io_context& io, Options opts, PlayerStore& store)
    : impl_(std::make_unique<Impl>(io, std::move(opts), store)) {}

Server::~Server() = default;

bool Server::start(std::string& error) {
    Impl& s = *impl_;
    if (!s.opts.protosFile.empty()) {
        std::ifstream in(s.opts.protosFile);
        std::stringstream text;
        text << in.rdbuf();
        s.protos = parseCapped(text.str());
        if (!in || s.protos.is_discarded() || !s.protos.is_object()) {
            error = "cannot read schemas from " + s.opts.protosFile;
            return false;
        }
    }
    if (!s.opts.scenarioFile.empty()) {
        std::ifstream in(s.opts.scenarioFile);
        std::stringstream text;
        text << in.rdbuf();
        const json scenario = parseCapped(text.str());
        bool ok = false;
        if (in && !scenario.is_discarded()) s.setSwitches(scenario, error, ok);
        if (!ok) {
            error = "cannot apply the scenario " + s.opts.scenarioFile + (error.empty() ? "" : ": " + error);
            return false;
        }
    }
    if (!s.opts.switches.empty()) {
        bool ok = false;
        s.setSwitches(s.opts.switches, error, ok);
        if (!ok) return false;
    }
    if (s.opts.httpsPort >= 0) {
        s.tls.emplace(asio::ssl::context::tls_server);
        s.tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                           asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                           asio::ssl::context::no_tlsv1_1);
        beast::error_code ec;
        s.tls->use_certificate_chain_file(s.opts.tlsCert, ec);
        if (!ec) s.tls->use_private_key_file(s.opts.tlsKey, asio::ssl::context::pem, ec);
        if (ec) {
            error = "cannot load the TLS certificate or key: " + ec.message();
            return false;
        }
    }
    beast::error_code ec;
    const auto address = asio::ip::make_address(s.opts.host, ec);
    if (ec) {
        error = "bad --host " + s.opts.host;
        return false;
    }
    const std::pair<const char*, int> wanted[] = {
        {"ws", s.opts.port},       {"gate", s.opts.gatePort},   {"control", s.opts.controlPort},
        {"http", s.opts.httpPort}, {"https", s.opts.httpsPort}, {"probe", s.opts.probePort}};
    for (const auto& [kind, port] : wanted) {
        if (port < 0) continue;
        auto acc = std::make_unique<tcp::acceptor>(s.io);
        // The control endpoint flips switches without any check, so it stays on loopback whatever --host says.
        const bool loopbackOnly = std::string(kind) == "control";
        const tcp::endpoint ep(loopbackOnly ? asio::ip::address(asio::ip::address_v4::loopback()) : address,
                               static_cast<unsigned short>(port));
        acc->open(ep.protocol(), ec);
        if (!ec) acc->set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec) acc->bind(ep, ec);
        if (!ec) acc->listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            error = std::string("cannot listen for ") + kind + " on " + s.opts.host + ":" + std::to_string(port) +
                    ": " + ec.message();
            return false;
        }
        if (std::string(kind) == "ws") s.wsPort = acc->local_endpoint().port();
        s.acceptors.emplace_back(kind, std::move(acc));
    }
    for (auto& [kind, acc] : s.acceptors) s.acceptLoop(*acc, kind);
    s.info("listening " + ports().dump() + ", data in " + s.opts.dataDir);
    if (!s.opts.portsFile.empty()) {
        const std::string tmp = s.opts.portsFile + ".tmp";
        {
            std::ofstream out(tmp, std::ios::trunc);
            out << ports().dump() << "\n";
            if (!out) {
                error = "cannot write " + tmp;
                return false;
            }
        }
        std::error_code fe;
        std::filesystem::rename(tmp, s.opts.portsFile, fe);
        if (fe) {
            error = "cannot write " + s.opts.portsFile + ": " + fe.message();
            return false;
        }
    }
    return true;
}

void Server::stop() {
    Impl& s = *impl_;
    if (s.stopping) return;
    s.stopping = true;
    for (auto& [kind, acc] : s.acceptors) {
        beast::error_code ec;
        acc->close(ec);
    }
    for (auto& [id, weak] : s.sessions)
        if (auto sess = weak.lock()) sess->close(true);
    s.sessions.clear();
    // Open HTTP keep-alive connections would hold run() up; nothing else is left to finish.
    s.io.stop();
}

json Server::ports() const {
    json out = json::object();
    for (const auto& [kind, acc] : impl_->acceptors) {
        beast::error_code ec;
        auto ep = acc->local_endpoint(ec);
        if (!ec) out[kind] = ep.port();
    }
    return out;
}

}  // namespace krs
