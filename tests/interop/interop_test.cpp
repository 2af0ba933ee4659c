// The client's protocol stack against the stock framework's connector (installed by scripts/setup
// from npm), each test in a network namespace of its own that has only loopback: the peer opens
// ports on every interface. Bodies stay ASCII and under 128 bytes, where the client's length form
// and the stock server's agree.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e/support/client_harness.h"
#include "engine/net/tcp_probe.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kClientPort = 3010;  // config/servers.json

// Finds the installed packages. KRANDORS_INTEROP_DIR wins, then XDG_CACHE_HOME, then .cache under
// HOME, and /root when HOME is not set. The first two count as unset when empty. With only
// HOME=/home/u the result is /home/u/.cache/krandors/interop/node_modules.
fs::path peerModules() {
    if (const char* d = std::getenv("KRANDORS_INTEROP_DIR"); d && *d) return fs::path(d) / "node_modules";
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    fs::path base = cache && *cache ? fs::path(cache) : fs::path(home ? home : "/root") / ".cache";
    return base / "krandors" / "interop" / "node_modules";
}

// Moves this process into a fresh network namespace and brings its loopback up.
std::string isolateNetwork() {
    // An empty result means success; otherwise the text is the reason, which the test prints when
    // it skips.
    if (geteuid() != 0) return "needs root for a network namespace";
    if (unshare(CLONE_NEWNET) != 0) return std::string("unshare: ") + std::strerror(errno);
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq ifr{};
    // The struct is zeroed, and copying at most IFNAMSIZ - 1 bytes keeps the name terminated.
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    // The current flags were read first, so setting these two leaves the others as they were.
    ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
    up = up && ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    if (fd >= 0) ::close(fd);
    return up ? "" : "cannot bring loopback up";
}

// Owns a temporary copy of the peer application and the process group running in it. The
// destructor stops the group before it deletes the directory.
class StockPeer {
public:
    StockPeer(const fs::path& modules, bool useDict) {
        // mkdtemp() replaces the X characters in place, so it needs this writable string, which
        // afterwards holds the real path.
        std::string tmpl = (fs::temp_directory_path() / "kr-interop-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = tmpl;
        fs::copy(KR_INTEROP_PEER_DIR, dir_, fs::copy_options::recursive);
        const std::string log = (dir_ / "peer.log").string();
        std::vector<std::string> env;
        // Inherited values of the two variables are left out before new ones are added. With
        // duplicates in the environment, which one the child reads would not be certain.
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "NODE_PATH=", 10) != 0 && std::strncmp(*e, "KR_INTEROP_DICT=", 16) != 0)
                env.emplace_back(*e);
        env.push_back("NODE_PATH=" + modules.string());
        env.push_back(std::string("KR_INTEROP_DICT=") + (useDict ? "1" : "0"));
        // The pointers are collected only once env is complete, since a later push_back could move
        // the strings they point into. The list must end in a null pointer.
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string node = "node", app = "app.js", envArg = "env=development";
        char* argv[] = {node.data(), app.data(), envArg.data(), nullptr};

        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The child starts inside the copy, so the relative app.js is found there.
        posix_spawn_file_actions_addchdir_np(&fa, dir_.c_str());
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        // Standard output and standard error are opened separately on one log. O_APPEND makes each
        // write go to the end, so that they do not overwrite each other.
        posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);  // its own group: the servers it forks are stopped with it
        const int rc = posix_spawnp(&pid_, node.c_str(), &fa, &attr, argv, envp.data());
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
        if (rc != 0) throw std::runtime_error("cannot start node");
    }
    ~StockPeer() {
        if (pid_ > 0) {
            // A negative pid signals the whole group. The loop then gives the leader up to 500
            // waits of 10 ms, about 5 s, to exit before SIGKILL follows.
            kill(-pid_, SIGTERM);
            for (int i = 0; i < 500 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) usleep(10000);
            kill(-pid_, SIGKILL);  // whatever of the group is left
            waitpid(pid_, nullptr, WNOHANG);
        }
        // With an error code remove_all() reports failure without throwing, which a destructor
        // must not do.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string log() const {
        std::ifstream in(dir_ / "peer.log");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

private:
    fs::path dir_;
    pid_t pid_ = -1;
};

// The parameter says whether the peer is started with its route dictionary on.
class InteropTest : public ::testing::TestWithParam<bool> {};

TEST_P(InteropTest, HandshakeHeartbeatsRequestAndPush) {
    const bool useDict = GetParam();
    const fs::path modules = peerModules();
    // Checked before the network is isolated, because unshare() changes the process itself and is
    // not undone afterwards.
    if (!fs::exists(modules / "pomelo" / "package.json")) GTEST_SKIP() << "no interop peer at " << modules;
    if (std::string why = isolateNetwork(); !why.empty()) GTEST_SKIP() << why;

    // Started after the isolation so that the child inherits the namespace, and declared before
    // the client so that it is destroyed after it.
    StockPeer peer(modules, useDict);
    e2e::ClientHarness c;
    engine::net::TcpProbe probe(c.loop);
    bool up = false;
    // Node needs time to start listening, so the port is tried up to 120 times with half a second
    // between tries. The optional tells a probe still running from one that failed.
    for (int i = 0; i < 120 && !up; ++i) {
        std::optional<bool> r;
        probe.probe("127.0.0.1", kClientPort, [&](bool ok) { r = ok; });
        ASSERT_TRUE(c.runUntil([&] { return r.has_value(); }));
        up = *r;
        if (!up) c.runFor(0.5);
    }
    ASSERT_TRUE(up) << peer.log();

    auto client = c.makeClient("127.0.0.1", kClientPort);
    client->connect();
    ASSERT_TRUE(c.waitFor("onc", 1, 60)) << peer.log();
    // The client learns from the handshake whether there is a dictionary, so this must match the
    // peer's setting.
    EXPECT_EQ(c.config.getDictionary().hasDict(), useDict);

    nlohmann::json reply;
    client->request("connector.entryHandler.entry", {{"uid", "krandors-1"}, {"e", 1}},
                    [&](const nlohmann::json& body) { reply = body; });
    ASSERT_TRUE(c.runUntil([&] { return !reply.is_null(); })) << peer.log();
    EXPECT_EQ(reply["code"], 200) << reply.dump();
    EXPECT_EQ(reply["echo"]["uid"], "krandors-1") << reply.dump();

    client->notify("connector.entryHandler.ping", {{"n", 5}});
    // A notify has no reply of its own; the push that carries the number back is the proof that it
    // arrived.
    ASSERT_TRUE(c.waitFor("onChat")) << peer.log();
    EXPECT_EQ(c.nth("onChat", 0)->data, (nlohmann::json{{"got", 5}}));

    // Heartbeats both ways keep the connection open past several time-outs.
    c.runFor(8);
    EXPECT_EQ(c.count("odis"), 0) << peer.log();
    EXPECT_TRUE(client->isConnected());
    client->clean();
}

// Names the two cases On and Off in the test output in place of numeric indexes.
INSTANTIATE_TEST_SUITE_P(RouteDictionary, InteropTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("On") : std::string("Off"); });

}  // namespace
