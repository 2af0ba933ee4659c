#include "server/match_bot.h"

#include <cmath>
#include <limits>

namespace server {
namespace {

constexpr double kLevel = 90;          // centres this close in height: a shot at one hits the other
constexpr double kKeepDistance = 600;  // a bot in a fight closes in to about this far
constexpr double kAbove = 150;         // a fighter this much higher is worth jumping towards
constexpr int kGiveUpOnWall = 20;      // frames against a wall before turning round
constexpr int kDetour = 30;            // frames walked the other way then

bool groundAhead(const Arena& arena, const Physics& ph, const Body& me, int dir) {
    const double x = me.x + dir * (2 * ph.halfWidth);
    const double feet = me.y + ph.halfHeight;
    return surfaceBetween(arena, x - ph.halfWidth, x + ph.halfWidth, feet - ph.stepUp, feet + 64).has_value();
}

}  // namespace

BotChoice decideBot(const Arena& arena, const Physics& ph, const BotSight& sight, BotMemory& memory, Random& random) {
    BotChoice choice;
    const Body& me = sight.me;

    const BotSight::Other* target = nullptr;
    double best = std::numeric_limits<double>::max();
    for (const auto& o : sight.others) {
        const double d = std::hypot(o.x - me.x, o.y - me.y);
        if (d < best) {
            best = d;
            target = &o;
        }
    }

    if (target) {
        const double dx = target->x - me.x, dy = target->y - me.y;
        const int face = dx >= 0 ? 1 : -1;
        if (std::fabs(dy) < kLevel && std::fabs(dx) <= sight.params.bulletRange * 0.9) {
            if (random.chance(0.8)) choice.shootAngle = face > 0 ? 0 : 180;
            choice.move = std::fabs(dx) > kKeepDistance ? face : 0;
            if (me.onGround && random.chance(0.02)) choice.jump = true;
        } else {
            // Right over or under the target it keeps going, off the ledge or out from under it.
            if (std::fabs(dx) > 3 * ph.halfWidth) memory.wander = face;
            choice.move = memory.wander;
            if (dy < -kAbove && me.onGround && random.chance(0.06)) choice.jump = true;
        }
    } else {
        choice.move = memory.wander;
    }

    if (memory.detourFrames > 0) {
        --memory.detourFrames;
        choice.move = memory.wander;
    } else if (choice.move != 0 && sight.blocked) {
        if (me.onGround) choice.jump = true;
        if (++memory.blockedFrames > kGiveUpOnWall) {
            memory.wander = -choice.move;
            memory.blockedFrames = 0;
            memory.detourFrames = kDetour;
            choice.move = memory.wander;
        }
    } else {
        memory.blockedFrames = 0;
    }

    if (choice.move != 0 && me.onGround && !groundAhead(arena, ph, me, choice.move) && random.chance(0.5))
        choice.jump = true;
    return choice;
}

}  // namespace server
