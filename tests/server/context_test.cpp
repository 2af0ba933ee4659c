// What the connections share: route modules by registration, and the control endpoint's answers.
#include <gtest/gtest.h>

#include <algorithm>

#include <utility>  // boost 1.74 asio needs it before its headers under C++20

#include <boost/asio/io_context.hpp>

#include "server/context.h"
#include "server/control.h"
#include "support/module_fixture.h"
#include "support/test_client.h"

namespace {

using namespace server_test;

// A module of this runner only, registered as a rooms or match module would be.
struct EchoModule : server::RouteModule {
    explicit EchoModule(server::ModuleContext& c) : context(c) {}
    bool handle(const std::string& route, const json& body, server::Peer& peer, json& reply) override {
        if (route != "test.echo") return false;
        // The push goes to whatever open connection belongs to the peer's uid, and its result is
        // put in the reply. This shows that a module reaches the shared connections through its
        // context.
        reply = {{"echo", body}, {"pushed", context.connections.pushTo(peer.uid(), "onChat", body)}};
        return true;
    }
    void closed(server::Peer& peer) override { ++closedPeers[peer.uid()]; }

    server::ModuleContext& context;
    // Static because the context owns the module instance and the test has no handle on it. The
    // counts outlive a context, so a test should use a uid of its own.
    static inline std::map<std::string, int> closedPeers;
};

KR_ROUTE_MODULE("zz-echo", [](server::ModuleContext& c) { return std::make_unique<EchoModule>(c); });

struct ContextFixture {
    explicit ContextFixture(const std::string& name) {
        std::string error;
        EXPECT_TRUE(store.open(freshDir(name), error)) << error;
    }
    boost::asio::io_context io;
    server::PlayerStore store;
    // Declared after io and store because it takes references to both. The store is opened later,
    // in the constructor body, so the context is built on a store that is not open yet.
    server::ServerContext context{io, server::Options{}, store, [](const std::string&) {}};
};

TEST(RouteModules, ARegisteredModuleIsMadeAndOfferedItsRoutes) {
    std::vector<std::string> names;
    for (const auto& e : server::registeredRouteModules()) names.push_back(e.name);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (const char* name : {"entry", "zz-echo"}) EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;

    ContextFixture f("ARegisteredModuleIsMadeAndOfferedItsRoutes");
    FakePeer peer;
    peer.enter("u1");
    const auto reply = f.context.dispatch("test.echo", {{"a", 1}}, peer);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, (json{{"echo", {{"a", 1}}}, {"pushed", false}})) << "no connection of u1 is open";
    EXPECT_TRUE(f.context.dispatch("connector.entryHandler.isUsernameExists", {{"username", "abcd"}}, peer));
    EXPECT_FALSE(f.context.dispatch("no.such.route", json::object(), peer));
    // Requests are counted by route whether or not a module took them: the refused no.such.route
    // stands at 1 like the two that were answered.
    EXPECT_EQ(f.context.status()["received"],
              (json{{"connector.entryHandler.isUsernameExists", 1}, {"no.such.route", 1}, {"test.echo", 1}}));
    f.context.closed(peer);
    EXPECT_EQ(EchoModule::closedPeers["u1"], 1);
}

TEST(ControlEndpoint, MalformedRequestsAnswer400AndChangeNothing) {
    ContextFixture f("MalformedRequestsAnswer400AndChangeNothing");
    server::ControlEndpoint control(f.context);
    const json before = f.context.switches().toJson();
    // Covers bodies that are not JSON, JSON of the wrong shape, and objects with a wrong value.
    // The third pairs a usable-looking switch with a wrong one, so the comparison after the loop
    // also shows that a refused body is not applied in part.
    const std::pair<std::string, std::string> bad[] = {
        {"/switches", "not json"},
        {"/switches", "[1]"},
        {"/switches", R"({"refuseUpgrade": true, "handshakeCode": "x"})"},
        {"/action", R"({"do": "explode"})"},
        {"/action", R"({"do": "push", "route": "onChat"})"},
        {"/action", R"({"do": "close", "abrupt": "yes"})"},
        {"/action", "[]"},
        {"/player", "[]"},
        {"/player", R"({"uid": "nobody", "set": {"gems": 1}})"},
        {"/player", "7"},
    };
    for (const auto& [path, body] : bad) {
        const auto a = control.answer({"POST", path, body});
        EXPECT_EQ(a.status, 400) << path << " " << body;
        // With exceptions turned off, a body that is not JSON parses to a discarded value.
        // contains() is false for it, so the check fails instead of throwing.
        EXPECT_TRUE(json::parse(a.body, nullptr, false).contains("error")) << a.body;
    }
    EXPECT_EQ(f.context.switches().toJson(), before);
    EXPECT_EQ(control.answer({"GET", "/nothing", ""}).status, 404);
    EXPECT_EQ(control.answer({"DELETE", "/switches", ""}).status, 404);
    // The query string does not take part in matching the path, and the answer carries the
    // switches as they stand after the change.
    const auto ok = control.answer({"POST", "/switches?x=1", R"({"stopHeartbeats": true})"});
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(json::parse(ok.body)["stopHeartbeats"], true);
}

}  // namespace
