#pragma once
// What the match asks of the connection manager: the intents, the in-match listener maps, the
// reconnect and the notice. app/ binds it to the instance. Every member may be empty (a test that
// needs only some of them, a manager that is not there): calling through the helpers then does
// nothing and reads "not connected".

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "net/pomelo_client_class.h"

namespace match {

struct MatchNetwork {
    using OnJoin = std::function<void(const nlohmann::json& reply)>;

    std::function<bool()> isConnected;
    // A notification without reply; the manager drops it while the player is not entered.
    std::function<void(const std::string& route, const nlohmann::json& body)> notify;
    std::function<void(net::ListenerMap)> setCallbacks;
    std::function<void(const std::optional<std::string>&)> setRID;
    // An empty map, disconnect, clean, a new link left unconnected.
    std::function<void()> teardown;
    // Connects now under the reconnect's own map: onJoin at each entry, onRefused when the server
    // refuses the stored ids. It retries by itself and shows no notice of its own.
    std::function<void(OnJoin onJoin, std::function<void()> onRefused)> reconnect;
    // Tears the connection down and shows "Disconnected!", whose button starts over.
    std::function<void()> showDisconnection;

    bool connected() const { return isConnected && isConnected(); }
    void send(const std::string& route, const nlohmann::json& body) const {
        if (notify) notify(route, body);
    }
};

}  // namespace match
