/*
 * Turns settings into the address of a file store and fetches paths from it through the loop's
 * shared HTTP client. The store remembers the ids of its unanswered requests, so that its
 * destructor can cancel them.
 */
#include "engine/net/file_store.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/settings.h"

namespace engine::net {

FileStoreConfig FileStoreConfig::fromSettings(const Settings& s) {
    FileStoreConfig c;
    c.scheme = s.getString("filestore.scheme");
    if (c.scheme != "https" && c.scheme != "http") {
        log::warn("net", "filestore.scheme must be https or http; using https");
        c.scheme = "https";
    }
    c.host = s.getString("filestore.host");
    const long long port = s.has("filestore.port") ? s.getInt("filestore.port") : 0;
    // Needs the scheme settled above: a missing or out-of-range port, such as 70000, becomes 443
    // for https and 80 for http.
    c.port = port > 0 && port <= 65535 ? static_cast<int>(port) : (c.scheme == "https" ? 443 : 80);
    const long long probe = s.getInt("filestore.probe_port");
    c.probePort = probe > 0 && probe <= 65535 ? static_cast<int>(probe) : 80;
    return c;
}

std::string FileStoreConfig::urlFor(const std::string& path) const {
    std::string p = path;
    while (!p.empty() && p.front() == '/') p.erase(p.begin());
    return scheme + "://" + host + ":" + std::to_string(port) + "/" + p;
}

FileStore::FileStore(NetLoop& loop, FileStoreConfig config) : loop_(loop), config_(std::move(config)), probe_(loop) {}

FileStore::~FileStore() {
    // The pending callbacks capture this, so they must not outlive the store.
    for (auto id : requests_) loop_.http().cancel(id);
}

HttpClient::RequestId FileStore::fetch(const std::string& path, HttpClient::Callback done) {
    // The callback needs the id, which is known only once get returns; both share this cell. It is
    // filled in time because get never calls back from inside itself.
    auto id = std::make_shared<HttpClient::RequestId>(0);
    *id = loop_.http().get(config_.urlFor(path), [this, id, done = std::move(done)](const HttpResponse& r) {
        std::erase(requests_, *id);
        if (done) done(r);  // may drop the store: nothing after this
    });
    requests_.push_back(*id);
    return *id;
}

void FileStore::probe(TcpProbe::Callback done) { probe_.probe(config_.host, config_.probePort, std::move(done)); }

}  // namespace engine::net
