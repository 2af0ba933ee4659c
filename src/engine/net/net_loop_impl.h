#pragma once
// Internal to engine_net: what the socket, HTTP and probe code share. Not for other libraries.

#include <boost/asio/io_context.hpp>
#include <memory>
#include <string_view>

#include "engine/net/http_client.h"
#include "engine/net/net_loop.h"

namespace engine::net {

struct NetLoop::Impl {
    Impl(Dispatcher& d, NetOptions o) : dispatcher(d), options(std::move(o)) {}

    // Runs a callback of the game the way every engine callback runs.
    template <class F>
    void deliver(std::string_view where, F&& fn) {
        if (alive) dispatcher.run(where, std::forward<F>(fn));
    }

    Dispatcher& dispatcher;
    NetOptions options;
    boost::asio::io_context io;
    std::unique_ptr<HttpClient> http;
    // False once the NetLoop is gone: the dispatcher may be gone with it.
    bool alive = true;
    // WebSocket connections whose closing handshake is under way.
    int closing = 0;
};

}  // namespace engine::net
