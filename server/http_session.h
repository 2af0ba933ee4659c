#pragma once
// HTTP connections of the control endpoint and the file store, plain or over TLS; each request is
// answered by a handler that knows nothing of the HTTP library.
#include <utility>  // boost 1.74 asio needs it before its headers under C++20

#include <functional>

#include <boost/asio/ip/tcp.hpp>

#include "server/http_exchange.h"

namespace boost::asio::ssl {
class context;
}

namespace server {

using HttpHandler = std::function<HttpAnswer(const HttpQuery&)>;

// Serves one accepted connection, keep-alive included, until it closes or idles for 30 s.
void serveHttp(boost::asio::ip::tcp::socket socket, HttpHandler handler);
void serveHttps(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context& tls, HttpHandler handler);

}  // namespace server
