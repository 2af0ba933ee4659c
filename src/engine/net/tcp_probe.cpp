/*
 * Tests whether a TCP connection to a host and port can be opened, then closes it at once. Each
 * probe is an Attempt that resolves the name and connects while a timer runs; whichever ends first
 * calls finish. The pending handlers own the Attempt, while TcpProbe holds only weak pointers to
 * count or drop it.
 */
#include "engine/net/tcp_probe.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>

#include "engine/net/net_loop_impl.h"

namespace engine::net {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

struct TcpProbe::Attempt : std::enable_shared_from_this<Attempt> {
    Attempt(asio::io_context& io, std::weak_ptr<NetLoop::Impl> l, Callback cb)
        : resolver(io), socket(io), timer(io), loop(std::move(l)), done(std::move(cb)) {}

    // The first caller takes done, and an empty done tells the remaining handlers that the attempt
    // is over. Everything is shut down before the callback runs.
    void finish(bool reachable) {
        if (!done) return;
        Callback fn = std::move(done);
        done = nullptr;
        timer.cancel();
        resolver.cancel();
        boost::system::error_code ignored;
        socket.close(ignored);
        if (auto l = loop.lock()) l->deliver("probe", [&] { fn(reachable); });
    }
    void drop() {
        done = nullptr;
        timer.cancel();
        resolver.cancel();
        boost::system::error_code ignored;
        socket.close(ignored);
    }

    tcp::resolver resolver;
    tcp::socket socket;
    asio::steady_timer timer;
    // Weak, because handlers queued in the loop's own io_context hold the Attempt and a strong
    // pointer would form a cycle.
    std::weak_ptr<NetLoop::Impl> loop;
    Callback done;
};

TcpProbe::TcpProbe(NetLoop& loop) : loop_(loop.impl()) {}

TcpProbe::~TcpProbe() {
    // Handlers still queued keep their attempts alive, so each must be silenced by hand.
    for (auto& w : attempts_)
        if (auto a = w.lock()) a->drop();
}

std::size_t TcpProbe::pending() const {
    std::size_t n = 0;
    for (auto& w : attempts_)
        if (auto a = w.lock(); a && a->done) ++n;
    return n;
}

void TcpProbe::probe(const std::string& host, int port, Callback done, std::optional<double> timeoutMs) {
    std::erase_if(attempts_, [](const std::weak_ptr<Attempt>& w) { return w.expired(); });
    auto a = std::make_shared<Attempt>(loop_->io, loop_, std::move(done));
    attempts_.push_back(a);
    if (host.empty() || port <= 0 || port > 65535) {
        // Posted, so that a bad port such as 0 or 65536 is also reported from a later poll and not
        // from inside probe.
        asio::post(loop_->io, [a] { a->finish(false); });
        return;
    }
    const double ms = timeoutMs.value_or(loop_->options.probeTimeoutMs);
    // One limit covers resolving and connecting together.
    a->timer.expires_after(std::chrono::milliseconds(static_cast<long long>(ms)));
    a->timer.async_wait([a](boost::system::error_code ec) {
        // Cancelling the timer also runs this handler, with an error; only a real expiry counts as
        // unreachable.
        if (!ec) a->finish(false);
    });
    a->resolver.async_resolve(
        host, std::to_string(port), [a](boost::system::error_code ec, tcp::resolver::results_type results) {
            if (!a->done) return;
            if (ec) return a->finish(false);
            // Tries the resolved addresses in turn, so one that accepts is enough.
            asio::async_connect(a->socket, results, [a](boost::system::error_code e, const tcp::endpoint&) {
                if (a->done) a->finish(!e);
            });
        });
}

}  // namespace engine::net
