/*
 * Binds every MatchNetwork member to a connection manager that is looked up anew on each call, so
 * the struct follows whichever instance the lookup finds at that moment. While the lookup finds
 * none, calls are dropped and isConnected reads false.
 */
#include "match/match_network.h"

#include "net/pomelo_networker.h"

namespace match {

MatchNetwork matchNetworkOf(std::function<std::shared_ptr<net::PomeloNetworker>()> find) {
    MatchNetwork n;
    n.isConnected = [find] {
        auto m = find();
        return m && m->isConnected();
    };
    n.notify = [find](const std::string& route, const nlohmann::json& body) {
        if (auto m = find()) m->notify(route, body);
    };
    n.setCallbacks = [find](net::ListenerMap map) {
        if (auto m = find()) m->setCallbacks(std::move(map));
    };
    n.setRID = [find](const std::optional<std::string>& rid) {
        if (auto m = find()) m->setRID(rid);
    };
    n.teardown = [find] {
        if (auto m = find()) m->teardown();
    };
    // Without a manager neither onJoin nor onRefused ever runs.
    n.reconnect = [find](MatchNetwork::OnJoin onJoin, std::function<void()> onRefused) {
        if (auto m = find()) m->reconnectCallbacks(std::move(onJoin), std::move(onRefused));
    };
    n.showDisconnection = [find] {
        if (auto m = find()) m->showDisconnection();
    };
    return n;
}

}  // namespace match
