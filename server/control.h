#pragma once
// The control endpoint for tests: switches, status, actions on connections and edits of players.
#include <string>

#include "server/http_exchange.h"
#include "server/json_util.h"

namespace server {

class ServerContext;

class ControlEndpoint {
public:
    explicit ControlEndpoint(ServerContext& context) : context_(context) {}

    HttpAnswer answer(const HttpQuery& query);

private:
    bool act(const json& action, std::string& error);
    bool editPlayer(const json& request, std::string& error);

    ServerContext& context_;
};

}  // namespace server
