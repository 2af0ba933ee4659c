// The protocol client against the stand-in server, both real, over loopback.
#include <gtest/gtest.h>

#include "support/client_harness.h"
#include "support/started_server.h"

using e2e::ClientHarness;
using e2e::ServerProcess;

namespace {

// Drives the protocol client through connecting, talking, losing the connection and recovering,
// against a real server process. A test starts the server, takes its port, builds the client from
// the harness and waits for bus events, which the harness records in order while it runs frames.
// Control calls make the server push, close, kick or refuse. Event counts are totals since the
// harness was made, so waiting for a second "onc" includes the first. In these tests "err" ends
// the attempts until connect is called again, whereas a lost connection gives "odis" and paced
// retries.
const char* kEntry = "connector.entryHandler.entry";

TEST(ConnectionE2E, HandshakeRequestNotificationAndPush) {
    ServerProcess server({"--heartbeat", "1"});
    ClientHarness c;
    auto client = c.makeClient("127.0.0.1", server.wsPort());
    const double start = c.now();
    client->connect();
    ASSERT_TRUE(c.waitFor("onc")) << server.log();
    EXPECT_GE(c.nth("onc", 0)->atMs - start, 2000) << "announced 2000 ms after the handshake";
    EXPECT_TRUE(client->isConnected());

    nlohmann::json reply;
    int replies = 0;
    client->request(kEntry, {{"e", 1}}, [&](const nlohmann::json& body) {
        reply = body;
        ++replies;
    });
    ASSERT_TRUE(c.runUntil([&] { return replies > 0; }));
    EXPECT_TRUE(reply.contains("uid")) << reply.dump();
    EXPECT_TRUE(reply.contains("details")) << reply.dump();

    client->notify("connector.entryHandler.replaceData", {{"note", "hello"}});
    // A notification has no reply, so its arrival is read from the server's own count.
    ASSERT_TRUE(c.runUntil([&] { return server.received("connector.entryHandler.replaceData") == 1; }));

    server.action({{"do", "push"}, {"route", "onChat"}, {"body", {{"t", 7}}}});
    ASSERT_TRUE(c.waitFor("onChat"));
    EXPECT_EQ(c.nth("onChat", 0)->data, (nlohmann::json{{"t", 7}}));

    // Heartbeats keep it open well past the time-out.
    c.runFor(5);
    EXPECT_EQ(c.count("odis"), 0) << server.log();
    // The extra five seconds also show that the reply callback does not run again.
    EXPECT_EQ(replies, 1);
    client->clean();
}

TEST(ConnectionE2E, ServerCloseAnnouncesOdisThenReconnectsPaced) {
    ServerProcess server;
    ClientHarness c;
    auto client = c.makeClient("127.0.0.1", server.wsPort());
    client->connect();
    ASSERT_TRUE(c.waitFor("onc"));
    server.action({{"do", "close"}});
    ASSERT_TRUE(c.waitFor("odis"));
    EXPECT_FALSE(client->isConnected());
    ASSERT_TRUE(c.waitFor("onc", 2)) << server.log();
    // 2000 ms before the attempt, then 2000 ms after its handshake.
    EXPECT_GE(c.nth("onc", 1)->atMs - c.nth("odis", 0)->atMs, 4000);
    EXPECT_EQ(c.count("err"), 0);

    // The server's entry route answers on the new connection.
    int replies = 0;
    client->request(kEntry, {{"e", 1}}, [&](const nlohmann::json&) { ++replies; });
    ASSERT_TRUE(c.runUntil([&] { return replies == 1; }));
}

TEST(ConnectionE2E, FirstConnectionToNobodyIsErrOnceWithoutRetry) {
    int port;
    {
        // The server only lends its port: it stops at the end of the block, so nobody listens
        // there when the client connects.
        ServerProcess gone;
        port = gone.wsPort();
    }
    ClientHarness c;
    auto client = c.makeClient("127.0.0.1", port);
    client->connect();
    ASSERT_TRUE(c.waitFor("err"));
    // A retry would start after 2000 ms, so 6 s is long enough for another announcement to show.
    c.runFor(6);
    EXPECT_EQ(c.count("err"), 1);
    EXPECT_EQ(c.heard.size(), 1u);
    EXPECT_FALSE(client->getConnectionState());
}

TEST(ConnectionE2E, MissingHeartbeatsTimeTheConnectionOutAndItReconnects) {
    ServerProcess server({"--heartbeat", "1"});
    ClientHarness c;
    auto client = c.makeClient("127.0.0.1", server.wsPort());
    client->connect();
    ASSERT_TRUE(c.waitFor("onc"));
    // Only the heartbeats are withheld and no close is requested, so the loss has to come from the
    // client's time-out.
    server.setSwitches({{"stopHeartbeats", true}});
    ASSERT_TRUE(c.waitFor("odis", 1, 30)) << server.log();
    EXPECT_EQ(c.nth("odis", 0)->data["msg"]["data"], "Time out error");
    // Heartbeats come back before the wait, or the new connection would run into the same
    // time-out.
    server.setSwitches({{"stopHeartbeats", false}});
    ASSERT_TRUE(c.waitFor("onc", 2, 60)) << server.log();
    EXPECT_TRUE(client->isConnected());
}

// A refused handshake counts as a lost connection: "odis" with the bus event, then paced retries.
TEST(ConnectionE2E, RefusedHandshakesAnnounceOdisAndRetry) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {{501, "client version not fullfill"}, {500, "_handshake fail"}};
    for (const auto& k : cases) {
        // A fresh server and client per code keep the counts below free of the earlier case.
        ServerProcess server;
        server.setSwitches({{"handshakeCode", k.code}});
        ClientHarness c;
        auto client = c.makeClient("127.0.0.1", server.wsPort());
        client->connect();
        ASSERT_TRUE(c.waitFor("odis")) << k.code << server.log();
        const auto& data = c.nth("odis", 0)->data;
        EXPECT_EQ(data["msg"]["name"], "prv_er") << data.dump();
        EXPECT_EQ(data["msg"]["data"][0], k.text) << data.dump();
        EXPECT_EQ(c.count("onc"), 0);
        // No connect call follows: the client's own retry must meet the accepted code. 60 s leaves
        // room for several attempts.
        server.setSwitches({{"handshakeCode", 200}});
        ASSERT_TRUE(c.waitFor("onc", 1, 60)) << k.code << server.log();
        EXPECT_EQ(c.count("err"), 0);
    }
}

TEST(ConnectionE2E, RefusedUpgradeIsErrFirstAndEndsTheRetriesLater) {
    ServerProcess server;
    server.setSwitches({{"refuseUpgrade", true}});
    ClientHarness c;
    auto client = c.makeClient("127.0.0.1", server.wsPort());
    client->connect();
    ASSERT_TRUE(c.waitFor("err"));
    EXPECT_EQ(c.nth("err", 0)->data["msg"]["state"], "err");

    server.setSwitches({{"refuseUpgrade", false}});
    // After "err" nothing retries by itself, so the test has to call connect again.
    client->connect();
    ASSERT_TRUE(c.waitFor("onc"));
    // Refusal is switched on before the close so that the reconnection attempt, not the open
    // connection, meets it.
    server.setSwitches({{"refuseUpgrade", true}});
    server.action({{"do", "close"}});
    ASSERT_TRUE(c.waitFor("odis"));
    // The paced attempt is refused: an error while closed is ignored and nothing retries.
    ASSERT_TRUE(c.runUntil([&] { return c.logged("Connecting to the actual host.."); }));
    // 8 s is twice the 4 s a successful reconnection takes at the least, so a further retry would
    // show up in the counts.
    c.runFor(8);
    EXPECT_EQ(c.count("odis"), 1);
    EXPECT_EQ(c.count("onc"), 1);
    // Still the one "err" of the first connect; the refused retry added none.
    EXPECT_EQ(c.count("err"), 1);
    server.setSwitches({{"refuseUpgrade", false}});
    client->connect();  // the caller's connect resumes
    ASSERT_TRUE(c.waitFor("onc", 2));
}

TEST(ConnectionE2E, KickIsFollowedByTheCloseAndAReconnection) {
    ServerProcess server;
    ClientHarness c;
    auto client = c.makeClient("127.0.0.1", server.wsPort());
    client->connect();
    ASSERT_TRUE(c.waitFor("onc"));
    server.action({{"do", "kick"}});
    ASSERT_TRUE(c.waitFor("odis"));
    ASSERT_TRUE(c.waitFor("onc", 2)) << server.log();
}

TEST(ConnectionE2E, GateNamesTheConnectorAndReconnectionsGoStraightThere) {
    ServerProcess server({"--gate-port", "0"});
    // Port 0 asks for a free port; the number actually taken is read back here.
    ASSERT_GT(server.port("gate"), 0);
    ClientHarness c;
    auto client = c.makeClient("127.0.0.1", server.port("gate"), /*useGate=*/true);
    client->connect();
    ASSERT_TRUE(c.waitFor("onc")) << server.log();
    EXPECT_TRUE(c.logged("FROM GateConnecter : Host Found!"));
    // The client was given the gate's port only, so ending on the connector's port shows that it
    // followed the gate's answer.
    EXPECT_EQ(client->getConnectionHandler()->getConnectedPort(), server.wsPort());
    EXPECT_EQ(server.received("gate.gateHandler.queryEntry"), 1);

    server.action({{"do", "close"}});
    ASSERT_TRUE(c.waitFor("onc", 2)) << server.log();
    EXPECT_EQ(server.received("gate.gateHandler.queryEntry"), 1) << "no second gate query";
    EXPECT_EQ(client->getConnectionHandler()->getConnectedPort(), server.wsPort());
}

TEST(ConnectionE2E, GateThatCannotBeReachedIsErr) {
    int port;
    {
        ServerProcess gone;
        port = gone.wsPort();
    }
    ClientHarness c;
    auto client = c.makeClient("127.0.0.1", port, /*useGate=*/true);
    client->connect();
    ASSERT_TRUE(c.waitFor("err"));
    EXPECT_TRUE(c.logged("FROM : PomeloWebSocket : Host and port not found!!"));
    c.runFor(3);
    EXPECT_EQ(c.heard.size(), 1u);
    EXPECT_FALSE(client->getConnectionState());
}

TEST(ConnectionE2E, DisconnectAnnouncesOdisThenFindsNoHost) {
    ServerProcess server;
    ClientHarness c;
    auto client = c.makeClient("127.0.0.1", server.wsPort());
    client->connect();
    ASSERT_TRUE(c.waitFor("onc"));
    client->disconnect();
    ASSERT_TRUE(c.waitFor("odis"));
    // The loss leads to the usual paced attempt, which finds no host after a disconnect and ends
    // in "err".
    ASSERT_TRUE(c.waitFor("err"));
    EXPECT_TRUE(c.logged("FROM ConnectionHandler : host not found!"));
    // The attempt comes about 2000 ms after "odis"; 1900 leaves 100 ms of slack.
    EXPECT_GE(c.nth("err", 0)->atMs - c.nth("odis", 0)->atMs, 1900);
    client->connect();  // connects again to the facade's address
    ASSERT_TRUE(c.waitFor("onc", 2));
}

}  // namespace

namespace {

TEST(ConnectionE2E, SecondConnectWhileAnAttemptIsPendingAbandonsTheFirst) {
    ServerProcess server;
    ClientHarness c;
    auto client = c.makeClient("127.0.0.1", server.wsPort());
    client->connect();
    // No frame is run between the two calls, so the first attempt is still pending when the second
    // replaces it.
    client->connect();
    ASSERT_TRUE(c.waitFor("onc"));
    // "onc" trails its handshake by 2000 ms; 3 s more gives an abandoned attempt time to announce
    // itself.
    c.runFor(3);
    EXPECT_EQ(c.count("onc"), 1);
    EXPECT_EQ(c.count("err") + c.count("odis"), 0);
    const auto s = server.status();
    ASSERT_TRUE(s.contains("connections")) << s.dump();
    EXPECT_EQ(s["connections"].size(), 1u) << "one socket followed, the other let go: " << s.dump();
}

}  // namespace
