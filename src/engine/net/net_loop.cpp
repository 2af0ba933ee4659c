#include "engine/net/net_loop.h"

#include "engine/core/runtime.h"
#include "engine/core/settings.h"
#include "engine/net/http_client.h"
#include "engine/net/net_loop_impl.h"

namespace engine::net {

NetOptions netOptionsFrom(const Settings& s) {
    NetOptions o;
    o.caFile = s.getString("net.tls.caFile", o.caFile);
    auto positive = [](long long v, long long fallback) { return v > 0 ? v : fallback; };
    o.maxMessageBytes =
        static_cast<std::size_t>(positive(s.getInt("net.ws.maxMessageBytes", static_cast<long long>(o.maxMessageBytes)),
                                          static_cast<long long>(o.maxMessageBytes)));
    o.wsConnectTimeoutMs = static_cast<double>(
        positive(s.getInt("net.ws.connectTimeoutMs", static_cast<long long>(o.wsConnectTimeoutMs)), 15000));
    o.httpTimeoutMs =
        static_cast<double>(positive(s.getInt("net.http.timeoutMs", static_cast<long long>(o.httpTimeoutMs)), 15000));
    o.maxHttpBodyBytes =
        static_cast<std::size_t>(positive(s.getInt("net.http.maxBodyBytes", static_cast<long long>(o.maxHttpBodyBytes)),
                                          static_cast<long long>(o.maxHttpBodyBytes)));
    o.probeTimeoutMs =
        static_cast<double>(positive(s.getInt("net.probe.timeoutMs", static_cast<long long>(o.probeTimeoutMs)), 5000));
    return o;
}

NetLoop::NetLoop(Dispatcher& dispatcher, NetOptions options)
    : impl_(std::make_shared<Impl>(dispatcher, std::move(options))) {
    impl_->http = std::make_unique<HttpClient>(*impl_);
}

NetLoop::~NetLoop() {
    detach();
    impl_->alive = false;
    impl_->http.reset();
}

void NetLoop::attach(Runtime& runtime) {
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
    if (impl_->io.stopped()) impl_->io.restart();
    // Bounded, so that a peer that never stops sending cannot hold the frame.
    constexpr int kMaxHandlersPerPoll = 4096;
    for (int i = 0; i < kMaxHandlersPerPoll && impl_->io.poll_one() > 0; ++i) {}
    if (impl_->http) impl_->http->poll();
}

const NetOptions& NetLoop::options() const { return impl_->options; }

HttpClient& NetLoop::http() { return *impl_->http; }

}  // namespace engine::net
