#pragma once
// How a room hands its players over to a match when its countdown ends.
//
// At 0 the room seats its members in join order (letters A.., digits 0.., one colour letter each)
// and asks the MatchHost to start a match for them. The StartedMatch it gets back gives the start
// data the room pushes to its people (and answers rejoins with), is advanced on the room's clock,
// takes the match routes of the seated players, and says how long the match can still be rejoined;
// once that is negative the room closes. Nothing here knows sockets or timers.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "server/json_util.h"
#include "server/match.h"

namespace server {

struct ModuleContext;
class PlayerStore;
struct Switches;

// One player as the room seats it.
struct RoomSeat {
    std::string uid;
    std::string username;
    std::string skin = "r2";  // fighter short code
    char letter = 'A';        // stands for the player in state frames
    int digit = 0;            // stands for the player as a killer
    std::string colour;       // one of the ten colour letters
    bool bot = false;
    json stats = json::object();  // {damage, speed, health, distance, respawn, points}
};

struct RoomStart {
    std::string rid;
    std::string mapId;  // "M1".."M6"
    std::vector<RoomSeat> seats;
    long long nowMs = 0;  // the server clock at the start
};

// What a match says to the room's members.
class RoomOutput {
public:
    virtual ~RoomOutput() = default;
    // One "onChat" body to every seated person still in the room.
    virtual void broadcast(const json& body) = 0;
    virtual void log(const std::string& line) = 0;
};

// The match of one started room.
class StartedMatch {
public:
    virtual ~StartedMatch() = default;
    // {mid: "1", rid, <uid>: {i, n, username, s, c, x, y, bS, bR, m}} for every seat.
    virtual json startData() const = 0;
    // Plays everything due up to nowMs (the server clock).
    virtual void advance(long long nowMs) { (void)nowMs; }
    // When advance has something to do next; nothing when it waits for nobody.
    virtual std::optional<long long> nextDueMs() const { return std::nullopt; }
    // A route of a seated player ("connector.gameHandler.moveRight", ...); false when not taken.
    virtual bool handle(const std::string& uid, const std::string& route, const json& body) {
        (void)uid;
        (void)route;
        (void)body;
        return false;
    }
    // The seated player's connection went; the player stays seated and may rejoin.
    virtual void connectionLost(const std::string& uid) { (void)uid; }
    // Seconds the match can still be rejoined; negative once it is over (the room then closes).
    virtual int rejoinSeconds(long long nowMs) const = 0;
};

class MatchHost {
public:
    virtual ~MatchHost() = default;
    // The room's countdown reached 0: a match for its seats. `out` lives as long as the match.
    virtual std::unique_ptr<StartedMatch> start(const RoomStart& start, RoomOutput& out) = 0;
};

// The server's host: a `Match` for each started room, on the arena of the room's map read from
// `<assetsDir>/data/map`, advanced on the room's clock. Each advance first takes the match faults
// of the switches in force: late frames, EOG with the results, a repeated kill mark, a malformed
// next frame (given to every running match, then the switch is cleared) and the cut of the
// persons' sockets some time after the start.
struct ArenaMatchHostServices {
    std::string assetsDir;
    MatchSettings settings;
    PlayerStore* store = nullptr;  // the results go there; null keeps them nowhere
    std::int64_t seed = -1;        // every match plays on this seed; -1 takes a fresh one per match
    const Switches* switches = nullptr;
    std::function<void()> clearMalformedFrame;                    // the malformed-frame switch was taken
    std::function<void(const std::string& uid)> dropConnections;  // cuts the sockets of a person
};

class ArenaMatchHost : public MatchHost {
public:
    explicit ArenaMatchHost(ArenaMatchHostServices services);
    ~ArenaMatchHost() override;
    ArenaMatchHost(const ArenaMatchHost&) = delete;
    ArenaMatchHost& operator=(const ArenaMatchHost&) = delete;

    // Nothing when the arena of the map cannot be read (the room then closes).
    std::unique_ptr<StartedMatch> start(const RoomStart& start, RoomOutput& out) override;

private:
    class Running;
    void takeMalformedFrame();

    ArenaMatchHostServices services_;
    std::vector<Running*> running_;
    std::mt19937_64 seeds_;
};

// The host made from the server's options and switches.
std::unique_ptr<ArenaMatchHost> makeArenaMatchHost(ModuleContext& context);

}  // namespace server
