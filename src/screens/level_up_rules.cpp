/*
 * Stateless arithmetic on stat values: the level summed here feeds the lock test, and the rest
 * prepares bar fills and number texts.
 */
#include "screens/level_up_rules.h"

#include <cmath>
#include <cstdio>

namespace screens {

double shownLevel(const StatValues& values) {
    double level = 2;
    // Stats of 10, 15 and 20 add 1, 2 and 3, giving level 8.
    for (double v : values)
        if (v > 0) level += v / kStatStep - 1;
    return level;
}

bool isFull(double value) { return value >= kStatCap; }

bool isLocked(double value, double level) { return value == kLockValue && level <= kLockLevel; }

double statPercent(double value) { return value / kStatCap * 100; }

std::string numberText(double value) {
    if (!std::isfinite(value)) return "0";
    char buf[32];
    if (value == std::floor(value) && std::fabs(value) < 1e15) std::snprintf(buf, sizeof buf, "%.0f", value);
    else std::snprintf(buf, sizeof buf, "%.1f", value);
    return buf;
}

}  // namespace screens
