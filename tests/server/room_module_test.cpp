// The rooms of the server process, spoken to by the tests' own client: the key of the room request,
// two players meeting in a room and one of them going, a room that starts and is then a running
// match for the entry reply, and the ping answers with the server clock, delayed or dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "support/test_client.h"

namespace {

using namespace server_test;

const char* kJoinRoom = "connector.roomHandler.joinRoom";

// Each test's server directory is named after the running test, so startServer needs no name
// passed in.
std::string testName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// Uses the system clock, not the steady one, because the result is compared with times the server
// sends as milliseconds since the epoch.
long long wallMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// One client connection with the ids its entry reply gave and the number for its next request.
// Requests advance next; notifications carry no number and leave it alone.
struct Player {
    WsClient ws;
    json ids;
    std::uint32_t next = 1;

    bool enter(int port) {
        // The order is fixed: connect, handshake, then the entry request. A failed connect skips
        // the handshake, and either failure leaves ids unset.
        if (!ws.connect(port) || ws.handshake()["code"] != 200) return false;
        ids = ws.request(next++, "connector.entryHandler.entry", {{"e", 1}});
        return ids.contains("uid");
    }
    std::string uid() const { return ids["uid"]; }
    // Values in extra replace defaults of the same name and add new ones: {"char", "nonsense"}
    // overrides "h1", while {"rid", rid} is appended to the four defaults.
    json join(const std::string& key, const json& extra = json::object()) {
        json options = {{"char", "h1"}, {"v", 1010}, {"p", "a"}, {"key", key}};
        options.update(extra);
        return ws.request(next++, kJoinRoom, {{"options", options}});
    }
    // Uses the secid from the entry reply as the key, so enter() must have succeeded first.
    json join() { return join(ids["secid"]); }
    // The next push of that route, skipping others; nothing when none comes in time.
    std::optional<json> push(const std::string& route, std::chrono::milliseconds wait = 10s,
                             const std::function<bool(const json&)>& match = nullptr) {
        // The deadline is set once, so skipped messages don't extend the wait. They are consumed,
        // though: a later call cannot find a push that this one passed over, so tests must wait
        // for pushes in the order they arrive.
        const auto end = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < end) {
            auto m = ws.nextMessage(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
            if (!m) return std::nullopt;
            if (m->type == 3 && m->route == route && (!match || match(m->body))) return m->body;
        }
        return std::nullopt;
    }
    // Tells a ping answer from other "onChat" bodies by msg.t1. During a match msg may be a
    // string; contains() is then false instead of throwing, so frames are simply skipped.
    std::optional<json> pingAnswer(std::chrono::milliseconds wait) {
        return push("onChat", wait, [](const json& b) { return b.contains("msg") && b["msg"].contains("t1"); });
    }
};

class RoomModuleTest : public ::testing::Test {
protected:
    void startServer(std::vector<std::string> args) {
        server = std::make_unique<ServerProcess>(freshDir(testName()));
        ASSERT_TRUE(server->start(args)) << server->log();
    }
    void TearDown() override {
        // gtest runs this after a failed assertion too, and server is still null if the test never
        // started one. Otherwise each test also requires the process to exit with 0.
        if (server) {
            EXPECT_EQ(server->stop(), 0) << server->log();
        }
    }
    std::unique_ptr<ServerProcess> server;
};

}  // namespace

TEST_F(RoomModuleTest, TheKeyIsCheckedAndPlayersMeetAndPartInOneRoom) {
    // A 60 second countdown and no bots keep the room waiting, so the joins and leaves below
    // happen before any match.
    startServer({"--room-countdown", "60", "--room-bots", "0"});
    Player a, b;
    ASSERT_TRUE(a.enter(server->port("ws")));
    ASSERT_TRUE(b.enter(server->port("ws")));

    const json refused = a.join("not-the-key");
    EXPECT_EQ(refused["fail"], true) << refused;
    EXPECT_TRUE(refused.contains("error"));
    EXPECT_EQ(server->log().find(a.ids["secid"].get<std::string>()), std::string::npos) << "no key in the log";

    const json first = a.join();
    EXPECT_EQ(first["min"], 5) << first;
    // Exact equality with one user also shows that the refused attempt just before took no place
    // in the room.
    EXPECT_EQ(first["users"], (json{{{"name", a.uid()}, {"details", {{"char", "h1"}}}}}));
    ASSERT_TRUE(a.push("onChat", 5s, [](const json& body) { return body.contains("t"); }));
    const json second = b.join(b.ids["secid"], {{"char", "nonsense"}});
    EXPECT_EQ(second["users"].size(), 2u) << second;
    EXPECT_EQ(second["users"][1]["details"]["char"], "r2") << "an unknown fighter enters as r2";
    const auto joined = a.push("onActorJoin");
    ASSERT_TRUE(joined);
    EXPECT_EQ((*joined)["name"], b.uid());

    // A notification has no reply, so the push to a is the sign that the server has handled the
    // leave. Waiting for it keeps b's next join from overtaking it.
    b.ws.send(clientNotify("connector.roomHandler.leaveRoom", json::object()));
    const auto left = a.push("onActorLeave");
    ASSERT_TRUE(left);
    EXPECT_EQ((*left)["name"], b.uid());
    EXPECT_EQ(b.join()["users"].size(), 2u) << "back in the same room";
    ASSERT_TRUE(a.push("onActorJoin"));

    b.ws.send(clientNotify("connector.gameHandler.moveRight", json::object()));  // no match: ignored
    ASSERT_TRUE(postJson(server->port("control"), "/action", {{"do", "close"}, {"uid", b.uid()}, {"abrupt", true}})
                    .is_object());
    const auto gone = a.push("onActorLeave");
    ASSERT_TRUE(gone) << "a lost connection leaves the waiting room\n" << server->log();
    // Read only after a has heard of the leave; asked earlier, the status could still count b as a
    // member.
    const json status = server->status();
    ASSERT_EQ(status["rooms"].size(), 1u) << status;
    EXPECT_EQ(status["rooms"][0]["members"].size(), 1u);
}

TEST_F(RoomModuleTest, ARoomFilledByBotsStartsAndIsThenARunningMatch) {
    // One player and two bots make exactly the three that both size and minimum ask for, so the
    // match can start without a second client.
    startServer(
        {"--room-size", "3", "--room-min", "3", "--room-countdown", "2", "--room-bots", "2", "--room-bot-wait", "0"});
    Player a;
    ASSERT_TRUE(a.enter(server->port("ws")));
    a.join();
    const auto bots = a.push("onActorsJoin");
    ASSERT_TRUE(bots);
    EXPECT_EQ(bots->size(), 2u);
    const auto start = a.push("onChat", 10s, [](const json& b) { return b.contains("msg"); });
    ASSERT_TRUE(start);
    const json data = (*start)["msg"];
    EXPECT_EQ(data["mid"], "1");
    EXPECT_EQ(data[a.uid()]["i"], "A");
    const std::string rid = data["rid"];

    // A second connection for the same player. It sends its entry by hand because enter() passes
    // only "e", while coming back needs uid, secid and rid as well.
    Player again;
    ASSERT_TRUE(again.ws.connect(server->port("ws")));
    ASSERT_EQ(again.ws.handshake()["code"], 200);
    const json entry = again.ws.request(1, "connector.entryHandler.entry",
                                        {{"uid", a.uid()}, {"secid", a.ids["secid"]}, {"rid", rid}, {"e", 1}});
    EXPECT_EQ(entry["details"]["exists"], true) << entry;
    EXPECT_GT(entry["details"]["time"].get<int>(), 0);
    again.ids = entry;
    const json rejoin = again.join(a.ids["secid"], {{"rid", rid}});
    EXPECT_TRUE(rejoin.contains("mid")) << rejoin;
    // Joining a running match returns the start data inside the reply, and it must equal what a
    // was pushed when the match began.
    EXPECT_EQ(rejoin["users"]["msg"], data);
}

TEST_F(RoomModuleTest, PingsAreAnsweredWithTheServerClockDelayedOrDroppedByTheSwitch) {
    startServer({"--clock-offset", "5000"});
    Player a;
    ASSERT_TRUE(a.enter(server->port("ws")));
    // The switches go by the ping's place in the sequence: the first is answered at once, the
    // second dropped, the third held for 600 ms. An extra probe before or between these would
    // shift which one is affected.
    ASSERT_TRUE(
        postJson(server->port("control"), "/switches", {{"pings", {{"drop", {"2"}}, {"delayMs", {{"3", 600}}}}}})
            .is_object());
    auto probe = [&] {
        a.ws.send(clientNotify("connector.gameHandler.getPing", {{"rid", "EMNM"},
                                                                 {"content", "NIL"},
                                                                 {"pid", a.uid()},
                                                                 {"Ctimer", wallMs()},
                                                                 {"from", "ME"},
                                                                 {"target", "*"}}));
    };
    probe();
    const auto first = a.pingAnswer(5s);
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["msg"]["uid"], a.uid());
    // With --clock-offset 5000, t1 should be about 5000 ms ahead of this process's clock; 500 ms
    // either way allows for travel and scheduling.
    EXPECT_NEAR((*first)["msg"]["t1"].get<double>() - wallMs(), 5000, 500);

    probe();
    EXPECT_FALSE(a.pingAnswer(1500ms)) << "the second probe is dropped";
    probe();
    // Taken after the probe is sent, so the measured wait can come out slightly under 600 ms; the
    // check below therefore asks for 550.
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(a.pingAnswer(5s));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 550ms) << "the third waits";
    a.ws.send(clientNotify("connector.gameHandler.getPing", {{"rid", "EMNM"}, {"rtt", 55}, {"pid", a.uid()}}));
    EXPECT_FALSE(a.pingAnswer(800ms)) << "the result form is not answered";
}

namespace {

// Every "onChat" body a player hears until `last` says stop, with the wall clock it came at.
struct Chat {
    long long at = 0;
    json body;
};
// Keeps bodies in arrival order, including the one that satisfies last. It also returns when time
// runs out, so a caller has to check that the final entry is the one it wanted.
std::vector<Chat> chatsUntil(Player& p, const std::function<bool(const json&)>& last, std::chrono::milliseconds wait) {
    std::vector<Chat> out;
    const auto end = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < end) {
        auto m = p.ws.nextMessage(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
        if (!m) break;
        if (m->type != 3 || m->route != "onChat") continue;
        out.push_back({wallMs(), m->body});
        if (last(m->body)) break;
    }
    return out;
}
// The start data and the frames both come under "msg"; the start data is an object and a frame is
// a string.
bool isFrame(const json& b) { return b.contains("msg") && b["msg"].is_string(); }
std::vector<int> valuesOf(const std::vector<Chat>& chats, const char* key) {
    std::vector<int> out;
    for (const auto& c : chats)
        if (c.body.contains(key)) out.push_back(c.body[key]);
    return out;
}

}  // namespace

TEST_F(RoomModuleTest, AWholeMatchIsPushedInOrderItsResultsAreStoredAndItsRoomCloses) {
    startServer({"--room-size", "3", "--room-min", "2", "--room-countdown", "1", "--room-bots", "2", "--room-bot-wait",
                 "0", "--match-seconds", "2", "--match-countdown", "3", "--seed", "3"});
    Player a;
    ASSERT_TRUE(a.enter(server->port("ws")));
    a.join();
    const auto chats = chatsUntil(
        a, [](const json& b) { return b.contains("data"); }, 30s);
    ASSERT_FALSE(chats.empty());
    ASSERT_TRUE(chats.back().body.contains("data")) << server->log();

    auto at = [&](const std::function<bool(const json&)>& pick) {
        return std::find_if(chats.begin(), chats.end(), [&](const Chat& c) { return pick(c.body); }) - chats.begin();
    };
    const auto start = at([](const json& b) { return b.contains("msg") && b["msg"].is_object(); });
    const auto firstWtm = at([](const json& b) { return b.contains("wtm"); });
    const auto firstFrame = at(isFrame);
    const auto eog = at([](const json& b) { return b.contains("EOG"); });
    EXPECT_LT(start, firstWtm) << "the start data comes first";
    EXPECT_LT(firstWtm, firstFrame);
    EXPECT_EQ(valuesOf(chats, "wtm"), (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(valuesOf(chats, "tm"), (std::vector<int>{2, 1, 0}));
    ASSERT_LT(eog, static_cast<long>(chats.size()) - 1) << "EOG, then the results in a push of their own";
    EXPECT_EQ(chats[eog].body, (json{{"EOG", true}}));
    EXPECT_GE(chats.back().at - chats[eog].at, 90) << "the results come at least 100 ms after EOG";

    long long previous = 0;
    int frames = 0;
    for (std::size_t i = 0; i < chats.size(); ++i) {
        if (!isFrame(chats[i].body)) continue;
        ++frames;
        const std::string text = chats[i].body["msg"];
        const long long ts = std::stoll(text.substr(1, text.find('A') - 1));
        if (previous) {
            EXPECT_EQ(ts - previous, 50) << "20 a second, in time order";
        }
        EXPECT_NEAR(static_cast<double>(ts), static_cast<double>(chats[i].at), 2000) << "the server clock";
        EXPECT_NE(text.find('C'), std::string::npos) << "every player's block: " << text;
        previous = ts;
        EXPECT_GT(static_cast<long>(i), firstWtm);
        EXPECT_LT(static_cast<long>(i), eog);
    }
    EXPECT_EQ(frames, 101) << "20 a second through the countdown and the round, both ends included";

    const json results = chats.back().body["data"];
    EXPECT_EQ(results.size(), 3u) << results;
    const long long exp = results[a.uid()]["profile"]["exp"];
    EXPECT_GE(exp, 100);

    Player again;
    ASSERT_TRUE(again.ws.connect(server->port("ws")));
    ASSERT_EQ(again.ws.handshake()["code"], 200);
    const std::string rid = chats[start].body["msg"]["rid"];
    const json entry = again.ws.request(1, "connector.entryHandler.entry",
                                        {{"uid", a.uid()}, {"secid", a.ids["secid"]}, {"rid", rid}, {"e", 1}});
    EXPECT_EQ(entry["details"]["exists"], false) << "the room is closed: " << entry;
    EXPECT_EQ(entry["details"]["profile"]["exp"], exp) << "the experience is stored";
    EXPECT_TRUE(server->status()["rooms"].empty());
}

TEST_F(RoomModuleTest, ADroppedPlayerComesBackToTheRunningMatchAndOtherConnectionsAreRefused) {
    // The match lasts 60 seconds so that it is still running after the socket is cut and the
    // player returns.
    startServer({"--room-size", "3", "--room-min", "2", "--room-countdown", "1", "--room-bots", "2", "--room-bot-wait",
                 "0", "--match-seconds", "60", "--drop-in-match", "4000"});
    // The stranger enters with a uid of its own, while second reuses a's uid and secid on another
    // socket. Together they show that neither a valid entry nor the right player is enough without
    // the bound connection.
    Player a, stranger, second;
    ASSERT_TRUE(a.enter(server->port("ws")));
    ASSERT_TRUE(stranger.enter(server->port("ws")));
    a.join();
    const auto start = a.push("onChat", 10s, [](const json& b) { return b.contains("msg") && b["msg"].is_object(); });
    ASSERT_TRUE(start);
    const std::string rid = (*start)["msg"]["rid"];

    // The seated connection's intent is taken; a stranger's and another connection of the same player are not.
    EXPECT_EQ(a.ws.request(a.next++, "connector.gameHandler.moveRight", json::object()), json::object());
    // Sent as a request, not a notification, because only a reply can show the refusal: code 404
    // here against the empty object a received.
    EXPECT_EQ(stranger.ws.request(stranger.next++, "connector.gameHandler.moveRight", json::object())["code"], 404);
    ASSERT_TRUE(second.ws.connect(server->port("ws")));
    ASSERT_EQ(second.ws.handshake()["code"], 200);
    second.ids = second.ws.request(second.next++, "connector.entryHandler.entry",
                                   {{"uid", a.uid()}, {"secid", a.ids["secid"]}, {"e", 1}});
    EXPECT_EQ(second.ws.request(second.next++, "connector.gameHandler.jump", json::object())["code"], 404);
    EXPECT_NE(server->log().find("is not the one its seat is bound to"), std::string::npos);
    second.ws.send(clientNotify("connector.roomHandler.leaveRoom", json::object()));
    EXPECT_TRUE(a.push("onChat", 2s, isFrame)) << "a leave from another connection does not take the seat away";

    // The checks above that use a's socket must finish before this cut, which --drop-in-match
    // brings about.
    ASSERT_TRUE(a.ws.waitClosed(10s)) << "the switch cuts the socket\n" << server->log();

    Player back;
    ASSERT_TRUE(back.ws.connect(server->port("ws")));
    ASSERT_EQ(back.ws.handshake()["code"], 200);
    back.ids = back.ws.request(back.next++, "connector.entryHandler.entry",
                               {{"uid", a.uid()}, {"secid", a.ids["secid"]}, {"rid", rid}, {"e", 1}});
    EXPECT_EQ(back.ids["details"]["exists"], true) << back.ids;
    EXPECT_GT(back.ids["details"]["time"].get<int>(), 40);
    // Frames are 50 ms apart, so 800 ms of silence spans about 16 of them and is no chance gap.
    // Entry alone does not resume the stream.
    EXPECT_FALSE(back.push("onChat", 800ms, isFrame)) << "no frames before the reconnect";

    // This has no reply either; the first frame shows it has taken effect, and only then are the
    // ping and the stop request tried.
    back.ws.send(clientNotify("connector.gameHandler.inGameReconnect", json::object()));
    ASSERT_TRUE(back.push("onChat", 3s, isFrame)) << "frames again\n" << server->log();
    back.ws.send(clientNotify("connector.gameHandler.getPing",
                              {{"rid", "EMNM"}, {"content", "NIL"}, {"pid", a.uid()}, {"Ctimer", wallMs()}}));
    ASSERT_TRUE(back.pingAnswer(3s)) << "pings are answered in the match";
    EXPECT_EQ(back.ws.request(back.next++, "connector.gameHandler.stop", json::object()), json::object())
        << "the seat is bound to the new connection";
}
