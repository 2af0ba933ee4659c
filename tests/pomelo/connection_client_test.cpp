/*
 * Checks the client facade with a detached network loop, so socket events are given by hand or do
 * not happen. The fixture puts one recorder under five event names, and the tests compare what
 * reached it with the logged lines and the state the client reports. Clients are locals of their
 * test, so they are gone before the fixture's recorder and stack are.
 */
#include <gtest/gtest.h>

#include "pomelo/pomelo_client.h"
#include "support/protocol_stack.h"

using pomelo::PomeloClient;

namespace {

class PomeloClientTest : public ::testing::Test {
protected:
    PomeloClientTest() { h.loop.detach(); }

    PomeloClient::Options options() {
        PomeloClient::Options o;
        o.host = "127.0.0.1";
        o.port = 1;
        for (const char* name : {"onc", "odis", "err", "cls", "onChat"})
            o.listeners[name] = [this](const frame::BusEvent& ev) { heard.push_back(ev); };
        return o;
    }

    testsupport::NetworkedStack<> h;
    std::vector<frame::BusEvent> heard;
};

TEST_F(PomeloClientTest, GateIsAskedUnlessSwitchedOffExactly) {
    struct Case {
        // The optional tells unset from false. Unset has to count as true, so reading it with
        // false as the fallback would break the first case.
        std::optional<bool> useGate;
        bool expected;
    } cases[] = {{std::nullopt, true}, {true, true}, {false, false}};
    for (const auto& c : cases) {
        auto o = options();
        o.useGate = c.useGate;
        PomeloClient client(h.config, h.loop, o);
        EXPECT_EQ(client.getUseGate(), c.expected);
    }
}

TEST_F(PomeloClientTest, ConnectWithoutPortLogsAndAnnouncesNothing) {
    auto o = options();
    o.port.reset();
    PomeloClient client(h.config, h.loop, o);
    client.connect();
    EXPECT_TRUE(h.logged("From Pomelo(248) : host/port not found!!!"));
    // 5000 ms is well past the 2000 ms a first reconnection waits, so a retry started by the
    // refused connect would have shown by now.
    h.runtime.runFor(5000);
    EXPECT_TRUE(heard.empty());
    EXPECT_FALSE(client.getConnectionState());
    EXPECT_FALSE(client.isConnected());
}

TEST_F(PomeloClientTest, SendsWhileClosedAreDroppedRequestsStillTakeAnId) {
    PomeloClient client(h.config, h.loop, options());
    // The callback fails the test if it runs: a dropped request must not call it in place of an
    // answer.
    client.request("connector.entryHandler.entry", {{"e", 1}}, [](const nlohmann::json&) { FAIL(); });
    client.request("connector.entryHandler.entry", {{"e", 1}});  // no callback: still an id
    client.notify("connector.roomHandler.leaveRoom", nlohmann::json::object());
    EXPECT_EQ(h.countLogged("FROM : Pomele : SEND FAILED! data cannot be nil!"), 3);
    EXPECT_EQ(h.callbacks.size(), 2u) << "two requests took ids; the notification none";
    EXPECT_EQ(h.callbacks.register_([](const nlohmann::json&) {}), "3");

    client.request("", {{"e", 1}});
    client.request("r", nullptr);
    // An empty object does count as a message, as the notification above got as far as the send,
    // so this one is refused for its empty route alone.
    client.notify("", nlohmann::json::object());
    EXPECT_EQ(h.countLogged("From Pomelo(214) : Route/message not found!!!"), 2);
    EXPECT_EQ(h.countLogged("From Pomelo(229) : Route/message not found!!!"), 1);
}

TEST_F(PomeloClientTest, CleanAnnouncesOdisOnceThenItsListenersAreGone) {
    PomeloClient client(h.config, h.loop, options());
    client.clean();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].name, "odis");
    EXPECT_TRUE(heard[0].data.is_null());
    for (const char* name : {"onc", "odis", "err", "cls", "onChat"}) EXPECT_FALSE(h.bus.hasListener(name)) << name;
    h.emitter.emit("onChat", {{"t", 3}});
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.getConnectionState());
    // Route and message are both valid here. After clean the request is refused with the same line
    // as a missing argument, and connect below likewise reports a missing address although the
    // options held one.
    client.request("connector.entryHandler.entry", {{"e", 1}});
    EXPECT_TRUE(h.logged("From Pomelo(214) : Route/message not found!!!"));
    client.connect();
    EXPECT_TRUE(h.logged("From Pomelo(248) : host/port not found!!!"));
    client.clean();
    EXPECT_EQ(heard.size(), 1u) << "clean is final";
}

TEST_F(PomeloClientTest, SocketCloseIsAnnouncedAsOdisNeverAsCls) {
    PomeloClient client(h.config, h.loop, options());
    auto* handler = client.getConnectionHandler();
    pomelo::SocketEvent open;
    open.state = pomelo::SocketEventKind::Open;
    open.msg = {{"host", "127.0.0.1"}, {"port", 1}};
    handler->onSocketEvent(open);
    EXPECT_EQ(client.getConnectionState(), "so");  // the facade gives the state's code
    pomelo::SocketEvent close;
    close.state = pomelo::SocketEventKind::Close;
    close.msg = {{"code", 1006}};
    // The connection handler reports the loss of an open connection as "cls". The facade passes it
    // on under "odis", and the original code stays readable in the record's msg.state.
    handler->onSocketEvent(close);
    EXPECT_EQ(client.getConnectionState(), "sc");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].name, "odis");
    EXPECT_EQ(heard[0].data["msg"]["state"], "cls");
}

TEST_F(PomeloClientTest, ASecondFacadeTakesTheListenersOverAndKeepsThemWhenTheFirstGoes) {
    // Held by pointer so that it can be destroyed while the second facade is still in use on the
    // same bus.
    auto first = std::make_unique<PomeloClient>(h.config, h.loop, options());
    std::vector<std::string> second;
    PomeloClient::Options o = options();
    o.listeners["onChat"] = [&](const frame::BusEvent& ev) { second.push_back(ev.name); };
    PomeloClient other(h.config, h.loop, o);
    h.emitter.emit("onChat", {{"t", 1}});
    EXPECT_EQ(second.size(), 1u);
    EXPECT_TRUE(heard.empty());
    first.reset();  // dropped without clean: the newer facade's names stay
    EXPECT_TRUE(h.bus.hasListener("prv_er"));
    EXPECT_TRUE(h.bus.hasListener("prv_cn"));
    EXPECT_TRUE(h.bus.hasListener("onChat"));
}

}  // namespace
