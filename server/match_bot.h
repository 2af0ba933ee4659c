#pragma once
// The stand-in players that fill a room: each frame a bot looks at the arena and the others and picks
// the intents a person would send. They walk towards the nearest fighter, jump at walls and gaps and
// towards fighters above them, and shoot when a fighter stands level with them and within range.
#include <optional>
#include <vector>

#include "server/match_world.h"

namespace server {

struct BotSight {
    Body me;
    FighterParams params;
    bool blocked = false;  // the last step ran into a wall
    struct Other {
        double x = 0, y = 0;
    };
    std::vector<Other> others;  // the other fighters that are alive
};

// What a bot remembers from frame to frame.
struct BotMemory {
    int wander = 1;         // direction when nobody is in sight
    int blockedFrames = 0;  // frames in a row against a wall
    int detourFrames = 0;   // frames left walking the other way after giving up on a wall
};

struct BotChoice {
    int move = 0;  // -1 left, 0 stand, +1 right
    bool jump = false;
    std::optional<int> shootAngle;  // 0 or 180
};

BotChoice decideBot(const Arena& arena, const Physics& physics, const BotSight& sight, BotMemory& memory,
                    Random& random);

}  // namespace server
