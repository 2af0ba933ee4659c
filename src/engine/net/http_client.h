#pragma once
// HTTP(S) GET on libcurl's multi interface, served from NetLoop::poll: never blocks the frame.
// TLS verification (chain and host name) is always on; only http and https addresses are fetched,
// redirects are not followed, and bodies are capped (NetOptions).

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/net/net_loop.h"

namespace engine::net {

struct HttpResponse {
    bool isError = false;  // transport failure: nothing usable came back
    long status = 0;       // HTTP status when an answer came
    std::string body;
    std::string errorText;
};

class HttpClient {
public:
    using Callback = std::function<void(const HttpResponse&)>;
    using RequestId = std::uint64_t;

    explicit HttpClient(NetLoop::Impl& loop);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The callback runs once, from a later poll, unless the request is cancelled first.
    RequestId get(const std::string& url, Callback done);
    bool cancel(RequestId id);
    std::size_t pending() const { return transfers_.size() + refused_.size(); }

    void poll();

    struct Transfer;

private:
    void* multi_ = nullptr;
    NetLoop::Impl& loop_;
    RequestId lastId_ = 0;
    std::map<RequestId, std::unique_ptr<Transfer>> transfers_;
    struct Refused {
        RequestId id;
        Callback done;
        HttpResponse response;
    };
    std::vector<Refused> refused_;  // failures reported on the next poll
};

}  // namespace engine::net
