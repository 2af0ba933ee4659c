#pragma once
// The level bar's figures: how far the player is into the current level, with and without the
// boost on offer. Levels run from 1 to 26; the level table T[0..25] holds the experience at which
// each level begins and D[L] = T[L] - T[L-1] is what level L spans.

#include "frame/set_get_class.h"

namespace screens {

struct LevelProgress {
    double percent = 0;  // of the current level, at most 100
    double span = 0;     // experience the level spans
    double earned = 0;   // experience earned into it
};

// At level 26 (the last): all 0. Without a level (no profile, or a negative experience) there is
// no span to read: all 0 as well.
LevelProgress levelProgress(const frame::SetGetClass& store);

// The percent the level bar would reach with the boost record's experience added; a level above
// 25 counts as 25. 100 when the boost completes the level; 0 without a level.
double boostedLevelProgress(const frame::SetGetClass& store);

}  // namespace screens
