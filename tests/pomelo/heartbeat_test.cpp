// Heartbeat values and timeline on the manual clock.

#include <gtest/gtest.h>

#include "support/protocol_fixture.h"

using namespace pomelo_test;
using pomelo::PomeloConfig;

namespace {

const Bytes kBeat = bytesOf({0x03, 0x00, 0x00, 0x00});

struct HeartbeatTest : ProtocolFixture {
    void SetUp() override {
        ProtocolFixture::SetUp();
        listen({PomeloConfig::ON::PRIVATE_ERROR, PomeloConfig::ON::PRIVATE_CONNECT});
    }
    pomelo::HeartbeatHandler& heartbeat() { return handler->getHeartbeatObj(); }
    int beatsSent() const { return static_cast<int>(std::count(sent.begin(), sent.end(), kBeat)); }
    int timeouts() const {
        int n = 0;
        for (const auto& e : busEvents)
            if (e.name == "prv_er" && e.data == "Time out error") ++n;
        return n;
    }
    // Runs until the engine clock reaches t ms.
    void runUntil(double t) { runtime.runFor(t - clock.engineMs()); }
};

}  // namespace

TEST_F(HeartbeatTest, IntervalAndTimeoutComeFromTheReply) {
    struct Case {
        json sys, user;
        double interval, timeout;
    };
    const Case cases[] = {
        {{{"heartbeat", 10}}, nullptr, 10, 30},
        {{{"heartbeat", 10}}, {{"heartbeat", 4}}, 4, 20},
        {{{"heartbeat", 10}, {"timeout", 25}}, nullptr, 10, 25},
        {{{"heartbeat", 10}}, {{"heartbeat", 4}, {"timeout", 9}}, 4, 9},
        {json::object(), {{"heartbeat", 2}}, 2, 10},
        {{{"heartbeat", 0.5}}, nullptr, 0.5, 1.5},
        {{{"heartbeat", "10"}}, nullptr, 0, 0},
        {{{"heartbeat", -3}}, nullptr, 0, 0},
        {json::object(), nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        SetUp();
        json reply = {{"code", 200}, {"sys", c.sys}};
        if (!c.user.is_null()) reply["user"] = c.user;
        connect(reply);
        receive(serverHeartbeat());
        EXPECT_EQ(heartbeat().getHeartbeatInterval(), c.interval) << reply.dump();
        EXPECT_EQ(heartbeat().getHeartbeatTimeout(), c.timeout) << reply.dump();
    }
}

TEST_F(HeartbeatTest, WithoutHeartbeatValuesNothingIsEverSentOrTimedOut) {
    connect({{"code", 200}, {"sys", json::object()}});
    for (int i = 0; i < 5; ++i) {
        receive(serverHeartbeat());
        runtime.runFor(20000);
    }
    EXPECT_EQ(beatsSent(), 0);
    EXPECT_EQ(timeouts(), 0);
    EXPECT_EQ(runtime.timers().pendingCount(), 0u);
}

TEST_F(HeartbeatTest, AnswersAfterTheIntervalAndTimesOutOneSecondAfterTheDeadline) {
    connect({{"code", 200}, {"sys", {{"heartbeat", 10}}}});  // timeout 30 s
    receive(serverHeartbeat());
    const double t0 = clock.engineMs();
    runUntil(t0 + 5000);
    receive(serverHeartbeat());  // inside the interval: ignored while the answer is pending
    runUntil(t0 + 9900);
    EXPECT_EQ(beatsSent(), 0);
    runUntil(t0 + 10100);
    EXPECT_EQ(beatsSent(), 1);
    EXPECT_TRUE(heartbeat().isTimeoutCheckPending());
    EXPECT_NEAR(heartbeat().getNextHeartbeatTimeout(), t0 + 40000, 20);

    // The server's next heartbeat cancels the check and starts the next answer.
    runUntil(t0 + 20000);
    receive(serverHeartbeat());
    EXPECT_FALSE(heartbeat().isTimeoutCheckPending());
    runUntil(t0 + 30100);
    EXPECT_EQ(beatsSent(), 2);

    // Then silence: the deadline is 30 s after the answer, the error one second later.
    runUntil(t0 + 60000 + 900);
    EXPECT_EQ(timeouts(), 0);
    runUntil(t0 + 61100);
    EXPECT_EQ(timeouts(), 1);
    EXPECT_FALSE(heartbeat().isAnswerPending());
    EXPECT_FALSE(heartbeat().isTimeoutCheckPending());
    runUntil(t0 + 200000);
    EXPECT_EQ(timeouts(), 1);
    EXPECT_EQ(beatsSent(), 2);
}

TEST_F(HeartbeatTest, FramesThatKeepArrivingHoldTheTimeOutOff) {
    listen({"onChat", PomeloConfig::ON::PRIVATE_ERROR});
    connect({{"code", 200}, {"sys", {{"heartbeat", 2}, {"timeout", 6}}}});
    receive(serverHeartbeat());
    const double t0 = clock.engineMs();
    runUntil(t0 + 2100);  // answered; the check falls due at about t0 + 8 s
    ASSERT_EQ(beatsSent(), 1);
    // No further heartbeat from the server, but pushes every 3 s for a minute.
    double last = 0;
    for (int i = 1; i <= 20; ++i) {
        runUntil(t0 + 2100 + 3000.0 * i);
        receive(pushMessage("onChat", jsonBytes({{"i", i}})));
        last = clock.engineMs();
    }
    EXPECT_EQ(timeouts(), 0);
    runUntil(last + 6000 + 900);
    EXPECT_EQ(timeouts(), 0);
    runUntil(last + 6000 + 1100);
    EXPECT_EQ(timeouts(), 1);
}

TEST_F(HeartbeatTest, ASecondConnectionKeepsTheFirstInterval) {
    connect({{"code", 200}, {"sys", {{"heartbeat", 10}}}});
    receive(serverHeartbeat());
    handler->onClose();
    connect({{"code", 200}, {"sys", {{"heartbeat", 2}}}, {"user", {{"heartbeat", 1}}}});
    receive(serverHeartbeat());
    EXPECT_EQ(heartbeat().getHeartbeatInterval(), 10);
    EXPECT_EQ(heartbeat().getHeartbeatTimeout(), 30);
}

// The timers belong to the socket they were started on.
TEST_F(HeartbeatTest, TimersOfAClosedSocketNeitherSendNorTimeOutTheNextConnection) {
    connect({{"code", 200}, {"sys", {{"heartbeat", 10}}}});
    receive(serverHeartbeat());
    const double t0 = clock.engineMs();

    // Closed with an answer pending: nothing goes out into the closed socket.
    runUntil(t0 + 5000);
    handler->onClose();
    runUntil(t0 + 50000);
    EXPECT_EQ(beatsSent(), 0);
    EXPECT_EQ(timeouts(), 0);

    // A close the message handler did not hear of: the next open drops the stale check, so the new
    // connection, whose server has not sent its first heartbeat yet, is not timed out by it.
    receive(serverHeartbeat());
    runUntil(clock.engineMs() + 10100);
    ASSERT_EQ(beatsSent(), 1);
    ASSERT_TRUE(heartbeat().isTimeoutCheckPending());
    sent.clear();
    connect({{"code", 200}, {"sys", {{"heartbeat", 10}}}});
    EXPECT_FALSE(heartbeat().isTimeoutCheckPending());
    runUntil(clock.engineMs() + 100000);
    EXPECT_EQ(timeouts(), 0);
    EXPECT_EQ(beatsSent(), 0);

    // A stale answer is dropped the same way: the new server never sees it before its handshake.
    receive(serverHeartbeat());
    runUntil(clock.engineMs() + 3000);
    sent.clear();
    handler->onOpen();
    runUntil(clock.engineMs() + 20000);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], pomelo::Package::TYPE_HANDSHAKE);
}

TEST_F(HeartbeatTest, DisconnectStopsBothTimers) {
    connect({{"code", 200}, {"sys", {{"heartbeat", 1}}}});
    receive(serverHeartbeat());
    runtime.runFor(1100);
    EXPECT_EQ(beatsSent(), 1);
    EXPECT_TRUE(heartbeat().isTimeoutCheckPending());
    handler->disconnect();
    EXPECT_FALSE(heartbeat().isTimeoutCheckPending());
    runtime.runFor(60000);
    EXPECT_EQ(timeouts(), 0);
    EXPECT_EQ(runtime.timers().pendingCount(), 0u);
}

TEST_F(HeartbeatTest, ATimeOutThatTearsTheClientDownIsSafe) {
    emitter.register_(PomeloConfig::ON::PRIVATE_ERROR, [&](const frame::BusEvent&) { handler.reset(); });
    connect({{"code", 200}, {"sys", {{"heartbeat", 1}, {"timeout", 2}}}});
    receive(serverHeartbeat());
    runtime.runFor(10000);
    EXPECT_FALSE(handler);
    EXPECT_EQ(runtime.timers().pendingCount(), 0u);
}
