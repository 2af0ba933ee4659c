#pragma once
// A tiny client of the server for the tests: its own package writer and reader (written apart from the
// server's), a WebSocket on Beast and HTTP(S) fetches.
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/server_process.h"

namespace server_test {

using json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Client side of the wire.
Bytes strencode(const std::string& text);
Bytes clientPackage(std::uint8_t type, const Bytes& body);  // 7-bit length groups
Bytes clientRequest(std::uint32_t id, const std::string& route, const json& body);
Bytes clientRequestCode(std::uint32_t id, std::uint16_t routeCode, const json& body);
Bytes clientNotify(const std::string& route, const json& body);
Bytes clientHandshake();

struct ServerPackage {
    std::uint8_t type = 0;
    Bytes body;
};
std::vector<ServerPackage> serverPackages(const Bytes& frame);  // 24-bit lengths

struct ServerMessage {
    int type = -1;  // 2 response, 3 push
    std::uint32_t id = 0;
    std::string route;
    int routeCode = -1;  // set when the route came compressed
    json body;
};
std::optional<ServerMessage> serverMessage(const Bytes& dataBody);

// The server with every listener on a free loopback port and its database under dataDir/db.
class ServerProcess : public testsupport::ServerProcess {
public:
    explicit ServerProcess(std::string dataDir)
        : testsupport::ServerProcess(std::move(dataDir), {{"http", "probe", "gate"}, "db"}) {}
};

// Makes an empty directory under the temporary directory for one test.
std::string freshDir(const std::string& name);

// Blocking WebSocket client; every wait has a generous limit.
class WsClient {
public:
    WsClient();
    ~WsClient();
    // Opens the WebSocket; false on a refused connection or upgrade (reason in lastError()).
    bool connect(int port);
    void send(const Bytes& bytes, bool text = false);
    // The next frame, or nothing when the wait ran out or the connection closed.
    std::optional<Bytes> nextFrame(std::chrono::milliseconds wait = 10s);
    // The next package, frames cut as they come.
    std::optional<ServerPackage> nextPackage(std::chrono::milliseconds wait = 10s);
    // The next DATA message, skipping heartbeats.
    std::optional<ServerMessage> nextMessage(std::chrono::milliseconds wait = 10s);
    // Handshake and acknowledgement; the reply.
    json handshake();
    json request(std::uint32_t id, const std::string& route, const json& body);
    bool closed() const;
    // Waits for the server to close the connection.
    bool waitClosed(std::chrono::milliseconds wait);
    const std::string& lastError() const { return error_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::deque<ServerPackage> pending_;
    std::string error_;
};

struct HttpReply {
    int status = 0;  // 0 on a transport error
    std::string body;
};
HttpReply httpRequest(int port, const std::string& method, const std::string& target, const std::string& body = {});
// HTTPS with the CA file as the only trust root and the host name checked.
HttpReply httpsGet(int port, const std::string& caFile, const std::string& hostName, const std::string& target);
json postJson(int port, const std::string& target, const json& body);

}  // namespace server_test
