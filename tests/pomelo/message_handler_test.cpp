// The handshake, the receive loop and the data path on a recording sender.

#include <gtest/gtest.h>

#include "support/protocol_fixture.h"

using namespace pomelo_test;
using pomelo::Message;
using pomelo::Package;
using pomelo::PomeloConfig;

namespace {

// The smallest reply the tests treat as accepted: code 200 and a sys object. Its heartbeat of 10
// seconds leads to the 30000 ms deadline that the receive-loop test computes.
const json kAccept = {{"code", 200}, {"sys", {{"heartbeat", 10}}}};

// The JSON text of a client package body (the handshake's body is ASCII, so strencode kept it).
json clientJson(const Bytes& package) { return json::parse(package.begin() + 4, package.end()); }

struct MessageHandlerTest : ProtocolFixture {};

}  // namespace

TEST_F(MessageHandlerTest, HandshakeIsSentOnOpenAndAcknowledgedWhenAccepted) {
    // Both outcomes are listened for, so an error raised beside the expected event would break the
    // count of one below.
    listen({PomeloConfig::ON::PRIVATE_CONNECT, PomeloConfig::ON::PRIVATE_ERROR});
    handler->onOpen();
    ASSERT_EQ(sent.size(), 1u);
    const Bytes& hs = sent[0];
    ASSERT_GE(hs.size(), 4u);
    EXPECT_EQ(hs[0], Package::TYPE_HANDSHAKE);
    // The client writes its length as three groups of seven bits, unlike the server's three full
    // bytes. A body of 200 bytes would read 0, 1, 72, since (1 << 7) | 72 is 200.
    EXPECT_EQ(((hs[1] & 0x7F) << 14) | ((hs[2] & 0x7F) << 7) | (hs[3] & 0x7F), static_cast<int>(hs.size() - 4));
    EXPECT_EQ(clientJson(hs), json::parse(R"({"sys":{"type":"js-websocket","version":"0.0.1",
        "protoVersion":"2zWPnSlRsRxjqgcU215Uxg==","rsa":{}},"user":{}})"));

    receive(handshakeReply(kAccept));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], bytesOf({0x02, 0x00, 0x00, 0x00}));
    ASSERT_EQ(busEvents.size(), 1u);
    EXPECT_EQ(busEvents[0].name, "prv_cn");
    EXPECT_TRUE(busEvents[0].data.is_null());
    EXPECT_EQ(config.getDictionary().getData()["sys"]["heartbeat"], 10);
}

TEST_F(MessageHandlerTest, RefusedOrUnreadableHandshakeRepliesRaiseAPrivateError) {
    listen({PomeloConfig::ON::PRIVATE_CONNECT, PomeloConfig::ON::PRIVATE_ERROR});
    struct Case {
        std::string body;
        const char* reason;
    };
    // One handler goes through all the cases, so a refusal must not stop it from reading the next
    // reply. Code 501 has a reason of its own; the other bodies, down to no bytes at all, share
    // one.
    const Case cases[] = {
        {R"({"code":501})", "client version not fullfill"},
        {R"({"code":500,"sys":{"heartbeat":3}})", "_handshake fail"},
        {R"({"code":"200"})", "_handshake fail"},
        {R"({"sys":{}})", "_handshake fail"},
        {R"([200])", "_handshake fail"},
        {"not json", "_handshake fail"},
        {"", "_handshake fail"},
    };
    for (const auto& c : cases) {
        busEvents.clear();
        sent.clear();
        receive(serverPackage(Package::TYPE_HANDSHAKE, Bytes(c.body.begin(), c.body.end())));
        ASSERT_EQ(busEvents.size(), 1u) << c.body;
        EXPECT_EQ(busEvents[0].name, "prv_er");
        EXPECT_EQ(busEvents[0].data, json::array({c.reason})) << c.body;
        EXPECT_TRUE(sent.empty()) << "no acknowledgement for " << c.body;
    }
    // The case with code 500 carries a sys block, so this also shows that a refused reply is not
    // stored.
    EXPECT_EQ(config.getDictionary().getData(), json::object());
}

TEST_F(MessageHandlerTest, DictionaryCompressesRoutesBothWaysAndItsVersionGoesIntoLaterHandshakes) {
    listen({"connector.entryHandler.entry", "9"});
    connect({{"code", 200},
             {"sys",
              {{"heartbeat", 10},
               {"useDict", true},
               {"dict", {{"connector.entryHandler.entry", 3}, {"bad.negative", -1}, {"bad.big", 70000}}},
               {"dictVersion", "dv-1"}}}});
    // A code travels in two bytes and must lie between 0 and 65535, so -1 and 70000 are left out
    // while the valid entry stays.
    EXPECT_TRUE(logged("route codes dropped"));

    const auto request = handler->createPacket(Message::TYPE_REQUEST, {{"uid", "u"}}, "connector.entryHandler.entry",
                                               [](const json&) {});
    ASSERT_TRUE(request);
    const Bytes body = pomelo::Protocol::strencode(R"({"uid":"u"})");
    // Traced for this request: type 4, a length of 4 + 11 = 15, flag 0x01 for a request with a
    // compressed route, id 1, then code 3 in two bytes. The length fits the last byte as it is
    // because it is below 128.
    Bytes expected = bytesOf({0x04, 0x00, 0x00, static_cast<int>(4 + body.size()), 0x01, 0x01, 0x00, 0x03});
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(*request, expected);

    // Routes the dictionary lacks stay plain.
    const auto plain = handler->createPacket(Message::TYPE_NOTIFY, json::object(), "bad.big");
    ASSERT_TRUE(plain);
    // The flag is the message type shifted left by one, with the low bit set for a compressed
    // route. A plain notification gives 0x02, and as it has no id, the route length follows at
    // once: 7 for "bad.big".
    EXPECT_EQ((*plain)[4], 0x02);
    EXPECT_EQ((*plain)[5], 7);

    // Compressed pushes come back under their route text; an unknown code under its number, empty.
    auto push = [](int hi, int lo, const std::string& body) {
        Bytes m = bytesOf({0x07, hi, lo});
        m.insert(m.end(), body.begin(), body.end());
        return serverPackage(Package::TYPE_DATA, m);
    };
    receive(concat({push(0, 3, R"({"a":1})"), push(0, 9, R"({"b":2})")}));
    ASSERT_EQ(busEvents.size(), 2u);
    EXPECT_EQ(busEvents[0].name, "connector.entryHandler.entry");
    EXPECT_EQ(busEvents[0].data, json({{"a", 1}}));
    EXPECT_EQ(busEvents[1].name, "9");
    EXPECT_EQ(busEvents[1].data, json::object());

    // The next handshake of the same client names the dictionary it holds, and keeps naming it
    // after a reply that carries none.
    sent.clear();
    handler->onOpen();
    EXPECT_EQ(clientJson(sent.at(0))["sys"]["dictVersion"], "dv-1");
    // This reply has no dict, so it ends the compression. The version has to outlive the
    // dictionary it came with, or the next handshake could not name it.
    receive(handshakeReply(kAccept));
    EXPECT_FALSE(config.getDictionary().hasDict());
    sent.clear();
    handler->onOpen();
    EXPECT_EQ(clientJson(sent.at(0))["sys"]["dictVersion"], "dv-1");
    // Without the dictionary the route goes plain again.
    const auto again = handler->createPacket(Message::TYPE_NOTIFY, json::object(), "connector.entryHandler.entry");
    EXPECT_EQ((*again)[4], 0x02);
    EXPECT_EQ((*again)[5], 28);
}

TEST_F(MessageHandlerTest, ReceiveLoopDispatchesWholePackagesAndDropsTheRest) {
    listen({"onChat"});
    connect(kAccept);
    receive(serverHeartbeat());  // loads the time-out: 30 s
    const Bytes a = pushMessage("onChat", jsonBytes({{"n", 1}}));
    const Bytes b = pushMessage("onChat", jsonBytes({{"n", 2}}));
    const Bytes c = pushMessage("onChat", jsonBytes({{"n", 3}}));

    // The clock moves before the frame arrives, so a deadline left over from the heartbeat would
    // be 1000 ms short and fail the comparison below.
    runtime.runFor(1000);
    receive(concat({a, b, Bytes(c.begin(), c.begin() + static_cast<long>(c.size() / 2))}));
    ASSERT_EQ(busEvents.size(), 2u);
    EXPECT_EQ(busEvents[0].data["n"], 1);
    EXPECT_EQ(busEvents[1].data["n"], 2);
    EXPECT_TRUE(logged("incomplete package dropped"));
    EXPECT_DOUBLE_EQ(handler->getHeartbeatObj().getNextHeartbeatTimeout(), clock.engineMs() + 30000);

    // Nothing is carried over: the second half alone is not a package either.
    receive(Bytes(c.begin() + static_cast<long>(c.size() / 2), c.end()));
    EXPECT_EQ(busEvents.size(), 2u);

    // Three bytes dispatch nothing but still move the deadline; an empty frame is ignored.
    runtime.runFor(1000);
    receive(bytesOf({0x04, 0x00, 0x00}));
    EXPECT_EQ(busEvents.size(), 2u);
    EXPECT_DOUBLE_EQ(handler->getHeartbeatObj().getNextHeartbeatTimeout(), clock.engineMs() + 30000);
    // Taken before time moves on: if the empty frame counted as traffic, the deadline would end up
    // 1000 ms later than this.
    const double deadline = clock.engineMs() + 30000;
    runtime.runFor(1000);
    handler->handle("", "binary");
    EXPECT_DOUBLE_EQ(handler->getHeartbeatObj().getNextHeartbeatTimeout(), deadline);

    // A text frame is cut the same way.
    handler->handle(asText(a), "text");
    EXPECT_EQ(busEvents.size(), 3u);
}

TEST_F(MessageHandlerTest, ResponsesRunTheirCallbackOnceAndIdsComeRoundAfter125) {
    connect(kAccept);
    std::vector<std::string> calls;
    auto request = [&](const std::string& tag) {
        auto packet = handler->createPacket(Message::TYPE_REQUEST, {{"t", tag}}, "r", [&calls, tag](const json& body) {
            calls.push_back(tag + ":" + body.dump());
        });
        EXPECT_TRUE(packet);
        // An id below 128 takes one byte and the ids stop at 125, so one byte is enough. The -1
        // matches no id, so a refused packet fails the caller's comparison too.
        return packet ? (*packet)[5] : -1;  // the one id byte after header and flag
    };
    EXPECT_EQ(request("first"), 1);
    // Notifications take no id.
    const auto notify = handler->createPacket(Message::TYPE_NOTIFY, json::object(), "r");
    EXPECT_EQ((*notify)[4], 0x02);
    EXPECT_EQ(request("second"), 2);

    receive(responseMessage(2, jsonBytes({{"ok", 1}})));
    receive(responseMessage(2, jsonBytes({{"ok", 2}})));   // a duplicate answer finds nothing
    receive(responseMessage(77, jsonBytes({{"ok", 3}})));  // nor does an id never used
    EXPECT_EQ(calls, (std::vector<std::string>{R"(second:{"ok":1})"}));

    // Ids 1 and 2 are taken, so these 123 requests use 3 to 125. The next one gets 1 again,
    // although the first request was never answered.
    for (int i = 3; i <= 125; ++i) request("r" + std::to_string(i));
    EXPECT_EQ(request("wrapped"), 1);
    // A late answer to the first request now runs the request that took its id.
    receive(responseMessage(1, jsonBytes({{"late", true}})));
    EXPECT_EQ(calls.back(), R"(wrapped:{"late":true})");
}

TEST_F(MessageHandlerTest, RequestBodiesAreStrencodedJson) {
    const auto packet = handler->createPacket(Message::TYPE_NOTIFY, {{"name", "\xC3\xA9"}}, "n");
    ASSERT_TRUE(packet);
    // Seven bytes precede the body: the header's four, the flag, the route length and the
    // one-letter route. Each byte of the JSON text is then encoded as a character of its own, so
    // 0xC3 becomes C3 83 and 0xA9 becomes C2 A9.
    const Bytes tail(packet->begin() + 7, packet->end());
    EXPECT_EQ(tail, bytesOf({'{', '"', 'n', 'a', 'm', 'e', '"', ':', '"', 0xC3, 0x83, 0xC2, 0xA9, '"', '}'}));
    // As text, the whole package is valid UTF-8: it travels in a text frame.
    EXPECT_EQ(pomelo::json_body::validUtf8(asText(*packet)), asText(*packet));

    // What no package can carry is refused, not cut.
    const auto huge = handler->createPacket(Message::TYPE_NOTIFY, {{"b", std::string(1 << 21, 'x')}}, "n");
    EXPECT_FALSE(huge);
    EXPECT_TRUE(logged("message too long"));
    const auto badRoute = handler->createPacket(Message::TYPE_NOTIFY, json::object(), std::string(300, 'r'));
    EXPECT_FALSE(badRoute);
    EXPECT_TRUE(logged("route maxlength is overflow"));
}

TEST_F(MessageHandlerTest, BodiesThatAreNotJsonOrCannotBeReadAreHandledWithoutStoppingTheFrame) {
    listen({"onChat"});
    connect(kAccept);
    const Bytes notJson = pushMessage("onChat", bytesOf({'x', '{', 'a', 0x01, 0x02, 0xFF, 'b'}));
    const Bytes deep = pushMessage("onChat", Bytes(100, '['));
    // The message claims a route of nine bytes but holds one. Its package length is still right,
    // so the loop can step to the next package.
    const Bytes unreadable = serverPackage(Package::TYPE_DATA, bytesOf({0x06, 0x09, 'o'}));
    const Bytes ignored =
        concat({serverPackage(Package::TYPE_HANDSHAKE_ACK),
                serverPackage(Package::TYPE_KICK, jsonBytes({{"reason", "k"}})), serverPackage(9, bytesOf({1, 2, 3}))});
    const Bytes last = pushMessage("onChat", jsonBytes({{"last", 1}}));
    receive(concat({notJson, deep, unreadable, ignored, last}));

    ASSERT_EQ(busEvents.size(), 2u);
    // The splitter's pieces, with the stray byte 0xFF read as one character.
    EXPECT_EQ(busEvents[0].data, json::array({"{a",
                                              "\xC3\xBF"
                                              "b"}));
    EXPECT_EQ(busEvents[1].data, json({{"last", 1}}));
    EXPECT_TRUE(logged("nested too deep"));
    EXPECT_TRUE(logged("unreadable message dropped"));
}

TEST_F(MessageHandlerTest, AListenerThatTearsTheClientDownEndsTheFrame) {
    connect(kAccept);
    int heard = 0;
    // The listener destroys the handler while handle is still running on it, so the loop has to
    // notice this before it touches a member or the next package.
    emitter.register_("onChat", [&](const frame::BusEvent&) {
        ++heard;
        handler.reset();
    });
    const Bytes push = pushMessage("onChat", jsonBytes({{"n", 1}}));
    std::string frame = asText(concat({push, push, push}));
    pomelo::MessageHandler* raw = handler.get();
    raw->handle(frame, "binary");
    EXPECT_EQ(heard, 1);
    EXPECT_FALSE(handler);

    // A callback that throws is reported and the next package still arrives.
    SetUp();
    int second = 0;
    handler->createPacket(Message::TYPE_REQUEST, json::object(), "r",
                          [](const json&) { throw std::runtime_error("boom"); });
    handler->createPacket(Message::TYPE_REQUEST, json::object(), "r", [&](const json&) { ++second; });
    receive(concat({responseMessage(1, jsonBytes({})), responseMessage(2, jsonBytes({}))}));
    EXPECT_EQ(second, 1);
    EXPECT_EQ(runtime.dispatcher().errorsReported(), 1);
}

TEST_F(MessageHandlerTest, PackagesAfterTheFirstArriveWhenTheFramesBufferIsGone) {
    connect(kAccept);
    std::vector<int> heard;
    std::unique_ptr<std::string> buffer;  // the socket's, released by what the first listener does
    emitter.register_("onChat", [&](const frame::BusEvent& e) {
        heard.push_back(e.data.value("n", 0));
        buffer.reset();
    });
    const auto push = [](int n) { return pushMessage("onChat", jsonBytes({{"n", n}})); };
    buffer = std::make_unique<std::string>(asText(concat({push(1), push(2), push(3)})));
    // The owned string is passed directly, not through receive, whose temporary text would live
    // until the call ended and hide a read of the released buffer.
    handler->handle(*buffer, "binary");
    EXPECT_EQ(heard, (std::vector<int>{1, 2, 3}));
}

TEST_F(MessageHandlerTest, CleanEmptiesTheStoredReplyAndLeavesAnInertHandler) {
    listen({"onChat"});
    connect(kAccept);
    receive(serverHeartbeat());
    EXPECT_TRUE(handler->getHeartbeatObj().isAnswerPending());
    handler->clean();
    EXPECT_TRUE(handler->isCleaned());
    EXPECT_EQ(config.getDictionary().getData(), json::object());
    EXPECT_FALSE(handler->getHeartbeatObj().isAnswerPending());
    sent.clear();
    receive(pushMessage("onChat", jsonBytes({{"n", 1}})));
    handler->onOpen();
    EXPECT_FALSE(handler->createPacket(Message::TYPE_NOTIFY, json::object(), "r"));
    // A minute outlasts both the 10 s heartbeat and the 30 s time-out, so a timer that survived
    // clean would show up in sent.
    runtime.runFor(60000);
    EXPECT_TRUE(busEvents.empty());
    EXPECT_TRUE(sent.empty());
}

TEST_F(MessageHandlerTest, RepliesWithoutSysLeaveTheStoredReplyAsItWas) {
    connect({{"code", 200}, {"sys", {{"heartbeat", 7}, {"useDict", true}, {"dict", {{"a.b", 1}}}}}});
    const json stored = config.getDictionary().getData();
    // These go straight to updateData, past the handler's check of the code. A sys that is not an
    // object counts as none. Checking both the JSON and the lookup shows that neither is cleared
    // by a reply that is then ignored.
    for (const json& reply :
         {json(nullptr), json::array(), json::object(), json({{"code", 200}}), json({{"code", 200}, {"sys", 5}})}) {
        config.getDictionary().updateData(reply);
        EXPECT_EQ(config.getDictionary().getData(), stored) << reply.dump();
        EXPECT_EQ(config.getDictionary().routeCode("a.b"), 1u);
    }
    // A dictionary the server does not switch on is not used.
    config.getDictionary().updateData({{"code", 200}, {"sys", {{"useDict", false}, {"dict", {{"a.b", 1}}}}}});
    EXPECT_FALSE(config.getDictionary().routeCode("a.b"));
    EXPECT_FALSE(config.getDictionary().hasDict());
}
