// The server's listeners in this process, where the sockets they accept can be read back.
#include <gtest/gtest.h>

#include <utility>  // boost 1.74 asio needs it before its headers under C++20

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <thread>

#include "server/server.h"
#include "support/tcp_sockets.h"
#include "support/test_client.h"

namespace {

class ListenersTest : public ::testing::Test {
protected:
    void SetUp() override {
        options.port = 0;
        options.gatePort = 0;
        options.dataDir = server_test::freshDir("ListenersTest");
        options.verbose = false;
        std::string error;
        ASSERT_TRUE(store.open(options.dataDir, error)) << error;
        server = std::make_unique<server::Server>(io, options, store);
        ASSERT_TRUE(server->start(error)) << error;
        serving = std::thread([this] { io.run(); });
    }
    void TearDown() override {
        if (!serving.joinable()) return;
        boost::asio::post(io, [this] { server->stop(); });
        serving.join();
    }

    server::Options options;
    server::PlayerStore store;
    boost::asio::io_context io;
    std::unique_ptr<server::Server> server;
    std::thread serving;
};

}  // namespace

// State frames are a few bytes each: neither the connector nor the gate holds them back for the
// client's delayed acknowledgement.
TEST_F(ListenersTest, GameConnectionsSendSmallFramesAtOnce) {
    const auto ports = server->ports();
    for (const char* listener : {"ws", "gate"}) {
        SCOPED_TRACE(listener);
        const int port = ports.at(listener).get<int>();
        server_test::WsClient client;
        ASSERT_TRUE(client.connect(port)) << client.lastError();  // upgraded: the server serves the socket
        const auto accepted = testsupport::connectedSockets(port, 0);
        ASSERT_EQ(accepted.size(), 1u) << "the server's end of the one connection";
        EXPECT_EQ(testsupport::noDelay(accepted[0]), true);
    }
}
