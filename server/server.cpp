/*
 * Runs the server's listening side on one io_context. start reads the start files, loads TLS,
 * binds the listeners whose port option is not negative and only then begins to accept; each
 * accepted socket is handed to a WebSocket, HTTP or HTTPS session by its listener's kind. The
 * listeners share one ServerContext, which holds the options, switches and open connections.
 * Accept and HTTP handlers capture a plain pointer to the Listeners, so the Server must outlive
 * the run of the io_context.
 */
#include "server/server.h"

#include <utility>  // boost 1.74 asio needs it before its headers under C++20

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "server/context.h"
#include "server/control.h"
#include "server/file_store.h"
#include "server/http_session.h"
#include "server/ws_session.h"

namespace server {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

enum class Listener { kConnector, kGate, kControl, kHttp, kHttps, kProbe };

struct ListenerName {
    Listener kind;
    const char* name;  // the key in the ports record
};

// The order here is the order in which start binds. A kind left out of this table would not be
// bound, even with a port option.
constexpr ListenerName kListeners[] = {{Listener::kConnector, "ws"},    {Listener::kGate, "gate"},
                                       {Listener::kControl, "control"}, {Listener::kHttp, "http"},
                                       {Listener::kHttps, "https"},     {Listener::kProbe, "probe"}};

const char* nameOf(Listener kind) {
    for (const auto& l : kListeners)
        if (l.kind == kind) return l.name;
    return "?";
}

// A negative port switches the listener off. Zero is bound like another port, and the system then
// picks a free one.
int portOption(const Options& o, Listener kind) {
    switch (kind) {
        case Listener::kConnector: return o.port;
        case Listener::kGate: return o.gatePort;
        case Listener::kControl: return o.controlPort;
        case Listener::kHttp: return o.httpPort;
        case Listener::kHttps: return o.httpsPort;
        case Listener::kProbe: return o.probePort;
    }
    return -1;
}

// A missing file fails in the open and returns false. An empty one returns true with empty text,
// so callers judge the content separately.
bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
    return static_cast<bool>(in);
}

}  // namespace

struct Server::Listeners {
    // The members are built in declaration order: control and files take the context, so it must
    // stay declared before them.
    Listeners(asio::io_context& io, Options options, PlayerStore& store)
        : io(io), context(io, std::move(options), store), control(context), files(context) {}

    void accept(tcp::acceptor& acceptor, Listener kind);
    void serve(tcp::socket socket, Listener kind);

    asio::io_context& io;
    ServerContext context;
    ControlEndpoint control;
    FileStore files;
    // Empty unless HTTPS is switched on. serve dereferences it unchecked, which holds because
    // start fills it before an HTTPS acceptor can exist.
    std::optional<asio::ssl::context> tls;
    // Each acceptor sits behind a pointer, so the reference that accept keeps stays valid when the
    // vector moves its elements.
    std::vector<std::pair<Listener, std::unique_ptr<tcp::acceptor>>> acceptors;
    bool stopping = false;
};

// Keeps one accept pending per acceptor: the handler deals with the result, then calls accept
// again. An error other than a cancelled accept is logged and accepting goes on, so one failed
// connection does not silence the port.
void Server::Listeners::accept(tcp::acceptor& acceptor, Listener kind) {
    acceptor.async_accept([this, &acceptor, kind](boost::system::error_code ec, tcp::socket socket) {
        if (ec) {
            if (stopping || ec == asio::error::operation_aborted) return;
            context.log().warn(std::string(nameOf(kind)) + " accept failed: " + ec.message());
        } else {
            serve(std::move(socket), kind);
        }
        accept(acceptor, kind);
    });
}

void Server::Listeners::serve(tcp::socket socket, Listener kind) {
    const bool webSocket = kind == Listener::kConnector || kind == Listener::kGate;
    // A probe connection is accepted and closed at once. The refuse switch covers just the
    // connector and the gate, so the control endpoint still answers and can turn it off again.
    if (kind == Listener::kProbe || (webSocket && context.switches().refuseConnections)) {
        if (kind != Listener::kProbe) context.log().info(std::string(nameOf(kind)) + " connection refused by switch");
        // Shutdown fails when the client has already gone; that changes nothing here, so the error
        // is dropped.
        boost::system::error_code ignore;
        socket.shutdown(tcp::socket::shutdown_both, ignore);
        socket.close(ignore);
        return;
    }
    switch (kind) {
        case Listener::kConnector:
        case Listener::kGate: return serveWebSocket(std::move(socket), context);
        case Listener::kControl:
            return serveHttp(std::move(socket), [this](const HttpQuery& q) { return control.answer(q); });
        case Listener::kHttp:
            return serveHttp(std::move(socket), [this](const HttpQuery& q) { return files.answer(q); });
        case Listener::kHttps:
            return serveHttps(std::move(socket), *tls, [this](const HttpQuery& q) { return files.answer(q); });
        case Listener::kProbe: return;
    }
}

Server::Server(asio::io_context& io, Options options, PlayerStore& store)
    : listeners_(std::make_unique<Listeners>(io, std::move(options), store)) {}

// Defined here because the unique_ptr needs the complete Listeners type to delete it.
Server::~Server() = default;

bool Server::readStartFiles(std::string& error) {
    ServerContext& c = listeners_->context;
    const Options& o = c.options();
    if (!o.protosFile.empty()) {
        std::string text;
        const bool read = readFile(o.protosFile, text);
        json protos = parseCapped(text);
        if (!read || protos.is_discarded() || !protos.is_object()) {
            error = "cannot read schemas from " + o.protosFile;
            return false;
        }
        c.setProtos(std::move(protos));
    }
    if (!o.scenarioFile.empty()) {
        std::string text;
        const bool read = readFile(o.scenarioFile, text);
        const json scenario = parseCapped(text);
        if (!read || scenario.is_discarded() || !c.setSwitches(scenario, error)) {
            error = "cannot apply the scenario " + o.scenarioFile + (error.empty() ? "" : ": " + error);
            return false;
        }
    }
    // Applied after the scenario, so where both set the same switch the value from the options
    // wins.
    if (!o.switches.empty() && !c.setSwitches(o.switches, error)) return false;
    return true;
}

// Stops at the first failure and describes it in error. Listeners bound by then stay open, with no
// accept pending, until stop or the destructor closes them; a failure to write the ports file
// comes when accepting has already begun.
bool Server::start(std::string& error) {
    Listeners& l = *listeners_;
    const Options& o = l.context.options();
    if (!readStartFiles(error)) return false;
    // TLS comes before the binding, so a bad certificate or key is reported before a port is
    // opened.
    if (o.httpsPort >= 0) {
        l.tls.emplace(asio::ssl::context::tls_server);
        l.tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                           asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                           asio::ssl::context::no_tlsv1_1);
        boost::system::error_code ec;
        l.tls->use_certificate_chain_file(o.tlsCert, ec);
        // Skipped after a certificate error, so ec still holds the first failure.
        if (!ec) l.tls->use_private_key_file(o.tlsKey, asio::ssl::context::pem, ec);
        if (ec) {
            error = "cannot load the TLS certificate or key: " + ec.message();
            return false;
        }
    }
    boost::system::error_code ec;
    const auto address = asio::ip::make_address(o.host, ec);
    if (ec) {
        error = "bad --host " + o.host;
        return false;
    }
    for (const auto& [kind, name] : kListeners) {
        const int port = portOption(o, kind);
        if (port < 0) continue;
        auto acc = std::make_unique<tcp::acceptor>(l.io);
        // The control endpoint flips switches without any check, so it stays on loopback whatever --host says.
        const auto bindTo = kind == Listener::kControl ? asio::ip::address(asio::ip::address_v4::loopback()) : address;
        const tcp::endpoint ep(bindTo, static_cast<unsigned short>(port));
        acc->open(ep.protocol(), ec);
        // Lets a restarted server bind while connections of the previous run still linger in
        // TIME_WAIT.
        if (!ec) acc->set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec) acc->bind(ep, ec);
        if (!ec) acc->listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            error = std::string("cannot listen for ") + name + " on " + o.host + ":" + std::to_string(port) + ": " +
                    ec.message();
            return false;
        }
        // Read back from the socket because the option may be 0, and set before the first accept
        // so that sessions find the real port.
        if (kind == Listener::kConnector) l.context.setConnectorPort(acc->local_endpoint().port());
        l.acceptors.emplace_back(kind, std::move(acc));
    }
    // A separate loop, so no client is served until every listener has been bound.
    for (auto& [kind, acc] : l.acceptors) l.accept(*acc, kind);
    l.context.log().info("listening " + ports().dump() + ", data in " + o.dataDir);
    return writePortsFile(error);
}

// Writes a temporary file beside the target and renames it over the target, so a reader waiting
// for the ports file does not find it half written.
bool Server::writePortsFile(std::string& error) const {
    const std::string& file = listeners_->context.options().portsFile;
    if (file.empty()) return true;
    const std::string tmp = file + ".tmp";
    {
        // The inner block closes the stream, and so flushes it, before the rename.
        std::ofstream out(tmp, std::ios::trunc);
        out << ports().dump() << "\n";
        if (!out) {
            error = "cannot write " + tmp;
            return false;
        }
    }
    std::error_code fe;
    std::filesystem::rename(tmp, file, fe);
    if (fe) {
        error = "cannot write " + file + ": " + fe.message();
        return false;
    }
    return true;
}

void Server::stop() {
    Listeners& l = *listeners_;
    if (l.stopping) return;
    // Set before the acceptors close, so their pending handlers return instead of accepting again.
    // It also makes a second stop do nothing.
    l.stopping = true;
    for (auto& [kind, acc] : l.acceptors) {
        boost::system::error_code ec;
        acc->close(ec);
    }
    for (auto& c : l.context.connections()) c->close(true);
    l.context.forgetConnections();
    l.context.log().flush();
    // Open HTTP keep-alive connections would hold run() up; nothing else is left to finish.
    l.io.stop();
}

// Asks the sockets rather than the options: with port 0 for the connector it gives, say, {"ws":
// 49152}. A closed acceptor has no endpoint and is left out, so after stop the result is {}.
json Server::ports() const {
    json out = json::object();
    for (const auto& [kind, acc] : listeners_->acceptors) {
        boost::system::error_code ec;
        auto ep = acc->local_endpoint(ec);
        if (!ec) out[nameOf(kind)] = ep.port();
    }
    return out;
}

}  // namespace server
