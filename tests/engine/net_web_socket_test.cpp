#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/dispatch.h"
#include "engine/net/web_socket_client.h"
#include "support/log_capture.h"
#include "support/net_peer.h"
#include "support/net_test_ca.h"
#include "support/net_wait.h"
#include "support/tcp_sockets.h"

using engine::net::NetLoop;
using engine::net::NetOptions;
using engine::net::WebSocketClient;
using engine::net::WsConnectParams;
using engine::net::WsEvent;
using Type = engine::net::WsEvent::Type;
using testnet::pumpFor;
using testnet::pumpUntil;

namespace {

// Covers the server's side only: the certificate the peer presents. What the client trusts is
// chosen separately, per connection.
testnet::PeerOptions tlsOptions(const testnet::TestCa& ca) {
    testnet::PeerOptions o;
    o.certFile = ca.certFile();
    o.keyFile = ca.keyFile();
    return o;
}

// Collects events in arrival order. The listener captures this, so a Recorder must stay at the
// same address and outlive any delivery to it.
struct Recorder {
    std::vector<WsEvent> events;
    WebSocketClient::Listener listener() {
        return [this](const WsEvent& e) { events.push_back(e); };
    }
    int count(Type t) const {
        int n = 0;
        for (auto& e : events) n += e.type == t;
        return n;
    }
    // Either type is final, so tests add the two counts and expect exactly 1.
    bool ended() const { return count(Type::Close) + count(Type::Error) > 0; }
    // Needs at least one recorded event, so callers first wait for one.
    const WsEvent& last() const { return events.back(); }
};

class WebSocketTest : public ::testing::Test {
protected:
    // The defaulted parameter lets plain tests use standard options while a derived fixture passes
    // its own.
    explicit WebSocketTest(NetOptions o = {}) : loop(dispatcher, o) {}

    // Connects and pumps until the first event, whatever it is. That may be Open, Close or Error,
    // so callers must check events[0] before they rely on the connection.
    std::unique_ptr<WebSocketClient> open(const std::string& address, int port, Recorder& rec,
                                          std::optional<std::string> caFile = std::nullopt) {
        auto c = WebSocketClient::connect(loop, WsConnectParams{address, port, caFile}, rec.listener());
        EXPECT_TRUE(pumpUntil(loop, [&] { return !rec.events.empty(); }));
        return c;
    }

    engine::Dispatcher dispatcher;
    NetLoop loop;
};

TEST_F(WebSocketTest, SendsMaskedTextFramesAndReceivesBothFrameTypes) {
    testnet::WsPeer peer;
    Recorder rec;
    auto ws = open("ws://127.0.0.1", peer.port(), rec);
    ASSERT_EQ(rec.events.at(0).type, Type::Open);
    EXPECT_EQ(ws->state(), WebSocketClient::State::Open);

    // The peer is a conforming server: it fails the connection on an unmasked client frame.
    ASSERT_TRUE(ws->send("hello"));
    // The explicit length of 10 keeps the embedded zero byte: 3 letters, the zero, 4 more
    // characters and the 2 bytes of one UTF-8 character. Built from the literal alone, the string
    // would end after "nul".
    ASSERT_TRUE(ws->send(std::string("nul\0and \xc3\xa9", 10)));
    // The peer answers this prefix by returning the remaining bytes in a binary frame. Those bytes
    // are valid UTF-8 because they travel out in a text frame.
    ASSERT_TRUE(ws->send("binary:\x01\x02\xc3\xbe"));
    ASSERT_TRUE(pumpUntil(loop, [&] { return rec.count(Type::Message) == 3; }));
    // Index 0 holds Open, so replies start at 1 and follow the order of sending.
    EXPECT_EQ(rec.events[1].data, "hello");
    EXPECT_FALSE(rec.events[1].binary);
    EXPECT_EQ(rec.events[2].data, std::string("nul\0and \xc3\xa9", 10));
    EXPECT_EQ(rec.events[3].data, "\x01\x02\xc3\xbe");
    EXPECT_TRUE(rec.events[3].binary);
    auto got = peer.received();
    ASSERT_EQ(got.size(), 3u);
    for (auto& m : got) EXPECT_TRUE(m.text) << "every send is a text frame";
    EXPECT_EQ(peer.hostHeaders().at(0), "127.0.0.1:" + std::to_string(peer.port()));

    ws->close();
    ws->close();  // a second close does nothing
    EXPECT_FALSE(ws->send("late")) << "nothing is queued once closing";
    ASSERT_TRUE(pumpUntil(loop, [&] { return rec.ended(); }));
    EXPECT_EQ(rec.last().type, Type::Close);
    EXPECT_EQ(rec.last().code, 1000);
    // The client's Close event does not guarantee that the peer has already recorded the code,
    // hence the second wait.
    ASSERT_TRUE(pumpUntil(loop, [&] { return !peer.closeCodes().empty(); }));
    EXPECT_EQ(peer.closeCodes().at(0), 1000);
    pumpFor(loop, 0.1);
    EXPECT_EQ(rec.count(Type::Close) + rec.count(Type::Error), 1) << "one ending event";
}

TEST_F(WebSocketTest, FramesQueuedBeforeCloseAreSentFirst) {
    testnet::WsPeer peer;
    Recorder rec;
    auto ws = open("ws://localhost", peer.port(), rec);
    ASSERT_EQ(rec.events.at(0).type, Type::Open);
    // There is no pump between these sends and the close, so a close that discarded waiting frames
    // would leave the peer with fewer than 20.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(ws->send("quiet"));
    ws->close();
    ASSERT_TRUE(pumpUntil(loop, [&] { return rec.ended() && !peer.closeCodes().empty(); }));
    EXPECT_EQ(peer.received().size(), 20u);
    EXPECT_EQ(rec.last().code, 1000);
}

// How a connection ends, by what the peer or the network does.
struct EndingCase {
    const char* name;
    const char* trigger;  // message sent once open
    Type type;
    std::optional<int> code;
    const char* cause = nullptr;  // logged once, where the client understands it
};

class WebSocketEndingTest : public WebSocketTest, public ::testing::WithParamInterface<EndingCase> {
protected:
    WebSocketEndingTest() : WebSocketTest(smallCap()) {}
    // Static because its result is handed to the base constructor before this class's own part
    // exists.
    static NetOptions smallCap() {
        NetOptions o;
        o.maxMessageBytes = 4096;
        return o;
    }
};

TEST_P(WebSocketEndingTest, EndsWithOneEvent) {
    const auto& c = GetParam();
    testnet::WsPeer peer;
    Recorder rec;
    testsupport::LogCapture log;
    auto ws = open("ws://127.0.0.1", peer.port(), rec);
    ASSERT_EQ(rec.events.at(0).type, Type::Open);
    ASSERT_TRUE(ws->send(c.trigger));
    ASSERT_TRUE(pumpUntil(loop, [&] { return rec.ended(); }));
    pumpFor(loop, 0.1);
    EXPECT_EQ(rec.count(Type::Close) + rec.count(Type::Error), 1);
    EXPECT_EQ(rec.last().type, c.type) << rec.last().reason;
    EXPECT_EQ(rec.last().code, c.code) << rec.last().reason;
    EXPECT_EQ(rec.count(Type::Message), 0) << "an oversized message is not delivered";
    EXPECT_EQ(ws->state(), WebSocketClient::State::Closed);
    EXPECT_FALSE(ws->send("after"));
    if (c.cause) {
        EXPECT_EQ(log.with({"[warn]", c.cause}).size(), 1u) << ::testing::PrintToString(log.lines);
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, WebSocketEndingTest,
                         ::testing::Values(EndingCase{"ServerCloses", "close:4001", Type::Close, 4001},
                                           EndingCase{"ConnectionCut", "drop", Type::Close, 1006},
                                           EndingCase{"MessageOverCap", "big:5000", Type::Close, 1009,
                                                      "larger than net.ws.maxMessageBytes (4096 bytes)"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Differs from a connection cut after opening, which reports 1006: here no WebSocket connection
// ever existed, so the code stays empty.
TEST_F(WebSocketTest, NobodyListeningIsACloseWithoutCode) {
    int port;
    {
        testnet::WsPeer gone;  // a port that was free a moment ago and is closed now
        port = gone.port();
    }
    Recorder rec;
    auto ws = open("ws://127.0.0.1", port, rec);
    pumpFor(loop, 0.1);
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.last().type, Type::Close);
    EXPECT_FALSE(rec.last().code.has_value());
    EXPECT_FALSE(ws->send("x"));
}

// A server that answers but declines is told apart from one that is absent: this gives Error with
// the HTTP status in the reason, while a closed port gives Close.
TEST_F(WebSocketTest, RefusedUpgradeIsAnError) {
    testnet::PeerOptions refusing;
    refusing.refuseUpgrade = true;
    testnet::WsPeer peer(refusing);
    Recorder rec;
    auto ws = open("ws://127.0.0.1", peer.port(), rec);
    pumpFor(loop, 0.1);
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.last().type, Type::Error);
    EXPECT_NE(rec.last().reason.find("403"), std::string::npos) << rec.last().reason;
}

TEST_F(WebSocketTest, UnusableAddressesAreErrorsReportedLater) {
    // The cases cover a wrong scheme, a missing host, a space in host or path, line breaks that
    // would otherwise run into the request headers, ports outside 1 to 65535, and an unclosed IPv6
    // bracket.
    const std::pair<const char*, int> cases[] = {
        {"http://127.0.0.1", 80},    {"ws://", 80},         {"ws://bad host", 80},
        {"ws://a\r\nX-Evil: 1", 80}, {"ws://127.0.0.1", 0}, {"ws://127.0.0.1", 70000},
        {"wss://[::1", 443},         {"ws://h/pa th", 80},
    };
    for (auto [address, port] : cases) {
        Recorder rec;
        // Even a hopeless address returns normally from connect; the failure arrives as an event
        // on a later pump, so callers handle errors in one place.
        auto ws = WebSocketClient::connect(loop, WsConnectParams{address, port, {}}, rec.listener());
        EXPECT_TRUE(rec.events.empty()) << "never reported from inside connect: " << address;
        ASSERT_TRUE(pumpUntil(loop, [&] { return rec.ended(); })) << address;
        EXPECT_EQ(rec.last().type, Type::Error) << address;
        EXPECT_EQ(rec.events.size(), 1u) << address;
    }
}

TEST(WsAddressTest, SplitsSchemeHostAndPath) {
    auto a = engine::net::parseWsAddress("wss://game.example/socket");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->secure);
    EXPECT_EQ(a->host, "game.example");
    EXPECT_EQ(a->path, "/socket");
    // The brackets only delimit an IPv6 address and are stripped from host, and a missing path
    // becomes "/".
    auto b = engine::net::parseWsAddress("ws://[::1]");
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->secure);
    EXPECT_EQ(b->host, "::1");
    EXPECT_EQ(b->path, "/");
    // The scheme is matched in lower case only, and user information before the host is rejected.
    EXPECT_FALSE(engine::net::parseWsAddress("WS://host"));
    EXPECT_FALSE(engine::net::parseWsAddress("ws://user@host"));
}

TEST_F(WebSocketTest, ListenerMayDropTheClientAndTheClientMayOutliveItsLoop) {
    testnet::WsPeer peer;
    Recorder rec;
    std::unique_ptr<WebSocketClient> ws;
    // Capturing ws by reference works because no event arrives inside connect, so ws is already
    // assigned when this runs. The event is copied before the reset, so nothing of e is read once
    // the client is gone.
    ws = WebSocketClient::connect(loop, WsConnectParams{"ws://127.0.0.1", peer.port(), {}}, [&](const WsEvent& e) {
        rec.events.push_back(e);
        ws.reset();  // from inside its own event
    });
    ASSERT_TRUE(pumpUntil(loop, [&] { return !rec.events.empty(); }));
    EXPECT_EQ(rec.events[0].type, Type::Open);
    EXPECT_FALSE(ws);
    // The client object no longer exists, so the closing handshake is carried on by the loop,
    // which must still be pumped.
    ASSERT_TRUE(pumpUntil(loop, [&] { return !peer.closeCodes().empty(); }));
    EXPECT_EQ(peer.closeCodes().at(0), 1000) << "a dropped open client still closes politely";
    EXPECT_EQ(rec.events.size(), 1u) << "nothing is reported after the drop";

    // Dropped while connecting, and kept after its loop is gone: neither may crash or report.
    Recorder quiet;
    auto pending = WebSocketClient::connect(loop, WsConnectParams{"ws://127.0.0.1", peer.port(), {}}, quiet.listener());
    pending.reset();
    pumpFor(loop, 0.05);
    EXPECT_TRUE(quiet.events.empty());
    // This time the loop dies first. Afterwards send must return false, and close and the
    // destructor must cope without a loop. The Recorder is shared with the attempt above, so its
    // final check covers both.
    auto loop2 = std::make_unique<NetLoop>(dispatcher);
    auto orphan =
        WebSocketClient::connect(*loop2, WsConnectParams{"ws://127.0.0.1", peer.port(), {}}, quiet.listener());
    loop2->poll();
    loop2.reset();
    EXPECT_FALSE(orphan->send("x"));
    orphan->close();
    orphan.reset();
    EXPECT_TRUE(quiet.events.empty());
}

// Quitting drops the client and then the loop at once, with no frame in between to poll.
TEST_F(WebSocketTest, LoopThatGoesLetsDroppedConnectionsCloseWithTheirHandshake) {
    testnet::WsPeer peer;
    for (const bool closedFirst : {false, true}) {
        // The peer serves both rounds and its list keeps growing, so each round compares with its
        // own starting size: 0 then 1, and 1 then 2.
        const std::size_t before = peer.closeCodes().size();
        auto quitting = std::make_unique<NetLoop>(dispatcher);
        Recorder rec;
        auto ws =
            WebSocketClient::connect(*quitting, WsConnectParams{"ws://127.0.0.1", peer.port(), {}}, rec.listener());
        ASSERT_TRUE(pumpUntil(*quitting, [&] { return !rec.events.empty(); }));
        ASSERT_EQ(rec.last().type, Type::Open);
        if (closedFirst) ws->close();
        ws.reset();
        quitting.reset();
        // With the loop gone there is nothing left to pump, so the test sleeps and polls the peer,
        // for five seconds at most. The handshake therefore has to be completed by the loop's
        // destruction.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (peer.closeCodes().size() == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(peer.closeCodes().size(), before + 1) << (closedFirst ? "closed, then dropped" : "dropped");
        EXPECT_EQ(peer.closeCodes().back(), 1000);
        EXPECT_EQ(rec.events.size(), 1u) << "nothing is reported while the loop goes";
    }
}

TEST_F(WebSocketTest, CloseBeforeOpenEndsTheAttempt) {
    testnet::WsPeer peer;
    Recorder rec;
    auto ws = WebSocketClient::connect(loop, WsConnectParams{"ws://127.0.0.1", peer.port(), {}}, rec.listener());
    // Called before the first pump, while the attempt is still pending. Even then the ending is
    // deferred, and it counts as a Close, not an Error.
    ws->close();
    EXPECT_TRUE(rec.events.empty());
    ASSERT_TRUE(pumpUntil(loop, [&] { return rec.ended(); }));
    pumpFor(loop, 0.1);
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.last().type, Type::Close);
}

// wss: the certificate must chain to a trusted root and name the host connected to.
struct TlsCase {
    const char* name;
    const char* address;
    // Selects which roots the client trusts; the peer's certificate is the same in every case.
    enum { TestCa, OtherCa, SystemRoots } trust;
    Type expected;
};

class WebSocketTlsTest : public WebSocketTest, public ::testing::WithParamInterface<TlsCase> {};

TEST_P(WebSocketTlsTest, VerifiesChainAndHostName) {
    const auto& c = GetParam();
    // The two authorities differ only in identity, both naming localhost, so a rejection of the
    // second one comes from the chain check.
    testnet::TestCa ca({"localhost"});
    testnet::TestCa other({"localhost"});
    testnet::WsPeer peer(tlsOptions(ca));
    std::optional<std::string> trust;
    if (c.trust == TlsCase::TestCa) trust = ca.caFile();
    if (c.trust == TlsCase::OtherCa) trust = other.caFile();
    if (c.trust == TlsCase::SystemRoots) trust = "";
    Recorder rec;
    auto ws = open(c.address, peer.port(), rec, trust);
    ASSERT_EQ(rec.events.at(0).type, c.expected) << rec.events[0].reason;
    if (c.expected == Type::Open) {
        ASSERT_TRUE(ws->send("over tls"));
        ASSERT_TRUE(pumpUntil(loop, [&] { return rec.count(Type::Message) == 1; }));
        EXPECT_EQ(rec.events[1].data, "over tls");
    } else {
        EXPECT_TRUE(peer.received().empty()) << "nothing is sent to an unverified server";
    }
}

INSTANTIATE_TEST_SUITE_P(Tls, WebSocketTlsTest,
                         ::testing::Values(TlsCase{"RightHost", "wss://localhost", TlsCase::TestCa, Type::Open},
                                           TlsCase{"WrongHost", "wss://127.0.0.1", TlsCase::TestCa, Type::Error},
                                           TlsCase{"UnknownCa", "wss://localhost", TlsCase::OtherCa, Type::Error},
                                           TlsCase{"NotInSystemRoots", "wss://localhost", TlsCase::SystemRoots,
                                                   Type::Error}),
                         [](const auto& info) { return std::string(info.param.name); });

// Frames and intents are a few bytes each: neither ws nor wss holds them back for the peer's delayed
// acknowledgement.
TEST_F(WebSocketTest, ConnectionsSendSmallFramesAtOnce) {
    testnet::TestCa ca({"localhost"});
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "wss" : "ws");
        testnet::WsPeer peer(secure ? tlsOptions(ca) : testnet::PeerOptions{});
        Recorder rec;
        auto ws = open(secure ? "wss://localhost" : "ws://127.0.0.1", peer.port(), rec,
                       secure ? std::optional(ca.caFile()) : std::nullopt);
        ASSERT_EQ(rec.events.at(0).type, Type::Open) << rec.events[0].reason;
        const auto sockets = testsupport::connectedSockets(0, peer.port());
        ASSERT_EQ(sockets.size(), 1u) << "the client's end of the one connection";
        EXPECT_EQ(testsupport::noDelay(sockets[0]), true);
    }
}

// The trusted roots are read once a process: every connection with the same roots shares one context.
TEST_F(WebSocketTest, ConnectionsWithTheSameRootsShareOneTlsContext) {
    testnet::TestCa ca({"localhost"});
    testnet::WsPeer peer(tlsOptions(ca));
    // The counter covers the whole process and earlier tests may have raised it, so only the
    // difference is meaningful.
    const std::size_t before = engine::net::tlsContextsMade();
    Recorder first, second, third;
    auto a = open("wss://localhost", peer.port(), first, ca.caFile());
    auto b = open("wss://localhost", peer.port(), second, ca.caFile());
    // Dropping one user of the context before the third connection shows that sharing does not
    // depend on the first client staying alive.
    a.reset();
    auto c = open("wss://localhost", peer.port(), third, ca.caFile());
    for (auto* rec : {&first, &second, &third}) EXPECT_EQ(rec->events.at(0).type, Type::Open) << rec->events[0].reason;
    EXPECT_EQ(engine::net::tlsContextsMade() - before, 1u);
}

TEST_F(WebSocketTest, UnreadableCaFileIsAnError) {
    testnet::TestCa ca;
    testnet::WsPeer peer(tlsOptions(ca));
    Recorder rec;
    auto ws = open("wss://localhost", peer.port(), rec, ca.dir().string() + "/missing.pem");
    EXPECT_EQ(rec.events.at(0).type, Type::Error);
    // No connection reached the peer, so the failure comes before any network traffic instead of
    // falling back to other roots.
    EXPECT_EQ(peer.connections(), 0);
}

}  // namespace
