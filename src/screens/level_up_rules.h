#pragma once
// The rules of spending upgrade points, as the level-up screen applies them: five stats in steps of
// 5 up to 30, the level those upgrades show, and which stats can still be raised.

#include <array>
#include <optional>
#include <string>

namespace screens {

struct StatKind {
    const char* card;     // the screen's name of the stat
    const char* request;  // its name in the stats record and in the request
    const char* icon;     // icon frame
};

// In the order of the cards: damage, speed, health (upper row), range, fire rate (lower row).
inline constexpr std::array<StatKind, 5> kStatKinds = {{{"damage", "damage", "damageicon"},
                                                        {"speed", "speed", "speedicon"},
                                                        {"health", "health", "healthicon"},
                                                        {"range", "distance", "rangeicon"},
                                                        {"fireRate", "respawn", "firerateicon"}}};

using StatValues = std::array<double, 5>;

inline constexpr double kStatStep = 5;
inline constexpr double kStatCap = 30;
// A stat at kLockValue waits until the shown level passes kLockLevel.
inline constexpr double kLockValue = 20;
inline constexpr double kLockLevel = 10;

// 2 + the upgrades made so far: the sum of (value / 5 - 1) over the stats above 0.
double shownLevel(const StatValues& values);
bool isFull(double value);
bool isLocked(double value, double level);
// A bar's fill for a value, in percent of the cap.
double statPercent(double value);

}  // namespace screens
