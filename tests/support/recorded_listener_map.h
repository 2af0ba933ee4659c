#pragma once
// The connection manager's listener map as a test records it: each map installed (by its codes) or
// emptied, and the entry reply of a re-entry delivered to whatever map is in force.

#include <string>
#include <vector>

#include "net/pomelo_client_class.h"

namespace testsupport {

struct RecordedListenerMap {
    net::ListenerMap map;
    std::vector<std::string> changes;  // "empty", or the codes of the map installed

    void install(net::ListenerMap m) {
        std::string codes;
        for (auto& [k, v] : m) codes += k;
        changes.push_back(codes);
        map = std::move(m);
    }
    void empty() {
        changes.push_back("empty");
        map.clear();
    }
    void reenter() {
        auto it = map.find(net::pomelo_client_class::ON_JOIN_LOBBY);
        if (it == map.end()) return;
        auto fn = it->second;  // the handler may replace the map
        fn(nlohmann::json::object());
    }
};

}  // namespace testsupport
