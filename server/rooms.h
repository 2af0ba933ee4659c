#pragma once
// The rooms of the stand-in server, on a clock that their owner drives.
//
// A player's room request puts the player into a room that is still waiting and has a free seat,
// or into a new one. A room counts down from its countdown length, pushing "onChat" {t} to its
// people every second; bots fill it to its size once it has waited long enough, so one person can
// play; at 0 a room with at least its minimum of players starts: its seats go to the match host and
// the start data to its people. With fewer, the countdown starts over. The others hear of every
// player who joins ("onActorJoin"), every bot list ("onActorsJoin") and every player who leaves
// ("onActorLeave"); a room whose people have all left closes. A started room answers its players'
// rejoins with the start data until its match is over.
//
// Nothing here knows sockets or timers: a test plays a room's whole life on a manual clock.
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "server/json_util.h"
#include "server/match_host.h"

namespace server {

struct RoomSettings {
    int size = 10;              // players a room holds, bots included (1..10)
    int minPlayers = 5;         // a room starts only with this many (the join reply's `min`)
    int countdownSeconds = 20;  // from {t: this} down to {t: 0}
    int bots = 9;               // the most bots one room takes
    int botWaitSeconds = 5;     // from the room's making until the bots come
};

// How the rooms reach the players and the log.
class RoomMembers {
public:
    virtual ~RoomMembers() = default;
    // To every open connection entered as uid; false when there is none.
    virtual bool pushTo(const std::string& uid, const std::string& route, const json& body) = 0;
    virtual void log(const std::string& line) = 0;
};

class Rooms {
public:
    struct Player {
        std::string uid;
        std::string username;
        std::string skin = "r2";
        json stats = json::object();
    };

    Rooms(RoomSettings settings, MatchHost& host, RoomMembers& members, std::uint64_t seed);
    ~Rooms();
    Rooms(const Rooms&) = delete;
    Rooms& operator=(const Rooms&) = delete;

    // The room request of an entered player whose key was checked; `rid` is the options' room id.
    // The reply: {users: [{name, details: {char}}], min} for a waiting room (the same room again for
    // a player already waiting in one), or {mid, users: {msg: startData}} for a rejoin of a live match.
    json join(const Player& player, const std::string& rid, long long nowMs);
    // leaveRoom: a waiting player goes; a seated player stops hearing the match (and may rejoin).
    void leave(const std::string& uid, long long nowMs);
    // The player's connection went: a waiting player goes; a seated one stays seated and hears
    // nothing until a rejoin or a reconnect.
    void connectionLost(const std::string& uid, long long nowMs);
    // A seated player is back on a new connection (after its entry): it hears the match again.
    // False when no running match has the player.
    bool reconnect(const std::string& uid, long long nowMs);
    // A match route of a seated player who is not away; false when no started room of the player takes it.
    bool matchRoute(const std::string& uid, const std::string& route, const json& body);

    // Plays every tick, bot fill, start and match step due up to nowMs.
    void advance(long long nowMs);
    // When advance has something to do next; nothing while there are no rooms.
    std::optional<long long> nextDueMs() const;

    // Seconds the started room rid of uid can still be rejoined; negative when there is none.
    int rejoinSeconds(const std::string& uid, const std::string& rid, long long nowMs) const;
    // [{rid, started, t, map, members: [{uid, bot}]}], for the control endpoint and tests.
    json status() const;
    const RoomSettings& settings() const { return settings_; }

private:
    struct Room;
    Room* roomOf(const std::string& uid, bool waiting);
    Room* find(const std::string& rid);
    const Room* find(const std::string& rid) const;
    Room& open(long long nowMs);
    void say(Room& room, const std::string& route, const json& body, const std::string& except = {});
    void tick(Room& room, long long at);
    void fillWithBots(Room& room);
    void startMatch(Room& room, long long at);
    void removeWaiting(Room& room, const std::string& uid, const char* why);
    void close(const std::string& rid, const char* why);
    std::string newId(const char* prefix);

    RoomSettings settings_;
    MatchHost& host_;
    RoomMembers& members_;
    std::mt19937_64 random_;
    std::vector<std::unique_ptr<Room>> rooms_;
};

}  // namespace server
