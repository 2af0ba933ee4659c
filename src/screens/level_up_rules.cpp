#include "screens/level_up_rules.h"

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

}  // namespace screens
