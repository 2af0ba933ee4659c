#pragma once
// How fighters and bullets move through an arena: the fighters' box, gravity, jumps, standing on
// platforms, ground and slopes, walls; and what a fighter's stats and fighter give it.
#include <cstdint>
#include <optional>
#include <string>

#include "server/match_arena.h"

namespace server {

// The match's one random source: seeded, so a match can be played again move for move.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed ? seed : 0x9e3779b97f4a7c15ULL) {}
    std::uint64_t next() {  // splitmix64
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }  // [0, 1)
    bool chance(double p) { return unit() < p; }
    std::size_t below(std::size_t n) { return n ? static_cast<std::size_t>(next() % n) : 0; }

private:
    std::uint64_t state_;
};

// The five stats of a player's profile, multiples of 5 from 5 to 30.
struct Stats {
    int damage = 5, speed = 5, health = 5, distance = 5, respawn = 5;  // respawn is the fire-rate stat
};

struct FighterParams {
    double runSpeed = 0;     // units per second
    int fireIntervalMs = 0;  // least time between two shots
    double damage = 0;       // health a hit takes from a fighter of toughness 1
    double toughness = 1;    // divides the damage a hit does to this fighter
    int bulletSpeed = 0;     // `bS`, units per second
    int bulletRange = 0;     // `bR`, units from the muzzle
};

// The stats, with the passive modifiers of the fighter (short code "r2", "r1", ...) applied.
FighterParams fighterParams(const std::string& skin, const Stats& stats);

// The fighters' box and the forces on it.
struct Physics {
    double halfWidth = 50, halfHeight = 115;  // the 100 x 230 box around the fighter's position
    double gravity = 2400;                    // units per second squared, downwards
    double jumpSpeed = 1200;                  // upwards at take-off: a jump rises 300
    double maxFallSpeed = 2200;
    double stepUp = 20;        // a ledge this much above the feet is stepped onto, not a wall
    double bulletRadius = 10;  // a bullet is a circle this large
    double muzzleLift = 20;    // the muzzle stands this much above the fighter's position
};

// A fighter's position (the centre of its box) and motion.
struct Body {
    double x = 0, y = 0;
    double vx = 0, vy = 0;  // vx is what the fighter tries; vy what gravity and jumps made
    bool onGround = false;
};

struct StepResult {
    bool blocked = false;  // a wall stopped the horizontal move
    bool landed = false;   // the fighter came down on something this step
};

// One step of dt seconds: the horizontal move at body.vx, stopped by ground and side objects; then
// standing (kept on platforms, ground and slopes within a step of the feet) or falling and rising
// under gravity (platforms are passed from below and landed on from above).
StepResult moveBody(const Arena& arena, const Physics& physics, Body& body, double dt);

// The highest surface under a box spanning [left, right] whose height lies within [fromY, toY].
std::optional<double> surfaceBetween(const Arena& arena, double left, double right, double fromY, double toY);

// How far a bullet at (x, y) flying in direction dir (+1 right, -1 left) goes within length before it
// touches a map object; 0 when it starts inside one; nothing when the way is clear.
std::optional<double> bulletContact(const Arena& arena, const Physics& physics, double x, double y, int dir,
                                    double length);

// How far a bullet at (x, y) going in direction dir goes within length before it reaches the box
// of a fighter at (fx, fy); nothing when it passes.
std::optional<double> bulletReaches(const Physics& physics, double x, double y, int dir, double length, double fx,
                                    double fy);

}  // namespace server
