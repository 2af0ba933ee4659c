#pragma once
// The reachability probe: a TCP connection attempt raced against a time-out. It succeeds when the
// connection opens (and closes it at once); a failed resolve or connect, or the time-out, is a
// failure. The answer comes from a later NetLoop::poll; the frame is never held.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/net/net_loop.h"

namespace engine::net {

class TcpProbe {
public:
    using Callback = std::function<void(bool reachable)>;
    struct Attempt;

    explicit TcpProbe(NetLoop& loop);
    // Pending answers are dropped: their callbacks never run.
    ~TcpProbe();
    TcpProbe(const TcpProbe&) = delete;
    TcpProbe& operator=(const TcpProbe&) = delete;

    // Time-out: the loop's probe time-out unless given.
    void probe(const std::string& host, int port, Callback done, std::optional<double> timeoutMs = std::nullopt);
    std::size_t pending() const;

private:
    std::shared_ptr<NetLoop::Impl> loop_;
    std::vector<std::weak_ptr<Attempt>> attempts_;
};

}  // namespace engine::net
