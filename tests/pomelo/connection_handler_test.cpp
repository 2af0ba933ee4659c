/*
 * Drives the connection state machine through its events and checks what it announces, when it
 * reconnects and what it drops. Socket events enter through onSocketEvent and handshake or
 * heartbeat results through the bus names "prv_cn" and "prv_er"; the callbacks record each
 * announcement with its record, in order. The same event means different things by state: a
 * failure before the first open is final, while one on an open connection also schedules a
 * reconnection. Time moves only when a test runs the runtime, so waits are checked just before and
 * just after they fall due.
 */
#include <gtest/gtest.h>

#include "pomelo/connection_handler.h"
#include "pomelo/package.h"
#include "support/protocol_stack.h"

using pomelo::ConnectionEvent;
using pomelo::ConnectionHandler;
using pomelo::ConnectionState;
using pomelo::ConnectOptions;
using pomelo::SocketEvent;
using pomelo::SocketEventKind;

namespace {

// A socket event by its code ("opn", "cls", "err"), as its record carries it.
SocketEvent event(const std::string& state, nlohmann::json msg = nullptr) {
    // A code that matches no kind leaves the event's default state in place without any complaint,
    // so a mistyped code would test something else.
    SocketEvent ev;
    for (auto kind : {SocketEventKind::Open, SocketEventKind::Message, SocketEventKind::Close, SocketEventKind::Error})
        if (state == pomelo::code(kind)) ev.state = kind;
    ev.msg = std::move(msg);
    return ev;
}

SocketEvent opened(int port = 1) { return event("opn", {{"host", "127.0.0.1"}, {"port", port}}); }

// The state machine, driven by socket and bus events given by hand; attempts show in the log.
class ConnectionHandlerTest : public ::testing::Test {
protected:
    ConnectionHandlerTest() {
        ConnectionHandler::Callbacks cbs;
        for (auto e :
             {ConnectionEvent::Connect, ConnectionEvent::Disconnect, ConnectionEvent::Error, ConnectionEvent::Close})
            cbs[e] = [this, name = pomelo::code(e)](const nlohmann::json& record) { calls.push_back({name, record}); };
        handler = ConnectionHandler::create(h.config, h.loop, std::move(cbs));
        // Real socket events would race the hand-made ones; only the last test lets them in.
        h.loop.detach();
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& c : calls) out.push_back(c.first);
        return out;
    }
    // Counts log lines, so rewording that message in the handler would make the checks for zero
    // attempts pass without proving anything.
    int attempts() const { return h.countLogged("Connecting to the actual host"); }

    // Members are destroyed in reverse order: the handler reference goes first, while the list its
    // callbacks write to and the stack it was created on still exist.
    testsupport::NetworkedStack<> h;
    std::vector<std::pair<std::string, nlohmann::json>> calls;
    std::shared_ptr<ConnectionHandler> handler;
};

TEST_F(ConnectionHandlerTest, FailuresBeforeAnyOpenAnnounceErrAndNeverRetry) {
    for (const char* state : {"cls", "err"}) {
        calls.clear();
        handler->onSocketEvent(event(state, {{"code", nullptr}}));
        EXPECT_EQ(names(), std::vector<std::string>{"err"}) << state;
        // Both failures are announced as "err"; only the state inside the record tells a close
        // from an error.
        EXPECT_EQ(calls[0].second["msg"]["state"], state);
        EXPECT_FALSE(handler->getConnectionState().has_value());
    }
    h.emitter.emit("prv_er", nlohmann::json::array({"_handshake fail"}));
    EXPECT_EQ(names(), (std::vector<std::string>{"err", "err"}));
    EXPECT_EQ(calls.back().second["msg"]["data"][0], "_handshake fail");
    // Long enough for a reconnection, which first waits 2000 ms, to show up if one had been
    // scheduled.
    h.runtime.runFor(30000);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(attempts(), 0);
}

TEST_F(ConnectionHandlerTest, ConnectWithoutAnyHostLogsAndAnnouncesErr) {
    handler->connect();
    EXPECT_TRUE(h.logged("FROM ConnectionHandler : host not found!"));
    ASSERT_EQ(names(), std::vector<std::string>{"err"});
    EXPECT_FALSE(calls[0].second.contains("msg"));
}

TEST_F(ConnectionHandlerTest, HandshakeAcceptedAnnouncesOncTwoSecondsLaterWhileStillOpen) {
    handler->onSocketEvent(opened());
    EXPECT_EQ(handler->getConnectionState(), ConnectionState::Open);
    EXPECT_EQ(handler->getConnectedHost(), "127.0.0.1");
    h.emitter.emit("prv_cn");
    h.runtime.runFor(1990);
    EXPECT_TRUE(calls.empty());
    h.runtime.runFor(30);
    ASSERT_EQ(names(), std::vector<std::string>{"onc"});
    EXPECT_FALSE(calls[0].second.contains("msg"));

    // Accepted, then closed within the 2000 ms, then open again at once: neither connection may be
    // announced by the first one's timer.
    calls.clear();
    h.emitter.emit("prv_cn");
    h.runtime.runFor(500);
    handler->onSocketEvent(event("cls", {{"code", 1006}}));
    handler->onSocketEvent(opened());
    // Now 2100 ms since the acceptance, so its timer has passed its 2000 ms mark, but only 1600 ms
    // since the close, so the reconnection is not due yet. The state is open again, so testing the
    // state alone would announce "onc" wrongly; the timer has to belong to the connection it was
    // started on.
    h.runtime.runFor(1600);
    EXPECT_EQ(names(), std::vector<std::string>{"cls"});
}

TEST_F(ConnectionHandlerTest, LosingAnOpenConnectionAnnouncesAndReconnectsPaced) {
    handler->onSocketEvent(opened());
    handler->onSocketEvent(event("cls", {{"code", 1000}, {"reason", ""}}));
    EXPECT_EQ(handler->getConnectionState(), ConnectionState::Close);
    ASSERT_EQ(names(), std::vector<std::string>{"cls"});
    // The outer msg is the socket event and the inner one its close details.
    EXPECT_EQ(calls[0].second["msg"]["msg"]["code"], 1000);
    h.runtime.runFor(1980);
    EXPECT_EQ(attempts(), 0);
    h.runtime.runFor(40);
    EXPECT_EQ(attempts(), 1) << "one attempt 2000 ms after the close";
    EXPECT_NEAR(handler->getReconnectionHandler().getLastCalled(), h.clock.engineMs(), 40);
    // A close of that attempt 3000 ms after it began: the next waits 20000 / 3000 x 1000 ms.
    h.runtime.runFor(3000);
    // No open was reported since the first close, so the state is still closed. This close must
    // nevertheless schedule the next attempt, or reconnecting would stop after one failure.
    handler->onSocketEvent(event("cls"));
    EXPECT_NEAR(handler->getReconnectionHandler().getDelay(), 6667, 20);
    EXPECT_TRUE(calls.size() == 1) << "a close while closed announces nothing";
}

TEST_F(ConnectionHandlerTest, ErrorsWhileOpenCloseTheSocketAndAnnounceOdis) {
    struct Case {
        const char* name;
        std::function<void(testsupport::NetworkedStack<>&, ConnectionHandler&)> raise;
        // Shows which source the record came from: a socket event has a "state", a bus event has a
        // "name".
        std::string expectMsgField;
    } cases[] = {
        {"socket error",
         [](auto&, auto& c) {
             c.onSocketEvent(event("err", {{"isError", true}}));
         },
         "state"},
        {"handshake refused",
         [](auto& hh, auto&) { hh.emitter.emit("prv_er", nlohmann::json::array({"client version not fullfill"})); },
         "name"},
        {"heartbeat time-out", [](auto& hh, auto&) { hh.emitter.emit("prv_er", "Time out error"); }, "name"},
    };
    for (const auto& c : cases) {
        calls.clear();
        handler->onSocketEvent(opened());
        c.raise(h, *handler);
        EXPECT_EQ(handler->getConnectionState(), ConnectionState::Close) << c.name;
        ASSERT_EQ(names(), std::vector<std::string>{"odis"}) << c.name;
        EXPECT_TRUE(calls[0].second["msg"].contains(c.expectMsgField)) << c.name;
        // The state, not the source, decides here: before a first open the same error would be
        // announced as "err".
        c.raise(h, *handler);  // again, now closed: ignored
        EXPECT_EQ(calls.size(), 1u) << c.name;
        EXPECT_TRUE(handler->getReconnectionHandler().isCallInProgress()) << c.name;
        // Drops the attempt this case scheduled. Otherwise the next case would find a call already
        // in progress and its check would hold even if its own error scheduled nothing.
        handler->getReconnectionHandler().clean();
    }
}

TEST_F(ConnectionHandlerTest, ConnectWhileOpenIsRefusedAndSendWhileClosedIsDropped) {
    // The handler has never been open at this point, which counts as closed for sending.
    handler->send(pomelo::Package::encode(pomelo::Package::TYPE_HEARTBEAT));
    EXPECT_TRUE(h.logged("FROM ConnectionHandler : Trying to send message on closed state!"));
    handler->onSocketEvent(opened());
    ConnectOptions o;
    o.host = "127.0.0.1";
    o.port = 1;
    handler->connect(o);
    EXPECT_TRUE(h.logged("FROM ConnectionHandler : Already connected to host!"));
    EXPECT_EQ(attempts(), 0);
}

TEST_F(ConnectionHandlerTest, DisconnectForgetsTheAddressSoTheReconnectionFindsNoHost) {
    handler->onSocketEvent(opened());
    handler->disconnect();
    EXPECT_FALSE(handler->getConnectedHost());
    EXPECT_EQ(handler->getConnectionState(), ConnectionState::Open) << "unchanged until the platform reports the close";
    // As the state was still open, this counts as a lost connection: it announces "cls" and
    // schedules a reconnection. When that runs 2000 ms later the address is gone, which gives the
    // "err" and no attempt.
    handler->onSocketEvent(event("cls", {{"code", 1000}}));
    h.runtime.runFor(2100);
    EXPECT_EQ(names(), (std::vector<std::string>{"cls", "err"}));
    EXPECT_TRUE(h.logged("FROM ConnectionHandler : host not found!"));
}

TEST_F(ConnectionHandlerTest, CleanLeavesNothingBehind) {
    handler->onSocketEvent(opened());
    h.emitter.emit("prv_cn");
    // Two timers are now pending, the delayed "onc" and the reconnection. The 30000 ms run after
    // clean covers both.
    handler->onSocketEvent(event("cls"));
    handler->clean();
    EXPECT_FALSE(handler->getConnectionState());
    EXPECT_FALSE(h.bus.hasListener("prv_er"));
    EXPECT_FALSE(h.bus.hasListener("prv_cn"));
    h.runtime.runFor(30000);
    EXPECT_EQ(names(), std::vector<std::string>{"cls"});
    EXPECT_EQ(attempts(), 0) << "the scheduled reconnection died with the client";
    handler->onSocketEvent(opened());
    EXPECT_FALSE(handler->getConnectionState()) << "a cleaned handler ignores late events";
}

TEST_F(ConnectionHandlerTest, CallbackMayDropTheHandler) {
    ConnectionHandler::Callbacks cbs;
    std::shared_ptr<ConnectionHandler> self;
    int odis = 0;
    cbs[ConnectionEvent::Disconnect] = [&](const nlohmann::json&) {
        ++odis;
        // Both the clean and the release of the test's only reference happen while the handler is
        // still inside the call that raised the event. It has to stay alive until the callback
        // returns, and touch nothing afterwards that clean has taken away.
        self->clean();
        self.reset();
    };
    self = ConnectionHandler::create(h.config, h.loop, std::move(cbs));
    // Watches the handler without owning it, so that expiry below proves no timer or listener
    // still holds a reference.
    std::weak_ptr<ConnectionHandler> weak = self;
    self->onSocketEvent(opened());
    h.emitter.emit("prv_er", "Time out error");
    EXPECT_EQ(odis, 1);
    EXPECT_TRUE(weak.expired());
    h.runtime.runFor(5000);
    h.emitter.emit("prv_er", "Time out error");  // the listeners left behind do nothing
    EXPECT_EQ(odis, 1);
}

TEST_F(ConnectionHandlerTest, RealAttemptToAClosedPortEndsInErr) {
    ConnectOptions o;
    o.host = "127.0.0.1";
    o.port = 1;
    // Goes straight to the given host; otherwise a gate could be asked for the address first.
    o.useGate = false;
    h.loop.attach(h.runtime);
    handler->connect(o);
    const double start = h.clock.engineMs();
    // Engine time moves with the frames, but the refusal comes from the operating system in real
    // time, hence the short sleep per frame. The 600000 ms limit is engine time and turns a
    // missing report into a failed assert instead of an endless loop.
    while (calls.empty() && h.clock.engineMs() - start < 600000) {
        h.runtime.runFrames(1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(names(), std::vector<std::string>{"err"});
    // The socket reported a close, yet "err" was announced because this connection had never been
    // open. For the same reason the 10000 ms below bring no second attempt.
    EXPECT_EQ(calls[0].second["msg"]["state"], "cls");
    h.runtime.runFor(10000);
    EXPECT_EQ(attempts(), 1);
}

}  // namespace
