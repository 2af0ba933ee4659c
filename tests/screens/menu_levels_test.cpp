// The level bar's figures by experience and boost: first and last levels, level boundaries, a
// boost that completes the level, and no level at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/core/runtime.h"
#include "engine/storage/preferences.h"
#include "screens/menu_levels.h"

namespace {

// One row of input and expected figures. percent, span and earned are checked against
// levelProgress, boosted against boostedLevelProgress, and an empty optional leaves that piece of
// data out of the store.
struct Case {
    const char* name;
    std::optional<double> exp;  // nothing: no profile stored
    std::optional<double> boostXp;
    std::optional<int> level;  // as the store computes it
    double percent, span, earned;
    double boosted;
};

}  // namespace

TEST(MenuLevels, ProgressAndBoostedProgressByExperience) {
    // Take intoLevel3: level 3 begins at 3150, so 5000 has earned 1850 of a span of 3150, about
    // 58.7 percent, and a boost of 1000 lifts that to 2850, about 90.5. In boostCompletesTheLevel
    // 2850 + 300 is exactly the span, hence 100. From 915750 on, level 26 has no span and its
    // boosted figure stays at 100.
    const Case cases[] = {
        {"start", 0, 500, 1, 0, 1050, 0, 500.0 / 1050 * 100},
        {"halfOfLevel1", 525, 0, 1, 50, 1050, 525, 50},
        {"level3Begins", 3150, 3150, 3, 0, 3150, 0, 100},
        {"intoLevel3", 5000, 1000, 3, 1850.0 / 3150 * 100, 3150, 1850, 2850.0 / 3150 * 100},
        {"boostCompletesTheLevel", 6000, 300, 3, 2850.0 / 3150 * 100, 3150, 2850, 100},
        {"level25", 900000, 0, 25, 184250.0 / 200000 * 100, 200000, 184250, 184250.0 / 200000 * 100},
        {"level26", 915750, 100, 26, 0, 0, 0, 100},
        {"wayPastTheTop", 5e6, std::nullopt, 26, 0, 0, 0, 100},
        {"noProfile", std::nullopt, std::nullopt, std::nullopt, 0, 0, 0, 0},
        {"negativeExperience", -40, 500, std::nullopt, 0, 0, 0, 0},
    };
    const auto dir = std::filesystem::temp_directory_path() / ("kr_levels_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const auto& c : cases) {
        engine::ManualClock clock;
        engine::Runtime rt(clock);
        engine::storage::Preference prefs(dir);
        frame::SetGetState state(rt.timers(), prefs);
        frame::SetGetClass store(state);
        if (c.exp) store.setProfileData(nlohmann::json{{"exp", *c.exp}});
        if (c.boostXp) store.setBoostData(nlohmann::json{{"xp", *c.boostXp}, {"gems", 20}});
        // The level is not derived by setProfileData here: it has to be set from the stored
        // experience before the progress is read.
        store.setUserLvl(store.getExp());
        EXPECT_EQ(store.getUserLvl(), c.level) << c.name;
        const auto p = screens::levelProgress(store);
        EXPECT_NEAR(p.percent, c.percent, 1e-9) << c.name;
        EXPECT_DOUBLE_EQ(p.span, c.span) << c.name;
        EXPECT_DOUBLE_EQ(p.earned, c.earned) << c.name;
        EXPECT_NEAR(screens::boostedLevelProgress(store), c.boosted, 1e-9) << c.name;
    }
    std::filesystem::remove_all(dir);
}
