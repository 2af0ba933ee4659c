// The server as a child process on loopback, spoken to by the tests' own client.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "support/test_client.h"

namespace {

using namespace server_test;

// Works only while a test is running, as GoogleTest has no current test otherwise. The name keeps
// each test's server directory apart from the others.
std::string testName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// Each test calls startServer itself, because the flags differ, and then asks the running process
// for its ports by name. The server's behaviour is changed through the control port while ordinary
// clients watch the effect.
class ServerTest : public ::testing::Test {
protected:
    // Returns void because ASSERT_TRUE needs that. The directory is made fresh here and not on a
    // later start() of the same process, which is what lets a test restart the server on its old
    // data.
    void startServer(const std::vector<std::string>& args = {}) {
        server = std::make_unique<ServerProcess>(freshDir(testName()));
        ASSERT_TRUE(server->start(args)) << server->log();
    }
    // Runs after a failed assertion too, so the child process does not outlive its test. The exit
    // code is checked each time, which makes a clean stop part of every test that started a server
    // here.
    void TearDown() override {
        if (server) {
            EXPECT_EQ(server->stop(), 0) << "the server did not stop cleanly on SIGTERM\n" << server->log();
        }
    }
    // Posts to the control port. A refused call shows up as "httpStatus" in the returned JSON, so
    // tests check that the key is absent to be sure a switch or action was accepted.
    json control(const std::string& target, const json& body) {
        return postJson(server->port("control"), target, body);
    }

    std::unique_ptr<ServerProcess> server;
};

TEST_F(ServerTest, HandshakeRepliesWithTheHeartbeatSettings) {
    startServer({"--heartbeat", "4", "--timeout", "9"});
    WsClient c;
    ASSERT_TRUE(c.connect(server->port("ws"))) << c.lastError();
    const json reply = c.handshake();
    EXPECT_EQ(reply["code"], 200) << reply;
    EXPECT_EQ(reply["sys"]["heartbeat"], 4);
    EXPECT_EQ(reply["sys"]["timeout"], 9);
    // The route dictionary is sent only when the server runs with --use-dict.
    EXPECT_FALSE(reply["sys"].contains("dict"));
    EXPECT_FALSE(reply["sys"].contains("protos"));
    EXPECT_TRUE(reply["user"].is_object());
    // The first heartbeat follows the acknowledgement.
    auto p = c.nextPackage();
    ASSERT_TRUE(p);
    // This is the package type, where 3 is a heartbeat. The message type inside a data package is
    // numbered separately, and there 3 is a push.
    EXPECT_EQ(p->type, 3);
    EXPECT_TRUE(p->body.empty());
}

// Both clients shake hands alike and differ only in answering heartbeats, so the time-out of 3
// seconds must hit one and spare the other.
TEST_F(ServerTest, HeartbeatsKeepAClientAndSilenceClosesIt) {
    startServer({"--heartbeat", "1", "--timeout", "3"});
    WsClient answering, silent;
    ASSERT_TRUE(answering.connect(server->port("ws")));
    ASSERT_TRUE(silent.connect(server->port("ws")));
    ASSERT_EQ(answering.handshake()["code"], 200);
    ASSERT_EQ(silent.handshake()["code"], 200);
    // Answer every heartbeat until the silent one has been let go.
    const auto end = std::chrono::steady_clock::now() + 30s;
    int beats = 0;
    // The time limit keeps a server that never closes the silent client from hanging the test.
    while (!silent.closed() && std::chrono::steady_clock::now() < end) {
        if (auto p = answering.nextPackage(200ms); p && p->type == 3) {
            ++beats;
            answering.send(clientPackage(3, {}));
        }
        // The silent client still reads, so that it notices the close, but it sends nothing.
        silent.nextFrame(50ms);
    }
    EXPECT_TRUE(silent.closed());
    EXPECT_GE(beats, 2);
    EXPECT_FALSE(answering.closed());
    // An answered request shows that the connection still works, which closed() alone would not.
    EXPECT_EQ(answering.request(1, "gate.gateHandler.queryEntry", {{"uid", "x"}})["code"], 200);
}

TEST_F(ServerTest, ResponsesCarryTheirRequestIdsAndNotificationsGetNone) {
    startServer();
    WsClient c;
    ASSERT_TRUE(c.connect(server->port("ws")));
    ASSERT_EQ(c.handshake()["code"], 200);
    // Text and binary frames alike; a notification in between is never answered.
    c.send(clientRequest(7, "gate.gateHandler.queryEntry", {{"uid", "a"}}), true);
    c.send(clientNotify("connector.entryHandler.replaceData", json::object()));
    // 300 does not fit in one byte, so this covers an id longer than the small ones around it. The
    // name holds a two-byte UTF-8 character to test the text encoding on the same trip.
    c.send(clientRequest(300, "connector.entryHandler.isUsernameExists", {{"username", "jos\xC3\xA9"}}));
    c.send(clientRequest(9, "no.such.route", json::object()));
    std::vector<std::uint32_t> ids;
    json byId;
    for (int i = 0; i < 3; ++i) {
        auto m = c.nextMessage();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->type, 2);
        ids.push_back(m->id);
        byId[std::to_string(m->id)] = m->body;
    }
    // The answers come in the order of the requests, not of their ids.
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{7, 300, 9}));
    EXPECT_EQ(byId["7"]["port"], server->port("ws"));
    EXPECT_EQ(byId["300"]["isExists"], false);
    EXPECT_EQ(byId["9"]["code"], 404);
    // Half a second of silence after the three answers shows that the notification got none.
    EXPECT_FALSE(c.nextMessage(500ms));
    // The strencoded name reached the server as the UTF-8 text the client meant.
    EXPECT_NE(server->log().find("\"username\":\"jos\xC3\xA9\""), std::string::npos) << server->log();
    const json status = json::parse(httpRequest(server->port("control"), "GET", "/status").body, nullptr, false);
    // The count proves that the notification arrived and was handled, so the missing answer is not
    // just a lost message.
    EXPECT_EQ(status["received"]["connector.entryHandler.replaceData"], 1);
}

// Five broken inputs go out on one connection, and the valid request at the end must still be
// answered. Only the two whose id can be read get an error reply.
TEST_F(ServerTest, MalformedPackagesAreDroppedAndTheConnectionLives) {
    startServer();
    WsClient c;
    ASSERT_TRUE(c.connect(server->port("ws")));
    ASSERT_EQ(c.handshake()["code"], 200);
    c.send(clientPackage(4, {0x00}));                         // request without id
    // After the first byte come id 2, a route length of 1, the route "r" and one body byte. The id
    // is readable although the body is not, so the server can address its error.
    c.send(clientPackage(4, {0x00, 0x02, 0x01, 'r', 0xFF}));  // body not strencoded
    // Sent raw, without clientPackage, because the length must be wrong: the three length bytes
    // say 9 and only two bytes follow.
    c.send({4, 0, 0, 9, 1, 2});                               // announces more than it holds
    c.send(clientPackage(9, {}));                             // unknown package type
    auto bad = clientRequest(3, "connector.entryHandler.entry", json::object());
    bad.back() = '!';  // body no longer JSON
    c.send(bad);
    // Requests with a broken body are still answered, so their callers do not wait for ever.
    for (std::uint32_t id : {2u, 3u}) {
        auto m = c.nextMessage();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->id, id);
        EXPECT_TRUE(m->body.contains("error"));
    }
    EXPECT_EQ(c.request(4, "gate.gateHandler.queryEntry", json::object())["code"], 200);
}

TEST_F(ServerTest, RouteDictionaryWhenAsked) {
    startServer({"--use-dict", "--dict-version", "v7"});
    WsClient c;
    ASSERT_TRUE(c.connect(server->port("ws")));
    const json reply = c.handshake();
    ASSERT_EQ(reply["sys"]["useDict"], true) << reply;
    EXPECT_EQ(reply["sys"]["dictVersion"], "v7");
    // The codes are read from the handshake, so the test does not depend on how the server numbers
    // its routes.
    const int entryCode = reply["sys"]["dict"]["connector.entryHandler.entry"];
    const int chatCode = reply["sys"]["dict"]["onChat"];
    c.send(clientRequestCode(5, std::uint16_t(entryCode), {{"e", 1}}));
    auto m = c.nextMessage();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->id, 5u);
    // A uid in the reply shows that the number was resolved to the entry route.
    EXPECT_TRUE(m->body.contains("uid")) << m->body;
    // A code outside the dictionary ends like an unknown route name, with 404.
    c.send(clientRequestCode(6, 999, json::object()));
    m = c.nextMessage();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->body["code"], 404);
    // Pushes of a route in the dictionary come compressed.
    ASSERT_FALSE(
        control("/action", {{"do", "push"}, {"route", "onChat"}, {"body", {{"t", 5}}}}).contains("httpStatus"));
    m = c.nextMessage();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, 3);
    // The push carries the number from the handshake in place of the route's name.
    EXPECT_EQ(m->routeCode, chatCode);
    EXPECT_EQ(m->body["t"], 5);
}

TEST_F(ServerTest, GateNamesTheConnector) {
    startServer({"--gate-host", "localhost"});
    WsClient gate;
    ASSERT_TRUE(gate.connect(server->port("gate")));
    ASSERT_EQ(gate.handshake()["code"], 200);
    // The query's own bytes: id 4, plain route.
    const json answer = gate.request(4, "gate.gateHandler.queryEntry", {{"uid", "orbenwick"}});
    // The whole object is compared, so an additional field would fail too. The port is that of the
    // ws listener, not of the gate that was asked.
    EXPECT_EQ(answer, (json{{"code", 200}, {"host", "localhost"}, {"port", server->port("ws")}}));
}

TEST_F(ServerTest, HandshakeRefusalCodes) {
    startServer();
    // Each code gets a new client, since a handshake belongs to one connection; the switch takes
    // effect without a restart.
    for (int code : {501, 500}) {
        ASSERT_FALSE(control("/switches", {{"handshakeCode", code}}).contains("httpStatus"));
        WsClient c;
        ASSERT_TRUE(c.connect(server->port("ws")));
        const json reply = c.handshake();
        // A refusal holds the code alone, with no sys or user part.
        EXPECT_EQ(reply, (json{{"code", code}})) << code;
    }
}

TEST_F(ServerTest, RefusedUpgradeAndRefusedConnections) {
    startServer();
    ASSERT_FALSE(control("/switches", {{"refuseUpgrade", true}}).contains("httpStatus"));
    WsClient upgrade;
    EXPECT_FALSE(upgrade.connect(server->port("ws")));
    // The connection is accepted here and the refusal comes as an HTTP 403 to the upgrade.
    EXPECT_NE(upgrade.lastError().find("403"), std::string::npos) << upgrade.lastError();

    // The upgrade switch is turned off in the same call, so the next failure can only come from
    // refused connections.
    control("/switches", {{"refuseUpgrade", false}, {"refuseConnections", true}});
    WsClient refused;
    EXPECT_FALSE(refused.connect(server->port("ws")));

    control("/switches", {{"refuseConnections", false}});
    WsClient fine;
    EXPECT_TRUE(fine.connect(server->port("ws"))) << fine.lastError();
    // A value of the wrong type is answered with 400.
    EXPECT_EQ(control("/switches", {{"handshakeCode", "x"}})["httpStatus"], 400);
}

TEST_F(ServerTest, CloseAndKickActions) {
    startServer();
    WsClient a, b;
    ASSERT_TRUE(a.connect(server->port("ws")));
    ASSERT_TRUE(b.connect(server->port("ws")));
    ASSERT_EQ(a.handshake()["code"], 200);
    ASSERT_EQ(b.handshake()["code"], 200);
    // The kick is addressed by uid, and a client learns its uid by entering. The other client
    // never enters and so cannot be meant.
    const json entered = b.request(1, "connector.entryHandler.entry", {{"e", 1}});
    ASSERT_TRUE(entered.contains("uid"));

    // Only the named player is kicked: a KICK package, then the close.
    control("/action", {{"do", "kick"}, {"uid", entered["uid"]}});
    bool sawKick = false;
    while (auto p = b.nextPackage(5s)) sawKick = sawKick || p->type == 5;
    // Other packages may come around the kick, so the loop above remembers having seen one and
    // does not rely on its being the last.
    EXPECT_TRUE(sawKick);
    EXPECT_TRUE(b.waitClosed(10s));
    EXPECT_FALSE(a.closed());

    // Without a uid the action closes the client that is still connected.
    control("/action", {{"do", "close"}});
    EXPECT_TRUE(a.waitClosed(10s));
    EXPECT_EQ(control("/action", {{"do", "explode"}})["httpStatus"], 400);
}

// Four requests give four answers again: one late, none for the dropped one, two for the
// duplicated one and one plain, 1 + 0 + 2 + 1 = 4. Received in the order 3, 3, 4, 1 they show all
// three switches at once.
TEST_F(ServerTest, DelayedDroppedAndDuplicatedResponses) {
    startServer();
    WsClient c;
    ASSERT_TRUE(c.connect(server->port("ws")));
    ASSERT_EQ(c.handshake()["code"], 200);
    control("/switches", {{"delay", {{"connector.entryHandler.isUsernameExists", 3000}}},
                          {"drop", {"connector.entryHandler.purchaseChar"}},
                          {"duplicate", {"connector.entryHandler.boost"}}});
    c.send(clientRequest(1, "connector.entryHandler.isUsernameExists", {{"username", "abcd"}}));
    c.send(clientRequest(2, "connector.entryHandler.purchaseChar", {{"id", "a1"}}));
    c.send(clientRequest(3, "connector.entryHandler.boost", {{"key", "k"}}));
    c.send(clientRequest(4, "gate.gateHandler.queryEntry", json::object()));
    std::vector<std::uint32_t> order;
    for (int i = 0; i < 4; ++i)
        if (auto m = c.nextMessage(20s)) order.push_back(m->id);
    // The delayed answer comes after those sent later; the dropped one never.
    EXPECT_EQ(order, (std::vector<std::uint32_t>{3, 3, 4, 1}));
    // A further second of silence rules out a late answer to request 2 or a third copy of 3.
    EXPECT_FALSE(c.nextMessage(1s));
}

TEST_F(ServerTest, StoppedHeartbeatsLeaveASilentClientOpen) {
    startServer({"--heartbeat", "1", "--timeout", "2"});
    // Set before the client connects, because the first heartbeat would otherwise follow straight
    // after the handshake.
    control("/switches", {{"stopHeartbeats", true}});
    WsClient c;
    ASSERT_TRUE(c.connect(server->port("ws")));
    ASSERT_EQ(c.handshake()["code"], 200);
    // Well past the time-out: no heartbeat came and the connection is still there.
    EXPECT_FALSE(c.nextPackage(5s));
    // The 5 seconds waited are more than twice the time-out of 2, so a server still counting would
    // have closed the connection by now.
    EXPECT_FALSE(c.closed());
    control("/switches", {{"stopHeartbeats", false}});
    // Heartbeats resume on the connection that is already open; no new handshake is needed.
    auto p = c.nextPackage(10s);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->type, 3);
}

// Both pushes are accepted during the pause and held back. Nothing lifts the pause explicitly: it
// runs out, and the pushes then arrive in the order they were sent.
TEST_F(ServerTest, PushesWaitWhilePaused) {
    startServer();
    WsClient c;
    ASSERT_TRUE(c.connect(server->port("ws")));
    ASSERT_EQ(c.handshake()["code"], 200);
    control("/switches", {{"pausePushes", 2}});
    control("/action", {{"do", "push"}, {"route", "onChat"}, {"body", {{"t", 1}}}});
    control("/action", {{"do", "push"}, {"route", "onActorLeave"}, {"body", {{"name", "x"}}}});
    EXPECT_FALSE(c.nextMessage(1s));
    auto first = c.nextMessage(10s);
    auto second = c.nextMessage(10s);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->route, "onChat");
    EXPECT_EQ(second->route, "onActorLeave");
    EXPECT_EQ(second->body["name"], "x");
}

TEST_F(ServerTest, EntryIdsAreKeptAcrossARestart) {
    startServer();
    // Declared outside the block so that the reply outlives the client, whose connection is gone
    // before the server stops.
    json first;
    {
        WsClient c;
        ASSERT_TRUE(c.connect(server->port("ws")));
        ASSERT_EQ(c.handshake()["code"], 200);
        first = c.request(1, "connector.entryHandler.entry", {{"e", 1}});
        ASSERT_TRUE(first.contains("uid") && first.contains("secid")) << first;
    }
    ASSERT_EQ(server->stop(), 0);
    const std::string secid = first["secid"];
    EXPECT_EQ(server->log().find(secid), std::string::npos) << "the secure id was logged in full";

    // The same process object starts again in the same directory, so what the first run stored is
    // there to be found. The port is asked for again below.
    ASSERT_TRUE(server->start());
    WsClient c;
    ASSERT_TRUE(c.connect(server->port("ws")));
    ASSERT_EQ(c.handshake()["code"], 200);
    const json again =
        c.request(2, "connector.entryHandler.entry", {{"uid", first["uid"]}, {"secid", secid}, {"e", 1}});
    EXPECT_EQ(again["uid"], first["uid"]);
    EXPECT_EQ(again["details"]["username"], first["details"]["username"]);
    EXPECT_EQ(again["details"]["profile"], first["details"]["profile"]);
    const json wrong =
        c.request(3, "connector.entryHandler.entry", {{"uid", first["uid"]}, {"secid", "nope"}, {"e", 1}});
    // A known uid with the wrong secid gets an error, not the stored account and not a new one.
    EXPECT_TRUE(wrong.contains("error")) << wrong;
    // Checked once more because this time the id also came in from the client, as part of a
    // request.
    EXPECT_EQ(server->log().find(secid), std::string::npos);
}

TEST_F(ServerTest, FileStoreOverHttpAndTheProbePort) {
    startServer(
        {"--first-txt", R"({"test":false,"build":1011})", "--ios-txt", R"({"test":true})", "--probe-txt", "here"});
    const int port = server->port("http");
    // Each case pairs a target with its full reply. The last one asks for an existing file name
    // without the leading directories and must not find it.
    const std::pair<std::string, HttpReply> cases[] = {
        {"/rududarodirud/aa/first.txt", {200, R"({"test":false,"build":1011})"}},
        {"/rududarodirud/aa/ios.txt", {200, R"({"test":true})"}},
        {"/rududarodirud/aa/donotdelete.txt", {200, "here"}},
        {"/rududarodirud/aa/other.txt", {404, "not found"}},
        {"/first.txt", {404, "not found"}}};
    for (const auto& [target, want] : cases) {
        const HttpReply got = httpRequest(port, "GET", target);
        EXPECT_EQ(got.status, want.status) << target;
        EXPECT_EQ(got.body, want.body) << target;
    }
    // Contents and status can be changed while the server runs. The status wins for ios.txt,
    // although a text was set for it at the start.
    control("/switches", {{"files", {{"first.txt", R"({"test":true})"}}}, {"fileStatus", {{"ios.txt", 503}}}});
    EXPECT_EQ(httpRequest(port, "GET", "/rududarodirud/aa/first.txt").body, R"({"test":true})");
    EXPECT_EQ(httpRequest(port, "GET", "/rududarodirud/aa/ios.txt").status, 503);
    EXPECT_EQ(httpRequest(port, "POST", "/rududarodirud/aa/first.txt").status, 405);

    WsClient probe;  // a bare TCP connection is all the probe port owes
    // The WebSocket upgrade has to fail on this port, so the error text makes the difference:
    // anything but "refused" means that the TCP connection itself was accepted.
    EXPECT_FALSE(probe.connect(server->port("probe")));
    EXPECT_EQ(probe.lastError().find("refused"), std::string::npos) << probe.lastError();
}

TEST_F(ServerTest, FileStoreOverHttpsWithATestCa) {
    const std::string dir = freshDir(testName() + "-ca");
    const std::string cmd =
        "cd '" + dir +
        "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=krs-test-ca "
        ">/dev/null 2>&1 && openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=localhost "
        ">/dev/null 2>&1 && printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' > ext.cnf && openssl x509 -req -in "
        "server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 -extfile ext.cnf >/dev/null 2>&1 "
        "&& "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 2 -subj /CN=other "
        ">/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    startServer({"--https-port", "0", "--tls-cert", dir + "/server.pem", "--tls-key", dir + "/server.key"});
    // Port 0 lets the system choose a free port, so the real number is read back from the server.
    const int port = server->port("https");
    const HttpReply ok = httpsGet(port, dir + "/ca.pem", "localhost", "/rududarodirud/aa/donotdelete.txt");
    EXPECT_EQ(ok.status, 200) << ok.body;
    // "ok" is what this file holds when no --probe-txt is given.
    EXPECT_EQ(ok.body, "ok");
    // Status 0 means that no HTTP reply came. Here the CA is right but the certificate does not
    // cover the name; in the next call the name is right but the CA did not sign it.
    EXPECT_EQ(httpsGet(port, dir + "/ca.pem", "wrong.example", "/rududarodirud/aa/first.txt").status, 0);
    EXPECT_EQ(httpsGet(port, dir + "/other.pem", "localhost", "/rududarodirud/aa/first.txt").status, 0);
}

TEST_F(ServerTest, ScenarioFileAndSwitchFlagsApplyFromTheStart) {
    const std::string dir = freshDir(testName() + "-scenario");
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before a server reads it. The inner quotes are escaped because the file's content is itself
    // JSON inside a JSON string.
    std::ofstream(dir + "/good.json") << R"({"files":{"first.txt":"{\"test\":true}"},"drop":["a.b"]})";
    std::ofstream(dir + "/bad.json") << R"({"handshakeCode":"soon"})";
    // A separate process with its own directory, outside the fixture: it is expected not to start,
    // and TearDown has nothing to check on it.
    ServerProcess refused(freshDir(testName() + "-bad"));
    EXPECT_FALSE(refused.start({"--scenario", dir + "/bad.json"}));
    EXPECT_NE(refused.log().find("scenario"), std::string::npos) << refused.log();

    // The file and the flag set different switches and both must hold: the file text and the drop
    // list come from the scenario, the 501 from the command line.
    startServer({"--scenario", dir + "/good.json", "--handshake-code", "501"});
    EXPECT_EQ(httpRequest(server->port("http"), "GET", "/rududarodirud/aa/first.txt").body, R"({"test":true})");
    WsClient c;
    ASSERT_TRUE(c.connect(server->port("ws")));
    EXPECT_EQ(c.handshake(), (json{{"code", 501}}));
    const json sw = json::parse(httpRequest(server->port("control"), "GET", "/switches").body, nullptr, false);
    // Braces around a single string make a JSON array with one element, not a string.
    EXPECT_EQ(sw["drop"], (json{"a.b"}));
}

// Uses TEST and not the fixture, as the program is only run to its end and its exit status read:
// zero for the help, anything else for an unknown flag.
TEST(ServerCommandLine, HelpAndBadFlags) {
    const std::string bin = KR_BINARY_DIR "/krandors-server";
    EXPECT_EQ(std::system((bin + " --help >/dev/null 2>&1").c_str()), 0);
    EXPECT_NE(std::system((bin + " --no-such-flag >/dev/null 2>&1").c_str()), 0);
}

}  // namespace
