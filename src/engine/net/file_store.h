#pragma once
// A remote file store reached over HTTP(S) GET, and the TCP reachability probe of its host.
// Where it is comes from settings:
//   filestore.scheme     "https" (default) or "http"
//   filestore.host       host name (default "localhost")
//   filestore.port       port of the scheme (default 443 for https, 80 for http)
//   filestore.probe_port port the probe connects to (default 80)

#include <functional>
#include <string>

#include "engine/net/http_client.h"
#include "engine/net/tcp_probe.h"

namespace engine {
class Settings;
}

namespace engine::net {

struct FileStoreConfig {
    std::string scheme = "https";
    std::string host = "localhost";
    int port = 443;
    int probePort = 80;

    static FileStoreConfig fromSettings(const Settings& settings);
    // "scheme://host:port/path"; the path is taken as given, with one leading "/".
    std::string urlFor(const std::string& path) const;
};

class FileStore {
public:
    FileStore(NetLoop& loop, FileStoreConfig config);
    ~FileStore();
    FileStore(const FileStore&) = delete;
    FileStore& operator=(const FileStore&) = delete;

    // The answer comes from a later frame; dropped, with the store, when the store goes first.
    HttpClient::RequestId fetch(const std::string& path, HttpClient::Callback done);
    void probe(TcpProbe::Callback done);
    const FileStoreConfig& config() const { return config_; }

private:
    NetLoop& loop_;
    FileStoreConfig config_;
    TcpProbe probe_;
    std::vector<HttpClient::RequestId> requests_;
};

}  // namespace engine::net
