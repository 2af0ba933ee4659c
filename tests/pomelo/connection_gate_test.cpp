/*
 * Checks the gate lookup from both ends: the exact bytes of the query, and what a caller gets for
 * good, bad and repeated answers. In the answer tests a callback is first left waiting with
 * getHostAddress, then an encoded response goes straight to parseTheHost, so no gate server is
 * needed.
 */
#include <gtest/gtest.h>

#include "pomelo/gate_connecter.h"
#include "pomelo/message.h"
#include "pomelo/package.h"
#include "pomelo/protocol.h"
#include "support/protocol_stack.h"

using pomelo::Bytes;
using pomelo::GateConnecter;

namespace {

TEST(GateQueryTest, QueryBytesFollowTheMessageTable) {
    const Bytes pkg = GateConnecter::queryPackage().value();
    // The sum is a 4 byte package header, then flag, id and route length at one byte each, then
    // the 27 byte route. The JSON body therefore starts at offset 34, and the assert keeps the
    // fixed offsets below inside the buffer.
    ASSERT_GE(pkg.size(), 4u + 3 + 27);
    EXPECT_EQ(pkg[0], pomelo::Package::TYPE_DATA);
    const std::string route = "gate.gateHandler.queryEntry";
    EXPECT_EQ(pkg[4], 0x00) << "REQUEST, plain route";
    EXPECT_EQ(pkg[5], 0x04) << "fixed id";
    EXPECT_EQ(pkg[6], 0x1B);
    EXPECT_EQ(std::string(pkg.begin() + 7, pkg.begin() + 7 + 27), route);
    EXPECT_EQ(std::string(pkg.begin() + 34, pkg.end()), R"({"uid":"orbenwick"})");
}

// The gate's answer is outside input: only a usable address goes on, and only once.
TEST(GateAnswerTest, AnswersAreCheckedAndDeliveredOnce) {
    // A code other than 200, or an answer that is no record, leaves the callback uncalled. Code
    // 200 with an unusable address still calls it once, with host and port both empty: port 70000
    // is above 65535, so the valid host "h" is dropped with it.
    struct Case {
        const char* name;
        nlohmann::json answer;
        int calls;
        std::optional<std::string> host;
        std::optional<int> port;
    } cases[] = {
        {"found", {{"code", 200}, {"host", "127.0.0.1"}, {"port", 3010}}, 1, "127.0.0.1", 3010},
        {"port as text", {{"code", 200}, {"host", "h"}, {"port", "3011"}}, 1, "h", 3011},
        {"not found", {{"code", 500}}, 0, std::nullopt, std::nullopt},
        {"no host", {{"code", 200}, {"port", 3010}}, 1, std::nullopt, std::nullopt},
        {"port out of range", {{"code", 200}, {"host", "h"}, {"port", 70000}}, 1, std::nullopt, std::nullopt},
        {"host not text", {{"code", 200}, {"host", 5}, {"port", 1}}, 1, std::nullopt, std::nullopt},
        {"not a record", nlohmann::json::array({200}), 0, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // A new stack and connecter for each case, so a callback left waiting by one case cannot
        // take the next case's answer.
        testsupport::NetworkedStack<> h;
        h.loop.detach();  // no real gate: the answer is given by hand
        auto gate = std::make_shared<GateConnecter>(h.config, h.loop);
        int calls = 0;
        std::optional<std::string> host;
        std::optional<int> port;
        gate->getHostAddress(
            [&](std::optional<std::string> hh, std::optional<int> pp) {
                ++calls;
                host = hh;
                port = pp;
            },
            "127.0.0.1", 1);
        const Bytes body = pomelo::Protocol::strencode(c.answer.dump());
        // The response carries id 4, the fixed id of the query, and no route.
        const auto msg = pomelo::Message::encode(std::optional<std::uint64_t>(4), pomelo::Message::TYPE_RESPONSE, 0,
                                                 std::monostate{}, body);
        ASSERT_TRUE(msg) << c.name;
        gate->parseTheHost(*msg);
        gate->parseTheHost(*msg);  // a second answer finds nobody waiting
        EXPECT_EQ(calls, c.calls) << c.name;
        EXPECT_EQ(host, c.host) << c.name;
        EXPECT_EQ(port, c.port) << c.name;
    }
}

TEST(GateAnswerTest, MissingGateAddressLogsAndNeverCalls) {
    testsupport::NetworkedStack<> h;
    auto gate = std::make_shared<GateConnecter>(h.config, h.loop);
    int calls = 0;
    // One missing half is enough: the port is given, only the host is absent.
    gate->getHostAddress([&](auto, auto) { ++calls; }, std::nullopt, 1);
    EXPECT_TRUE(h.logged("FROM GateConnecter(196) : gateHost/gatePort Not found!"));
    EXPECT_EQ(calls, 0);
}

}  // namespace
