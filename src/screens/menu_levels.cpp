/*
 * Turns the stored level and experience into level-bar figures by measuring back from the level's
 * end, once as things stand and once with the boost's experience added.
 */
#include "screens/menu_levels.h"

#include <algorithm>

namespace screens {

namespace {
constexpr int kLastLevel = 26;

// T[L], the experience at which level L + 1 begins (L from 0 to 25).
double levelEnd(int level) { return frame::SetGetClass::levelXpTable()[static_cast<std::size_t>(level)]; }
}  // namespace

LevelProgress levelProgress(const frame::SetGetClass& store) {
    const int level = store.getUserLvl().value_or(0);
    if (level >= kLastLevel || level < 1) return {};
    const double exp = store.getExp().value_or(0);
    const double span = store.getLevelDiffXP(level).value_or(0);
    if (span <= 0) return {};
    // With a span of 200, a level end of 500 and 350 experience, earned is 200 - 150 = 50, giving
    // 25 percent.
    const double earned = span - (levelEnd(level) - exp);
    return {std::min(earned / span * 100, 100.0), span, earned};
}

double boostedLevelProgress(const frame::SetGetClass& store) {
    // Level 26 would index past the table's last entry, 25.
    const int level = std::min(store.getUserLvl().value_or(0), kLastLevel - 1);
    if (level < 1) return 0;
    const double exp = store.getExp().value_or(0);
    const double xp = store.getXP().value_or(0);
    const double span = store.getLevelDiffXP(level).value_or(0);
    const double remaining = levelEnd(level) - (exp + xp);
    if (remaining > 0 && span > 0) return (span - remaining) / span * 100;
    return 100;
}

}  // namespace screens
