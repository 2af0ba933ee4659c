/*
 * Checks whether TCP probes report reachability correctly and which source decides that the
 * machine is online. Probes are asynchronous: the answer comes from pumping the loop, once per
 * probe, and destroying the probe object withdraws what is pending. The targets are live, closed
 * and unresponsive loopback ports, so no outside network is needed. The status checks are
 * synchronous and read their choice from settings.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/core/dispatch.h"
#include "engine/core/settings.h"
#include "engine/net/connection_status.h"
#include "engine/net/tcp_probe.h"
#include "support/net_peer.h"
#include "support/net_wait.h"

using engine::net::NetLoop;
using engine::net::TcpProbe;
using testnet::pumpFor;
using testnet::pumpUntil;

namespace {

// A loopback listener that never accepts, with its tiny queue already full: connects to it hang.
class Blackhole {
public:
    Blackhole() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroing the address leaves port 0, which lets the kernel pick a free port; getsockname
        // then reads back the one it chose.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 0);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // The sockets are non-blocking so that connect returns at once even when the queue is
        // full. They stay open until the destructor, because closing them early could give up the
        // places they hold.
        for (int i = 0; i < 4; ++i) {
            int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fillers_.push_back(c);
        }
    }
    ~Blackhole() {
        for (int c : fillers_) ::close(c);
        ::close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_;
    int port_;
    std::vector<int> fillers_;
};

TEST(TcpProbeTest, ReachableUnreachableAndTimedOut) {
    engine::Dispatcher dispatcher;
    NetLoop loop(dispatcher);
    TcpProbe probe(loop);
    testnet::WsPeer listening;
    int closedPort;
    {
        testnet::WsPeer gone;
        closedPort = gone.port();
    }
    Blackhole hole;
    struct Case {
        std::string host;
        int port;
        bool reachable;
    } cases[] = {
        {"127.0.0.1", listening.port(), true},
        {"localhost", listening.port(), true},
        {"127.0.0.1", closedPort, false},
        {"127.0.0.1", hole.port(), false},  // time-out
        {"", 80, false},
        {"127.0.0.1", 0, false},
    };
    for (const auto& c : cases) {
        std::vector<bool> answers;
        // The last argument limits the wait. The Blackhole neither accepts nor refuses, so only
        // this limit ends that case promptly.
        probe.probe(
            c.host, c.port, [&](bool ok) { answers.push_back(ok); }, 300);
        EXPECT_TRUE(answers.empty()) << "never answered from inside probe";
        ASSERT_TRUE(pumpUntil(loop, [&] { return !answers.empty(); })) << c.host << ":" << c.port;
        pumpFor(loop, 0.02);
        // Comparing the whole vector checks the value and, after the extra pump, that there was
        // exactly one answer.
        EXPECT_EQ(answers, std::vector<bool>{c.reachable}) << c.host << ":" << c.port;
    }
    EXPECT_EQ(probe.pending(), 0u);
}

TEST(TcpProbeTest, DroppedProbeNeverAnswers) {
    engine::Dispatcher dispatcher;
    NetLoop loop(dispatcher);
    testnet::WsPeer listening;
    int calls = 0;
    {
        // The probe leaves scope with its request pending while the loop survives, so a late
        // answer would still have a chance to show up in calls.
        TcpProbe probe(loop);
        probe.probe("127.0.0.1", listening.port(), [&](bool) { ++calls; });
        EXPECT_EQ(probe.pending(), 1u);
    }
    pumpFor(loop, 0.2);
    EXPECT_EQ(calls, 0);
}

TEST(ConnectionStatusTest, SettingChoosesTheSource) {
    engine::Settings s;
    s.set("net.status", "offline");
    EXPECT_FALSE(engine::net::makeConnectionStatus(s)->isOnline());
    s.set("net.status", "online");
    EXPECT_TRUE(engine::net::makeConnectionStatus(s)->isOnline());
    s.set("net.status", "auto");
    // The result depends on the machine running the test, so it is compared with the system source
    // and not with a fixed value.
    auto sys = engine::net::makeConnectionStatus(s);
    EXPECT_EQ(sys->isOnline(), engine::net::SystemConnectionStatus().isOnline());
    // A server on this machine is reachable without any other interface.
    EXPECT_TRUE(engine::net::makeConnectionStatus(s, true)->isOnline());
    for (const char* host : {"localhost", "127.0.0.1", "127.8.9.10", "::1"})
        EXPECT_TRUE(engine::net::isLoopbackHost(host)) << host;
    for (const char* host : {"example.org", "10.0.0.1", "128.0.0.1", "", "127.0.0.1.example.org"})
        EXPECT_FALSE(engine::net::isLoopbackHost(host)) << host;
    engine::net::FixedConnectionStatus fixed(true);
    fixed.set(false);
    EXPECT_FALSE(fixed.isOnline());
}

}  // namespace
