#pragma once
// What a route module needs around it in a test: a store in a fresh directory, the options, a quiet
// log, an io_context that the test runs when it wants the modules' timers, and connections that
// record what is pushed to them.
#include <utility>  // boost 1.74 asio needs it before its headers under C++20

#include <boost/asio/io_context.hpp>

#include <map>
#include <string>
#include <vector>

#include "server/log.h"
#include "server/options.h"
#include "server/player_store.h"
#include "server/route_module.h"

namespace server_test {

struct FakePeer : server::Peer {
    void push(const std::string& route, const server::json& body) override { pushes.emplace_back(route, body); }
    std::vector<std::pair<std::string, server::json>> pushes;
};

struct RecordedConnections : server::Connections {
    bool pushTo(const std::string& uid, const std::string& route, const server::json& body) override {
        pushes[uid].emplace_back(route, body);
        return true;
    }
    std::map<std::string, std::vector<std::pair<std::string, server::json>>> pushes;
};

class ModuleFixture {
public:
    // Opens the store in `dir`; the test fails when it cannot.
    explicit ModuleFixture(const std::string& dir, server::Options options = {});

    server::ModuleContext& context() { return context_; }
    server::PlayerStore& store() { return store_; }
    const server::Options& options() const { return options_; }
    boost::asio::io_context& io() { return io_; }
    RecordedConnections& connections() { return connections_; }
    const std::vector<std::string>& logLines() const { return logLines_; }

private:
    server::Options options_;
    server::PlayerStore store_;
    boost::asio::io_context io_;
    RecordedConnections connections_;
    std::vector<std::string> logLines_;
    server::Log log_;
    server::ModuleContext context_;
};

}  // namespace server_test
