#pragma once
// The entry, account and profile routes of "connector.entryHandler".
#include <string>
#include <vector>

#include "options.h"
#include "player_store.h"
#include "route_module.h"

namespace krs {

// Experience at which each level 1..26 begins.
int levelOf(long long exp);

// Random text for ids, from the system's secure generator.
std::string randomHex(std::size_t bytes);

class EntryModule : public RouteModule {
public:
    EntryModule(PlayerStore& store, const Prices& prices, const MatchDirectory* matches = nullptr)
        : store_(store), prices_(prices), matches_(matches) {}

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

    PlayerStore& store_;
    Prices prices_;
    const MatchDirectory* matches_;
};

}  // namespace krs
