/*
 * Drives all network work from one thread. attach hooks poll into the runtime's network phase, and
 * each poll runs the ready Asio handlers first and the HTTP client second. The shared Impl can
 * outlive the NetLoop, so the destructor marks it dead and stops delivery to the dispatcher.
 */
#include "engine/net/net_loop.h"

#include <chrono>

#include "engine/core/runtime.h"
#include "engine/core/settings.h"
#include "engine/net/http_client.h"
#include "engine/net/net_loop_impl.h"

namespace engine::net {

NetOptions netOptionsFrom(const Settings& s) {
    NetOptions o;
    o.caFile = s.getString("net.tls.caFile");
    // A value of 0 or below keeps the built-in limit.
    auto positive = [&s](const char* key, auto fallback) {
        const long long v = s.getInt(key);
        return v > 0 ? static_cast<decltype(fallback)>(v) : fallback;
    };
    o.maxMessageBytes = positive("net.ws.maxMessageBytes", o.maxMessageBytes);
    o.wsConnectTimeoutMs = positive("net.ws.connectTimeoutMs", o.wsConnectTimeoutMs);
    o.httpTimeoutMs = positive("net.http.timeoutMs", o.httpTimeoutMs);
    o.maxHttpBodyBytes = positive("net.http.maxBodyBytes", o.maxHttpBodyBytes);
    o.probeTimeoutMs = positive("net.probe.timeoutMs", o.probeTimeoutMs);
    const long long closeMs = s.getInt("net.ws.closeOnQuitMs");
    // Unlike the other limits, 0 is accepted and means no wait at quit; a negative value keeps the
    // default.
    if (closeMs >= 0) o.closeOnQuitMs = static_cast<double>(closeMs);
    return o;
}

NetLoop::NetLoop(Dispatcher& dispatcher, NetOptions options)
    : impl_(std::make_shared<Impl>(dispatcher, std::move(options))) {
    // Made after impl_, because the client keeps a reference to it.
    impl_->http = std::make_unique<HttpClient>(*impl_);
}

NetLoop::~NetLoop() {
    detach();
    // Cleared before the handlers below run, so that they can finish closing handshakes without
    // calling back into the game.
    impl_->alive = false;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long long>(impl_->options.closeOnQuitMs));
    while (impl_->closing > 0 && std::chrono::steady_clock::now() < deadline) {
        if (impl_->io.stopped()) impl_->io.restart();
        impl_->io.run_one_until(deadline);
    }
    // Freed here explicitly, since others may still hold impl_.
    impl_->http.reset();
}

void NetLoop::attach(Runtime& runtime) {
    // Drops an earlier hook first, so that attaching twice does not poll twice per frame.
    detach();
    runtime_ = &runtime;
    hook_ = runtime.addHook(Phase::Network, [this](const FrameEvent&) { poll(); });
}

void NetLoop::detach() {
    if (runtime_) runtime_->removeHook(Phase::Network, hook_);
    runtime_ = nullptr;
    hook_ = 0;
}

void NetLoop::poll() {
    // An io_context that ran out of work stays stopped and would run nothing added since.
    if (impl_->io.stopped()) impl_->io.restart();
    // Bounded, so that a peer that never stops sending cannot hold the frame.
    constexpr int kMaxHandlersPerPoll = 4096;
    for (int i = 0; i < kMaxHandlersPerPoll && impl_->io.poll_one() > 0; ++i) {}
    if (impl_->http) impl_->http->poll();
}

const NetOptions& NetLoop::options() const { return impl_->options; }

HttpClient& NetLoop::http() { return *impl_->http; }

}  // namespace engine::net
