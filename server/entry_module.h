#pragma once
// The entry, account and profile routes of "connector.entryHandler".
#include <string>
#include <vector>

#include "server/options.h"
#include "server/player_store.h"
#include "server/route_module.h"

namespace server {

// Experience at which each level 1..26 begins.
int levelOf(long long exp);

// Random text for ids, from the system's secure generator.
std::string randomHex(std::size_t bytes);

class EntryModule : public RouteModule {
public:
    // Reads the store, the prices and the running matches of the context, which outlives it.
    explicit EntryModule(ModuleContext& context);

    bool handle(const std::string& route, const json& body, Peer& peer, json& reply) override;

    json details(const Player& p, const std::string& rid) const;

private:
    json entry(const json& body, Peer& peer);
    json isConnectedUser(const json& body, Peer& peer);
    json auth(const json& body, Peer& peer);
    json isUsernameExists(const json& body);
    json purchaseChar(const json& body, Peer& peer);
    json boost(const json& body, Peer& peer);
    json updateSkillPoints(const json& body, Peer& peer);
    void replaceData(Peer& peer);

    std::optional<Player> newPlayer();
    std::optional<Player> enteredPlayer(const Peer& peer);

    ModuleContext& context_;
    PlayerStore& store_;
    const Prices& prices_;
};

}  // namespace server
