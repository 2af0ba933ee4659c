// TLS end to end: wss through the protocol stack, and the file store over HTTPS, each against a
// CA made for the test. Verification is never switched off; a wrong name or CA must be refused.
#include <gtest/gtest.h>

#include "engine/net/http_client.h"
#include "engine/net/tcp_probe.h"
#include "support/client_harness.h"
#include "support/net_peer.h"
#include "support/net_test_ca.h"
#include "support/started_server.h"

using e2e::ClientHarness;
using e2e::ServerProcess;

namespace {

// Checks over real sockets that a TLS connection is accepted only when the certificate's name and
// issuer both fit, first for the WebSocket client and then for HTTPS downloads. Two authorities
// are generated for the same host name; the servers use the first one's certificate, and a case
// trusts either that authority or the other. The second test goes on to plain HTTP, error statuses
// and the TCP probe. A harness is made per case because it takes the trusted CA at construction.
struct TrustCase {
    const char* name;
    const char* host;
    bool trustTestCa;
    bool accepted;
};

const TrustCase kTrust[] = {
    {"RightHost", "localhost", true, true},
    {"WrongHost", "127.0.0.1", true, false},
    {"UnknownCa", "localhost", false, false},
};

TEST(ConnectionTlsE2E, WssIsVerifiedBeforeTheHandshakeIsSent) {
    testnet::TestCa ca({"localhost"});
    testnet::TestCa other({"localhost"});
    testnet::PeerOptions po;
    po.certFile = ca.certFile();
    po.keyFile = ca.keyFile();
    po.echo = false;
    for (const auto& k : kTrust) {
        // A new peer per case starts with nothing received, which the refusal check below depends
        // on.
        testnet::WsPeer peer(po);
        engine::net::NetOptions net;
        net.caFile = k.trustTestCa ? ca.caFile() : other.caFile();
        ClientHarness c(net);
        pomelo::PomeloClient::Options o;
        o.host = k.host;
        o.port = peer.port();
        o.secure = true;
        o.useGate = false;
        // The facade is built by hand, as makeClient has no parameter for TLS; it records into the
        // same list, so waitFor and count still work.
        o.listeners["err"] = [&](const frame::BusEvent& ev) { c.heard.push_back({ev.name, ev.data, c.now()}); };
        pomelo::PomeloClient client(c.config, c.loop, o);
        client.connect();
        if (k.accepted) {
            // Both conditions are needed: the client being connected does not say that its first
            // package has arrived at the peer.
            ASSERT_TRUE(c.runUntil([&] { return client.isConnected() && !peer.received().empty(); })) << k.name;
            const auto first = peer.received().at(0);
            EXPECT_TRUE(first.text);
            ASSERT_FALSE(first.data.empty());
            EXPECT_EQ(first.data[0], '\x01') << "the handshake package came over TLS";
            EXPECT_EQ(c.count("err"), 0) << k.name;
        } else {
            ASSERT_TRUE(c.waitFor("err")) << k.name;
            EXPECT_EQ(c.nth("err", 0)->data["msg"]["state"], "err") << k.name;
            EXPECT_NE(c.nth("err", 0)->data["msg"]["msg"]["reason"].get<std::string>().find("TLS"), std::string::npos);
            // Nothing may reach the peer before verification has succeeded, not even the handshake
            // package.
            EXPECT_TRUE(peer.received().empty()) << k.name;
            EXPECT_FALSE(client.getConnectionState()) << k.name;
        }
        client.clean();
    }
}

TEST(ConnectionTlsE2E, FileStoreOverHttpsAndTheProbePort) {
    testnet::TestCa ca({"localhost"});
    testnet::TestCa other({"localhost"});
    const std::string status = R"({"test":true,"build":1011})";
    ServerProcess server({"--https-port", "0", "--http-port", "0", "--probe-port", "0", "--tls-cert", ca.certFile(),
                          "--tls-key", ca.keyFile(), "--first-txt", status});
    const std::string https = std::to_string(server.port("https"));
    const std::string http = std::to_string(server.port("http"));
    const std::string file = "/rududarodirud/aa/first.txt";
    // isError marks a transfer that failed, and its status is then 0; an HTTP answer such as 404
    // is no error and keeps its own status.
    struct Case {
        std::string url;
        bool trustTestCa;
        bool isError;
        long status;
    } cases[] = {
        {"https://localhost:" + https + file, true, false, 200},
        {"https://127.0.0.1:" + https + file, true, true, 0},
        {"https://localhost:" + https + file, false, true, 0},
        {"http://127.0.0.1:" + http + file, true, false, 200},
        {"https://localhost:" + https + "/rududarodirud/aa/none.txt", true, false, 404},
    };
    for (const auto& k : cases) {
        engine::net::NetOptions net;
        net.caFile = k.trustTestCa ? ca.caFile() : other.caFile();
        ClientHarness c(net);
        std::optional<engine::net::HttpResponse> r;
        c.loop.http().get(k.url, [&](const engine::net::HttpResponse& got) { r = got; });
        ASSERT_TRUE(c.runUntil([&] { return r.has_value(); })) << k.url;
        EXPECT_EQ(r->isError, k.isError) << k.url << " " << r->errorText;
        EXPECT_EQ(r->status, k.status) << k.url;
        if (k.status == 200) {
            EXPECT_EQ(r->body, status);
        }
    }

    // The switch makes the running server answer 503 for a file it served with 200 above.
    server.setSwitches({{"fileStatus", {{"first.txt", 503}}}});
    ClientHarness c;
    std::optional<engine::net::HttpResponse> r;
    c.loop.http().get("http://127.0.0.1:" + http + file, [&](const engine::net::HttpResponse& got) { r = got; });
    ASSERT_TRUE(c.runUntil([&] { return r.has_value(); }));
    EXPECT_FALSE(r->isError);
    EXPECT_EQ(r->status, 503);

    engine::net::TcpProbe probe(c.loop);
    std::vector<bool> answers;
    probe.probe("localhost", server.port("probe"), [&](bool ok) { answers.push_back(ok); });
    ASSERT_TRUE(c.runUntil([&] { return answers.size() == 1; }));
    // The second probe starts after the first has answered and the server has stopped, so the
    // order in answers is fixed: true, then false.
    server.stop();
    probe.probe("127.0.0.1", server.port("probe"), [&](bool ok) { answers.push_back(ok); });
    ASSERT_TRUE(c.runUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
}

}  // namespace
