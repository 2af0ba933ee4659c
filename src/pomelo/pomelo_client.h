#pragma once
// The facade of the protocol client, the one class of the stack the game uses: connect, requests,
// notifications, and announcements on the event bus ("onc" 2000 ms after an accepted handshake,
// "odis" when an open connection is lost and once from clean, "err" when a first attempt fails or
// no host is known; pushes under their route).
//
// One facade is alive at a time: the bus keeps one listener per name.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/net/net_loop.h"
#include "frame/event_emitter.h"
#include "pomelo/connection_handler.h"

namespace pomelo {

class PomeloConfig;

class PomeloClient {
public:
    struct Options {
        std::optional<std::string> host;                      // "hst"
        std::optional<int> port;                              // "prt"
        std::optional<bool> secure;                           // "sec"
        std::optional<bool> useGate;                          // "uG": asked first unless exactly false
        std::optional<bool> autoConnect;                      // "auc"
        std::map<std::string, frame::BusListener> listeners;  // "lsn"
        std::optional<std::string> caFile;                    // TLS parameters for "sec"
    };
    using ResponseCallback = std::function<void(const nlohmann::json& body)>;

    PomeloClient(PomeloConfig& config, engine::net::NetLoop& loop, Options options = {});
    ~PomeloClient();
    PomeloClient(const PomeloClient&) = delete;
    PomeloClient& operator=(const PomeloClient&) = delete;

    void connect();
    void request(const std::string& route, const nlohmann::json& msg, ResponseCallback callback = nullptr);
    void notify(const std::string& route, const nlohmann::json& msg);
    bool isConnected() const;
    // Nothing (before the first open, and after clean), "so" or "sc".
    std::optional<std::string> getConnectionState() const;
    void disconnect();
    // Final: announces "odis" without data, then removes this facade's listeners from the bus.
    void clean();

    bool getUseGate() const { return useGate_; }
    ConnectionHandler* getConnectionHandler() { return connectionHandler_.get(); }

private:
    void sendPacket(const std::optional<Bytes>& packet);

    PomeloConfig& config_;
    std::optional<std::string> host_;
    std::optional<int> port_;
    std::optional<bool> secure_;
    bool useGate_ = true;
    std::optional<bool> autoConnect_;
    std::optional<std::string> caFile_;
    std::map<std::string, frame::BusListener> callBacks_;
    std::shared_ptr<ConnectionHandler> connectionHandler_;
    bool cleaned_ = false;
};

}  // namespace pomelo
