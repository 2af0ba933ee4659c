#pragma once
// The WebSocket side of a connector or gate connection: the upgrade (or its refusal), then frames
// to and from a Session.
#include <utility>  // boost 1.74 asio needs it before its headers under C++20

#include <boost/asio/ip/tcp.hpp>

namespace server {

class ServerContext;

// Serves one accepted TCP connection; it lives on in its own callbacks and is listed in the
// context's connections once it is open.
void serveWebSocket(boost::asio::ip::tcp::socket socket, ServerContext& context);

}  // namespace server
