#pragma once
// The platform WebSocket client: made from "ws://host" or "wss://host" with the port given apart,
// it connects at once and reports to one listener. Every connection ends in exactly one Close or
// Error event:
//   Open     the upgrade was accepted;
//   Message  one whole message, `data` its bytes, `binary` its frame type;
//   Close    the connection ended (code and reason of the closing handshake); a failed resolve or
//            TCP connection is a Close without code, a connection lost without a closing handshake
//            has code 1006, a message above the size cap 1009;
//   Error    the upgrade was refused, TLS failed (a certificate or host name that does not verify),
//            a send failed, or the address is unusable.
// Every connection has TCP_NODELAY: a small frame goes out at once, not after the peer's delayed
// acknowledgement.
// wss verifies the server's certificate chain and host name against the system's trusted roots or
// the CA file of the options; there is no way to switch that off. The process keeps one TLS
// context per set of trusted roots, shared by every connection (the roots are read once).

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/net/net_loop.h"

namespace engine::net {

struct WsEvent {
    enum class Type { Open, Message, Close, Error };
    Type type = Type::Open;
    std::string data;
    bool binary = false;
    std::optional<int> code;
    std::string reason;
};

const char* toString(WsEvent::Type type);

struct WsConnectParams {
    std::string address;  // "ws://host" or "wss://host", optionally followed by a path
    int port = 0;
    // Trusted roots for this connection; else the loop's CA file; else the system's.
    std::optional<std::string> caFile;
};

class WebSocketClient {
public:
    using Listener = std::function<void(const WsEvent&)>;
    enum class State { Connecting, Open, Closing, Closed };
    class Session;

    // Connects at once; every event arrives later, from NetLoop::poll.
    static std::unique_ptr<WebSocketClient> connect(NetLoop& loop, const WsConnectParams& params, Listener listener);
    // Abandons the connection: no event is reported any more; an open one is closed with 1000.
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // Queues one masked text frame; false (nothing queued) unless the connection is open.
    bool send(std::string_view text);
    // Starts the closing handshake with status 1000 (or drops a pending attempt); the Close event
    // follows. Calling it again does nothing.
    void close();
    State state() const;

private:
    explicit WebSocketClient(std::shared_ptr<NetLoop::Impl> loop, std::shared_ptr<Session> session);
    std::shared_ptr<NetLoop::Impl> loop_;  // declared first: outlives the session it serves
    std::shared_ptr<Session> session_;
};

// Splits "ws://host/path" into its parts; nothing for another scheme or an empty host.
struct WsAddress {
    bool secure = false;
    std::string host;
    std::string path = "/";
};
std::optional<WsAddress> parseWsAddress(std::string_view address);

// How many TLS contexts the process has made (one per set of trusted roots), for tests.
std::size_t tlsContextsMade();

}  // namespace engine::net
