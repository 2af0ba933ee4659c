#pragma once
// One match of the stand-in server, on a clock that its owner drives.
//
// From start(t): {wtm} at t, t+1 s, ... from the countdown down to 0; play begins with wtm 0, and
// {tm} follows each second from the match length down to 0; at tm 0 the match ends with {EOG: true},
// and at least 100 ms later {data: {uid: {points, profile, boost}}} for every seat, after the
// experience and points have been added to the players' stored profiles. From t on, a state frame
// {msg: text} goes out every 50 ms up to the end, stamped with the server clock that t was read from.
//
// The owner calls advance(now) at least every frame (nextDueMs() says when the next push is due),
// hands in the seated players' intents, and carries the pushes to the room's members. Nothing here
// knows sockets or timers, so a test plays a whole match on a manual clock.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/json_util.h"
#include "server/match_arena.h"
#include "server/match_bot.h"
#include "server/match_frame.h"
#include "server/match_world.h"

namespace server {

class PlayerStore;
struct Options;

// One player of the match, as the room seated it.
struct MatchSeat {
    std::string uid;
    std::string username;
    std::string skin = "r2";  // fighter short code
    char letter = 'A';        // 'A'..'J': the player in the state frames
    int digit = 0;            // 0..9: the player as a killer or a victim
    std::string colour;       // colour letter of the start data
    Stats stats;
    bool bot = false;
    std::optional<Point> spawn;  // where the fighter starts; the arena's spawn point of its seat when unset
};

struct MatchSetup {
    std::string rid;
    std::string mapId;  // "M1".."M6"
    std::vector<MatchSeat> seats;
};

struct MatchSettings {
    int lengthSeconds = 300;    // the round, from tm = length down to 0
    int countdownSeconds = 12;  // wtm from this down to 0
    int frameMs = 50;           // one state frame every this many ms (a divisor of 1000)
    int stepMs = 10;            // the simulation's step (a divisor of frameMs)
    int respawnMs = 6000;       // a dead fighter waits this long
    int resultsDelayMs = 500;   // from EOG to the results (100 at least)
    int matchXp = 100;          // experience for playing a match
    int killXp = 50;            // and for each kill
    int boostGems = 20;         // the boost offered after the match: its price
    int boostXp = 500;          // and the experience it adds
    Physics physics;
};

// The settings of the server's command line.
MatchSettings matchSettings(const Options& opts);

// Faults a test asks for (from the switches).
struct MatchFaults {
    int lateMs = 0;               // frames stamped this much earlier than the clock
    bool eogWithData = false;     // EOG and the results in one record
    bool repeatKillMark = false;  // a victim's killer digit in two frames in a row
};

class MatchOutput {
public:
    virtual ~MatchOutput() = default;
    // One "onChat" body for every member of the match.
    virtual void broadcast(const json& body) = 0;
    virtual void log(const std::string& /*line*/) {}
};

class Match {
public:
    enum class Phase { Waiting, Countdown, Playing, Ending, Finished };

    // The seats must have distinct uids, letters and digits; a seat beyond the tenth is dropped.
    Match(MatchSetup setup, Arena arena, MatchSettings settings, MatchOutput& out, PlayerStore* store,
          std::uint64_t seed);

    void start(long long nowMs);
    // Plays everything due up to now, in time order.
    void advance(long long nowMs);
    // When the next push is due; nothing once finished.
    std::optional<long long> nextDueMs() const;

    // An intent of a seated player by the last part of its route: "moveRight", "moveLeft", "stop",
    // "jump", "shoot" (body ["s0e"] or ["s180e"]). False when not taken (unknown player or intent,
    // malformed body); intents are ignored while the match is not in play or the fighter is dead.
    bool intent(const std::string& uid, const std::string& name, const json& body);
    // The player's socket went: the fighter stays in the match, standing.
    void connectionLost(const std::string& uid);

    bool hasSeat(const std::string& uid) const;
    // Seconds of play left to rejoin in; 0 between EOG and the results; -1 once finished.
    int rejoinSeconds(long long nowMs) const;
    Phase phase() const { return phase_; }
    bool finished() const { return phase_ == Phase::Finished; }
    const std::string& rid() const { return setup_.rid; }
    long long startedAt() const { return startMs_; }
    // The start data {mid: "1", rid, <uid>: {i, n, username, s, c, x, y, bS, bR, m}}.
    json startData() const;

    MatchFaults& faults() { return faults_; }
    // The next state frame is written with this fault.
    void malformNextFrame(FrameFault f) { malformNext_ = f; }

    struct FighterState {
        std::string uid;
        char letter = 'A';
        Body body;
        double health = 0;
        bool alive = true;
        int deaths = 0, kills = 0;
        bool bot = false;
    };
    std::vector<FighterState> fighters() const;
    const Arena& arena() const { return arena_; }
    const MatchSettings& settings() const { return settings_; }

private:
    struct Bullet {
        std::size_t shooter = 0;
        int number = 0;
        double x = 0, y = 0;
        int dir = 1;
        double left = 0;  // range still to go
    };
    struct Fighter {
        MatchSeat seat;
        FighterParams params;
        Body body;
        Point spawn;
        int move = 0;  // the intent: -1, 0, +1
        bool jumpWanted = false;
        std::optional<int> shotWanted;  // the angle of a shot asked for
        long long shotAskedAt = 0;
        double health = 100;
        bool alive = true;
        long long respawnAt = 0;
        long long nextShotAt = 0;
        int deaths = 0, kills = 0;
        int nextBullet = 0;
        bool blocked = false;
        std::deque<char> marks;  // killer digits and 'Q', one per frame
        std::vector<FrameShot> shots;
        std::vector<FrameHit> hits;
        BotMemory brain;
    };

    long long playStart() const;
    long long endTime() const;
    long long resultsTime() const;
    void tick(long long t);
    void step(long long t);
    void think();
    void shoot(std::size_t i, int angle);
    void fly(double dt);
    void hit(std::size_t shooter, std::size_t victim, const Bullet& b, double x);
    void respawn(Fighter& f);
    void writeFrame(long long t);
    json results();
    json resultOf(const Fighter& f, bool winner);
    Fighter* find(const std::string& uid);
    const Fighter* find(const std::string& uid) const;

    MatchSetup setup_;
    Arena arena_;
    MatchSettings settings_;
    MatchOutput& out_;
    PlayerStore* store_;
    Random random_;
    std::vector<Fighter> fighters_;
    std::vector<Bullet> bullets_;
    MatchFaults faults_;
    FrameFault malformNext_ = FrameFault::None;
    Phase phase_ = Phase::Waiting;
    long long startMs_ = 0;
    long long doneUntil_ = 0;  // every tick up to this time has run
    long long now_ = 0;        // the time of the tick that runs
};

}  // namespace server
