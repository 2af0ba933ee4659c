/*
 * Turns a fighter's code and stats into playing numbers, and works out how boxes and bullets meet
 * the solids of an arena. Here y grows downwards, so a smaller y is higher and the feet lie at y
 * plus the half height. A step moves the box sideways first, then looks for a surface under its
 * new place, and only then lets it fall or rise. Nothing is remembered here between calls: what
 * lasts from step to step is in the caller's Body.
 */
#include "server/match_world.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace server {
namespace {

// Slack for touching edges, so that rounding does not turn a box resting against a solid into an
// overlap.
constexpr double kEps = 0.01;

// Passive modifiers of the fighters in percent: damage, speed, health, range, fire rate.
struct Passives {
    const char* skin;
    int damage, speed, health, range, fireRate;
};
constexpr std::array<Passives, 10> kPassives = {{{"r2", 0, 0, 0, 0, 0},
                                                 {"r1", 10, 0, 0, -50, 0},
                                                 {"r3", 0, 50, 0, 0, -10},
                                                 {"h1", -40, 0, 0, 0, 40},
                                                 {"f1", 0, -50, 20, 0, 0},
                                                 {"s1", 0, 0, 0, 100, -20},
                                                 {"a1", 0, 50, -10, 0, 0},
                                                 {"g1", 100, 0, 0, 0, -100},
                                                 {"t1", 0, -10, 0, 100, 0},
                                                 {"d1", 0, 0, -10, 0, 20}}};

// A passive counts half: +50 % speed makes a fighter a quarter faster, -100 % fire rate halves it.
double weight(int percent) { return 1.0 + percent / 200.0; }

// Also decides what stops a rising head in moveBody, so solids of other kinds can be jumped
// through.
bool blocksSideways(SolidKind k) { return k == SolidKind::Ground || k == SolidKind::Side; }

}  // namespace

// An unknown code plays as r2, without modifiers. For g1 with respawn 5 the rate is (2 + 0.5) *
// 0.5 = 1.25 shots a second, so 800 ms between shots; its damage at stat 5 is 15 * 1.5 = 22.5.
FighterParams fighterParams(const std::string& skin, const Stats& stats) {
    Passives p = kPassives[0];
    for (const auto& entry : kPassives)
        if (skin == entry.skin) p = entry;
    auto stat = [](int v) { return std::clamp(v, 5, 30); };
    FighterParams f;
    f.runSpeed = std::min(1200.0, (450.0 + 10.0 * stat(stats.speed)) * weight(p.speed));
    const double shotsPerSecond = (2.0 + stat(stats.respawn) / 10.0) * weight(p.fireRate);
    f.fireIntervalMs = static_cast<int>(std::lround(1000.0 / std::max(0.5, shotsPerSecond)));
    f.damage = (10.0 + stat(stats.damage)) * weight(p.damage);
    f.toughness = (1.0 + (stat(stats.health) - 5) / 50.0) * weight(p.health);
    f.bulletSpeed = 2000;
    f.bulletRange = static_cast<int>(std::lround((900.0 + 20.0 * stat(stats.distance)) * weight(p.range)));
    return f;
}

std::optional<double> surfaceBetween(const Arena& arena, double left, double right, double fromY, double toY) {
    std::optional<double> best;
    for (const Solid& s : arena.solids()) {
        if (s.kind == SolidKind::Side) continue;
        const auto top = s.surfaceOver(left, right);
        if (!top || *top < fromY || *top > toY) continue;
        if (!best || *top < *best) best = top;
    }
    return best;
}

StepResult moveBody(const Arena& arena, const Physics& ph, Body& b, double dt) {
    StepResult result;
    const double hw = ph.halfWidth, hh = ph.halfHeight;

    // Sideways: ground and side objects across the box's height stop it, unless the fighter stands
    // and the object's top is low enough to step onto.
    double dx = b.vx * dt;
    if (dx != 0) {
        // Drawn in by kEps at both ends, or the floor exactly at the feet would count as a wall.
        const double top = b.y - hh + kEps, bottom = b.y + hh - kEps;
        const double feet = b.y + hh;
        for (const Solid& s : arena.solids()) {
            if (!blocksSideways(s.kind) || s.bottom <= top || s.top >= bottom) continue;
            if (b.onGround && s.top >= feet - ph.stepUp) continue;
            if (dx > 0) {
                const double edge = s.left - hw;
                // Only an edge still ahead of the box stops it, so a box already inside a solid
                // can walk out. With half width 50 and a wall at 300 the edge is 250: from x = 245
                // a move of 10 is cut to 5. As dx shrinks during the loop, the nearest wall wins.
                if (b.x <= edge + kEps && b.x + dx > edge) {
                    dx = std::max(0.0, edge - b.x);
                    result.blocked = true;
                }
            } else {
                const double edge = s.right + hw;
                if (b.x >= edge - kEps && b.x + dx < edge) {
                    dx = std::min(0.0, edge - b.x);
                    result.blocked = true;
                }
            }
        }
        b.x += dx;
    }

    const double left = b.x - hw, right = b.x + hw;
    // While onGround is set vy is thrown away, so a jump has to clear onGround as well as set vy.
    if (b.onGround) {
        // Kept on what is under the feet: up a slope or a step, down a slope; off an edge it falls.
        const double feet = b.y + hh;
        // Both grow with the distance moved, so slopes up to 45 degrees hold the feet at any
        // speed: a move of 30 searches from 31 above the feet to 32 below.
        const double reach = std::max(ph.stepUp, std::fabs(dx) + 1), drop = std::fabs(dx) + 2;
        if (auto s = surfaceBetween(arena, left, right, feet - reach, feet + drop)) {
            b.y = *s - hh;
            b.vy = 0;
            return result;
        }
        b.onGround = false;
        b.vy = 0;
    }

    b.vy = std::min(b.vy + ph.gravity * dt, ph.maxFallSpeed);
    const double dy = b.vy * dt;
    if (dy > 0) {
        const double feet = b.y + hh;
        // The search covers the whole fall of this step, so a thin platform is not skipped at high
        // speed; one above the feet is not found.
        if (auto s = surfaceBetween(arena, left, right, feet - kEps, feet + dy)) {
            b.y = *s - hh;
            b.vy = 0;
            b.onGround = true;
            result.landed = true;
            return result;
        }
        b.y += dy;
    } else if (dy < 0) {
        const double head = b.y - hh;
        double newHead = head + dy;
        for (const Solid& s : arena.solids()) {
            if (!blocksSideways(s.kind) || s.right <= left + kEps || s.left >= right - kEps) continue;
            // Keeps the lowest ceiling crossed in this step, the first one the head meets.
            if (s.bottom <= head + kEps && s.bottom > newHead) {
                newHead = s.bottom;
                b.vy = 0;
            }
        }
        b.y = newHead + hh;
    }
    return result;
}

std::optional<double> bulletContact(const Arena& arena, const Physics& ph, double x, double y, int dir, double length) {
    const double r = ph.bulletRadius;
    std::optional<double> best;
    for (const Solid& s : arena.solids()) {
        if (s.bottom < y - r || s.top > y + r) continue;
        // Three heights stand in for the circle, since a sloped solid spans a different width at
        // each.
        for (double line : {y - r, y, y + r}) {
            const auto span = s.spanAt(line);
            if (!span) continue;
            const double lo = span->first - r, hi = span->second + r;
            double d;
            if (x >= lo && x <= hi) d = 0;
            else if (dir > 0 && lo > x) d = lo - x;
            else if (dir < 0 && hi < x) d = x - hi;
            else continue;
            if (d <= length && (!best || d < *best)) best = d;
        }
    }
    return best;
}

std::optional<double> bulletReaches(const Physics& ph, double x, double y, int dir, double length, double fx,
                                    double fy) {
    const double r = ph.bulletRadius;
    if (y < fy - ph.halfHeight - r || y > fy + ph.halfHeight + r) return std::nullopt;
    // Widened by the radius as in bulletContact, so both distances are for the bullet's centre and
    // can be compared. A fighter at 500 gives lo = 440, which a bullet at 400 reaches after 40.
    const double lo = fx - ph.halfWidth - r, hi = fx + ph.halfWidth + r;
    double d;
    if (x >= lo && x <= hi) d = 0;
    else if (dir > 0 && lo > x) d = lo - x;
    else if (dir < 0 && hi < x) d = x - hi;
    else return std::nullopt;
    if (d > length) return std::nullopt;
    return d;
}

}  // namespace server
