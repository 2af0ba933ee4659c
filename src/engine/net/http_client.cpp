/*
 * Runs HTTP GETs without blocking the frame. get hands a curl easy handle to the multi handle, and
 * poll moves the transfers on, gathers those that ended and then calls their callbacks. A request
 * refused at the start waits in refused_ for the next poll, so failures also arrive later and
 * never from inside get. Ids come from one counter, and a waiting request sits in either
 * transfers_ or refused_.
 */
#include "engine/net/http_client.h"

#include <curl/curl.h>

#include <mutex>

#include "engine/core/log.h"
#include "engine/net/net_loop_impl.h"

namespace engine::net {

// Curl keeps raw pointers to this object and to its error buffer, so it must stay at one address
// while the handle is in use. Take the handle out of the multi handle before destroying it.
struct HttpClient::Transfer {
    CURL* easy = nullptr;
    Callback done;
    std::string body;
    std::size_t cap = 0;
    bool tooLarge = false;
    char error[CURL_ERROR_SIZE] = {};
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
    }
};

namespace {

CURLM* asMulti(void* p) { return static_cast<CURLM*>(p); }

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<HttpClient::Transfer*>(user);
    const std::size_t n = size * count;
    // A body of exactly cap bytes still passes; one byte more aborts. The flag lets poll name the
    // reason, since curl itself would report only a write error.
    if (t->body.size() + n > t->cap) {
        t->tooLarge = true;
        return 0;  // aborts the transfer
    }
    t->body.append(data, n);
    return n;
}

bool schemeOk(const std::string& url) { return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0; }

}  // namespace

HttpClient::HttpClient(NetLoop::Impl& loop) : loop_(loop) {
    static std::once_flag once;
    // Global curl setup is per process, so all clients share this one call.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
}

HttpClient::~HttpClient() {
    // The order matters to curl: detach the easy handles, free them, then free the multi handle.
    for (auto& [id, t] : transfers_) curl_multi_remove_handle(asMulti(multi_), t->easy);
    transfers_.clear();
    if (multi_) curl_multi_cleanup(asMulti(multi_));
}

HttpClient::RequestId HttpClient::get(const std::string& url, Callback done) {
    const RequestId id = ++lastId_;
    // Moves done away, so get must return right after calling it. For the same reason done goes to
    // the Transfer only after the last possible refusal.
    auto refuse = [&](std::string why) {
        HttpResponse r;
        r.isError = true;
        r.errorText = std::move(why);
        refused_.push_back({id, std::move(done), std::move(r)});
        return id;
    };
    if (!multi_) return refuse("no transfer machinery");
    if (!schemeOk(url)) return refuse("only http and https addresses are fetched");
    auto t = std::make_unique<Transfer>();
    t->easy = curl_easy_init();
    if (!t->easy) return refuse("no transfer machinery");
    t->cap = loop_.options.maxHttpBodyBytes;
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for its timeouts, which would affect the whole process.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // The roots are read once: curl caches the certificate store in the loop's one multi handle.
    if (!loop_.options.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, loop_.options.caFile.c_str());
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(loop_.options.httpTimeoutMs));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
    // The id travels with the handle, so poll can find the map entry from curl's message.
    curl_easy_setopt(e, CURLOPT_PRIVATE, reinterpret_cast<void*>(static_cast<std::uintptr_t>(id)));
    if (curl_multi_add_handle(asMulti(multi_), e) != CURLM_OK) return refuse("cannot start the transfer");
    t->done = std::move(done);
    transfers_.emplace(id, std::move(t));
    return id;
}

// True means the callback will not run. An id found in neither container, such as one already
// answered, gives false.
bool HttpClient::cancel(RequestId id) {
    for (auto it = refused_.begin(); it != refused_.end(); ++it) {
        if (it->id == id) {
            refused_.erase(it);
            return true;
        }
    }
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return false;
    curl_multi_remove_handle(asMulti(multi_), it->second->easy);
    transfers_.erase(it);
    return true;
}

void HttpClient::poll() {
    // Callbacks wait until both containers are settled, because they may call get or cancel. A
    // request refused during a callback is reported by the next poll.
    std::vector<std::pair<Callback, HttpResponse>> finished;
    for (auto& r : refused_) finished.emplace_back(std::move(r.done), std::move(r.response));
    refused_.clear();
    if (!transfers_.empty()) {
        int running = 0;
        curl_multi_perform(asMulti(multi_), &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(asMulti(multi_), &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            void* priv = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
            const auto id = static_cast<RequestId>(reinterpret_cast<std::uintptr_t>(priv));
            auto it = transfers_.find(id);
            if (it == transfers_.end()) continue;
            Transfer& t = *it->second;
            HttpResponse r;
            // Any HTTP answer counts as success here: a 404 or a redirect arrives with isError
            // false and its status.
            if (msg->data.result == CURLE_OK) {
                curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
                r.body = std::move(t.body);
            } else {
                r.isError = true;
                r.errorText = t.tooLarge ? "body too large"
                                         : (t.error[0] ? std::string(t.error) : curl_easy_strerror(msg->data.result));
            }
            // Curl's message is invalid after this call, so its result is read before it.
            curl_multi_remove_handle(asMulti(multi_), t.easy);
            finished.emplace_back(std::move(t.done), std::move(r));
            transfers_.erase(it);
        }
    }
    for (auto& item : finished) {
        // Not a structured binding: clang 14 (the fuzz build) cannot capture those.
        auto& fn = item.first;
        auto& r = item.second;
        if (fn) loop_.deliver("http", [&] { fn(r); });
    }
}

}  // namespace engine::net
