/*
 * Drives HTTP requests, first plain and then over TLS, against a peer on loopback, and finishes
 * with the file store that fetches and probes through the same kind of loop. Starting a request
 * delivers nothing by itself: answers arrive only while the loop is pumped, so a test starts work,
 * pumps until a captured local is filled, and then asserts. Where the point is that no answer
 * comes, the test pumps for a fixed time instead and checks that a counter stayed at zero.
 */
#include <gtest/gtest.h>

#include "engine/core/dispatch.h"
#include "engine/core/settings.h"
#include "engine/net/file_store.h"
#include "engine/net/http_client.h"
#include "support/net_peer.h"
#include "support/net_test_ca.h"
#include "support/net_wait.h"

using engine::net::HttpResponse;
using engine::net::NetLoop;
using engine::net::NetOptions;
using testnet::pumpFor;
using testnet::pumpUntil;

namespace {

// The body sizes matter: big.txt holds 5000 bytes, above the 4096-byte cap that HttpTest sets,
// while the other bodies fit well under it.
const std::map<std::string, testnet::HttpPeer::Answer> kRoutes = {
    {"/status.txt", {200, R"({"test":false,"build":1010})"}},
    {"/gone.txt", {410, "gone"}},
    {"/big.txt", {200, std::string(5000, 'b')}},
};

class HttpTest : public ::testing::Test {
protected:
    // options() is static because it runs while the fixture's members are still being constructed.
    HttpTest() : loop(dispatcher, options()) {}
    static NetOptions options() {
        NetOptions o;
        o.maxHttpBodyBytes = 4096;
        return o;
    }
    // Runs one request to its end and returns the answer, or an empty optional if pumping gave up
    // first. The check straight after the call shows that delivery is deferred, and the short
    // extra pump gives a wrongly repeated callback time to raise calls above 1.
    std::optional<HttpResponse> get(const std::string& url) {
        std::optional<HttpResponse> out;
        int calls = 0;
        loop.http().get(url, [&](const HttpResponse& r) {
            out = r;
            ++calls;
        });
        EXPECT_FALSE(out) << "never answered from inside get";
        EXPECT_TRUE(pumpUntil(loop, [&] { return out.has_value(); })) << url;
        pumpFor(loop, 0.02);
        EXPECT_EQ(calls, 1);
        return out;
    }
    // Declared before the loop, which takes it at construction, so it is built first and destroyed
    // last.
    engine::Dispatcher dispatcher;
    NetLoop loop;
};

TEST_F(HttpTest, AnswersCarryStatusAndBodyAndFailuresAreErrors) {
    testnet::HttpPeer peer(kRoutes);
    const std::string base = "http://127.0.0.1:" + std::to_string(peer.port());
    struct Case {
        std::string url;
        bool isError;
        long status;
        std::string body;
    } cases[] = {
        {base + "/status.txt", false, 200, R"({"test":false,"build":1010})"},
        {base + "/gone.txt", false, 410, "gone"},  // an answer, though not a 200
        {base + "/big.txt", true, 0, ""},          // over the body cap
        {"file:///etc/passwd", true, 0, ""},       // only http and https
        {"gopher://127.0.0.1/", true, 0, ""},
    };
    // A failure has status 0 and an empty body. For big.txt that means 5000 bytes against a cap of
    // 4096 yields an error, not the first 4096 bytes.
    for (const auto& c : cases) {
        auto r = get(c.url);
        ASSERT_TRUE(r) << c.url;
        EXPECT_EQ(r->isError, c.isError) << c.url << " " << r->errorText;
        EXPECT_EQ(r->status, c.status) << c.url;
        EXPECT_EQ(r->body, c.body) << c.url;
        if (c.isError) {
            EXPECT_FALSE(r->errorText.empty());
        }
    }
}

TEST_F(HttpTest, NobodyListeningIsATransportError) {
    // The inner block destroys the peer before the request starts, leaving a port number that
    // nothing listens on.
    int port;
    {
        testnet::HttpPeer gone(kRoutes);
        port = gone.port();
    }
    auto r = get("http://127.0.0.1:" + std::to_string(port) + "/status.txt");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->isError);
}

TEST_F(HttpTest, CancelledRequestsNeverAnswer) {
    testnet::HttpPeer peer(kRoutes);
    int calls = 0;
    auto id = loop.http().get("http://127.0.0.1:" + std::to_string(peer.port()) + "/status.txt",
                              [&](const HttpResponse&) { ++calls; });
    // The refused scheme still gets an id, and its error waits for the loop like any other answer,
    // so it can be cancelled too. Both cancels come before the first pump; repeating one returns
    // false because that id is no longer pending.
    auto refused = loop.http().get("ftp://127.0.0.1/", [&](const HttpResponse&) { ++calls; });
    EXPECT_TRUE(loop.http().cancel(id));
    EXPECT_TRUE(loop.http().cancel(refused));
    EXPECT_FALSE(loop.http().cancel(id));
    pumpFor(loop, 0.2);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(loop.http().pending(), 0u);
}

TEST_F(HttpTest, CallbackMayStartAnotherRequest) {
    testnet::HttpPeer peer(kRoutes);
    const std::string url = "http://127.0.0.1:" + std::to_string(peer.port()) + "/status.txt";
    std::vector<long> statuses;
    // The second request starts while the first answer is still being delivered, so the client
    // must accept changes to its requests at that moment. Two entries in statuses prove that both
    // callbacks ran.
    loop.http().get(url, [&](const HttpResponse& r) {
        statuses.push_back(r.status);
        loop.http().get(url, [&](const HttpResponse& r2) { statuses.push_back(r2.status); });
    });
    ASSERT_TRUE(pumpUntil(loop, [&] { return statuses.size() == 2; }));
    EXPECT_EQ(statuses, (std::vector<long>{200, 200}));
}

// https verifies the chain and the host name; there is no switch to turn that off.
TEST(HttpsTest, VerifiesChainAndHostName) {
    // Both authorities issue for the same name, so the case that trusts the other one can fail
    // only on the chain, not on the host name.
    testnet::TestCa ca({"localhost"});
    testnet::TestCa other({"localhost"});
    testnet::PeerOptions tls;
    tls.certFile = ca.certFile();
    tls.keyFile = ca.keyFile();
    testnet::HttpPeer peer(kRoutes, tls);
    const std::string port = std::to_string(peer.port());
    struct Case {
        std::string caFile;
        std::string url;
        bool isError;
    } cases[] = {
        {ca.caFile(), "https://localhost:" + port + "/status.txt", false},
        {ca.caFile(), "https://127.0.0.1:" + port + "/status.txt", true},  // not the certificate's name
        {other.caFile(), "https://localhost:" + port + "/status.txt", true},
        {"", "https://localhost:" + port + "/status.txt", true},  // the system's roots do not know the test CA
    };
    // The CA file is an option given to the loop at construction, so each case needs a loop of its
    // own.
    for (const auto& c : cases) {
        engine::Dispatcher dispatcher;
        NetOptions o;
        o.caFile = c.caFile;
        NetLoop loop(dispatcher, o);
        std::optional<HttpResponse> r;
        loop.http().get(c.url, [&](const HttpResponse& got) { r = got; });
        ASSERT_TRUE(pumpUntil(loop, [&] { return r.has_value(); }));
        EXPECT_EQ(r->isError, c.isError) << c.url << " " << r->errorText;
        if (!c.isError) {
            EXPECT_EQ(r->status, 200);
        }
    }
}

}  // namespace

namespace {

TEST(FileStoreTest, SettingsNameTheStoreAndItsProbe) {
    engine::Settings s;
    auto d = engine::net::FileStoreConfig::fromSettings(s);
    // The leading slash of the path is optional: this call has one, the next urlFor call has none,
    // and both URLs end up with a single slash after the port.
    EXPECT_EQ(d.urlFor("/bucket/a.txt"), "https://localhost:443/bucket/a.txt");
    EXPECT_EQ(d.probePort, 80);
    // No port is set here, so it follows the scheme: 443 under https becomes 80 under http.
    s.set("filestore.scheme", "http");
    s.set("filestore.host", "files.test");
    auto h = engine::net::FileStoreConfig::fromSettings(s);
    EXPECT_EQ(h.urlFor("bucket/a.txt"), "http://files.test:80/bucket/a.txt");
    // Unusable values fall back to defaults instead of being passed on: the scheme returns to
    // https, and 99999, above the highest port 65535, becomes 443.
    s.set("filestore.scheme", "file");
    s.set("filestore.port", "99999");
    auto bad = engine::net::FileStoreConfig::fromSettings(s);
    EXPECT_EQ(bad.scheme, "https");
    EXPECT_EQ(bad.port, 443);
}

TEST(FileStoreTest, FetchesFilesProbesTheHostAndDropsAnswersWhenGone) {
    engine::Dispatcher dispatcher;
    NetLoop loop(dispatcher);
    testnet::HttpPeer peer(kRoutes);
    engine::net::FileStoreConfig cfg;
    cfg.scheme = "http";
    cfg.host = "127.0.0.1";
    cfg.port = peer.port();
    cfg.probePort = peer.port();
    auto store = std::make_unique<engine::net::FileStore>(loop, cfg);
    std::optional<HttpResponse> r;
    std::optional<bool> reachable;
    store->fetch("status.txt", [&](const HttpResponse& got) { r = got; });
    store->probe([&](bool ok) { reachable = ok; });
    ASSERT_TRUE(pumpUntil(loop, [&] { return r && reachable; }));
    EXPECT_EQ(r->status, 200);
    EXPECT_TRUE(*reachable);

    // The store goes before the loop is pumped again, so both operations are still outstanding.
    // The loop lives on, which makes the store itself responsible for withdrawing them.
    int late = 0;
    store->fetch("status.txt", [&](const HttpResponse&) { ++late; });
    store->probe([&](bool) { ++late; });
    store.reset();
    pumpFor(loop, 0.2);
    EXPECT_EQ(late, 0);
}

}  // namespace
