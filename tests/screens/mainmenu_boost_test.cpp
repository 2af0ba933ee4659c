// The main menu's boost on a manual clock: the offer, the post-match pop-up replaying the match's
// gain level by level, Boost with its replies and time-out, and Later.
#include <gtest/gtest.h>

#include "support/mainmenu_fixture.h"

using mainmenu_test::MainMenuFixture;
using nlohmann::json;

namespace {

// The pop-up plays this sound at each counting tick, so played(kFilling) gives the number of ticks
// a replay took.
constexpr const char* kFilling = "levelupprogressfillloop";
constexpr const char* kLevelUp = "levelup.mp3";

// A visit after a match: the pre-match level and experience as Start left them, the result's
// experience, and a boost on offer.
struct AfterMatch {
    // Saved in the preferences as the level the replay starts from. It is separate from the
    // store's previous level, which openAfter derives from preExp, so a test can make the two
    // disagree.
    int baseLevel = 2;  // "previousLvl"
    // With the defaults both values lie in level 2, which starts at 1050 and spans 2100: 1500 is
    // 450 into it and 2400 is 1350 into it.
    double preExp = 1500, exp = 2400;
    double boostGems = 20, boostXp = 500, points = 0;
    long long gamesPlayed = 1;
};

// Kept apart from ::testing::Test, which is abstract, so the tests that loop over cases can create
// a fresh menu for each row.
struct AfterMatchMenu : MainMenuFixture {
    AfterMatchMenu() {
        // The short sounds run out within a frame, so the counting sounds never run out of channels.
        rt.frameEvents().add([this](const engine::FrameEvent&) {
            // Every sound channel up to 32 is finished on each frame. Without it a replay of 30 or
            // more ticks could find no free channel, and played() would count too few.
            for (int c = frame::AudioManager::FIRST_SOUND_CHANNEL; c <= 32; ++c) fakeAudio.finish(c);
        });
    }
    // Fills the preferences and the store before open(), because the menu reads them while it is
    // built. With gameOver false the same data is in place but the menu opens without a match
    // behind it, so no pop-up comes.
    void openAfter(const AfterMatch& m, bool gameOver = true) {
        prefs->save({{"previousLvl", m.baseLevel}, {"rateUs", 0}, {"fLike", 0}});
        auto s = store();
        s.setProfileData(json{{"chars", "[\"r2\"]"}, {"exp", m.preExp}, {"gems", 100}});
        // setUserLvl takes experience and works out the level. It must run before the next line,
        // which copies that level as the pre-match one.
        s.setUserLvl(m.preExp);
        s.setPreviousLvl(s.getUserLvl());
        s.setPreviousExp(m.preExp);
        // Only now does the experience move on to the match's result; the previous level and
        // experience above keep the state before the match.
        s.setExp(m.exp);
        s.setStatsData(json{{"points", m.points}});
        s.setBoostData(json{{"gems", m.boostGems}, {"xp", m.boostXp}, {"games", 1}});
        s.setTotalGamesPlayed(m.gamesPlayed);
        open(gameOver ? json{{"gameOver", true}, {"previousXP", m.preExp}} : json::object());
    }
    // Asked of the scene on each call, so it needs an open menu and reads the pop-up's present
    // bars.
    const screens::BoostPopUp& popUp() { return scene()->boostPopUp(); }
    std::string popText(const char* field) { return textOf(std::string("mainmenu.boostPopUp.") + field); }
};
// The inherited menu serves tests with a single scenario. Tests with a table of cases leave it
// unopened and build their own.
struct Boost : ::testing::Test, AfterMatchMenu {};

}  // namespace

// Both rows have the same experience and boost xp, so the gems alone decide whether the offer and
// the glow of the level bar appear.
TEST_F(Boost, TheOfferStandsWhileTheBoostRecordHasGems) {
    for (const double gems : {20.0, 0.0}) {
        MainMenuFixture f;
        f.store().setProfileData(json{{"chars", "[\"r2\"]"}, {"exp", 10}});
        f.store().setBoostData(json{{"gems", gems}, {"xp", 500}});
        f.open();
        f.rt.runFor(100);
        EXPECT_EQ(f.shown("mainmenu.boostSet"), gems > 0) << gems;
        EXPECT_EQ(f.shown("mainmenu.profileSet.levelBarGlow"), gems > 0) << gems;
        if (gems > 0) {
            EXPECT_EQ(f.textOf("mainmenu.boostSet.gemCostText"), "  20  ");
        }
        // The menu was opened without gameOver, so even a boost on offer brings no pop-up.
        EXPECT_FALSE(f.shown("mainmenu.boostPopUp")) << gems << ": no pop-up without a match";
    }
}

TEST_F(Boost, AMatchWithinOneLevelFillsOnceCountingInThirtyTicks) {
    openAfter({});
    rt.runFor(400);
    EXPECT_TRUE(shown("mainmenu.dimmer")) << "touches are held from the start";
    EXPECT_FALSE(shown("mainmenu.boostPopUp"));
    // The result of tap alone proves nothing here, since the dimmer may take the touch. What must
    // not happen is that Start begins reading the status file.
    EXPECT_FALSE(tap("mainmenu.startBtn") && !files.empty()) << "the dimmer swallows";
    rt.runFor(5000);
    EXPECT_TRUE(shown("mainmenu.boostPopUp"));
    EXPECT_TRUE(shown("mainmenu.boostPopUp.front"));
    // The count goes from 1500 - 1050 = 450 to 2400 - 1050 = 1350, 30 experience a tick, hence 30
    // ticks. The level does not change, so no level-up sound follows.
    EXPECT_EQ(played(kFilling), 30) << "(1350 - 450) in steps of 900 / 30";
    EXPECT_EQ(played(kLevelUp), 0);
    EXPECT_EQ(popText("currentLevel_Text"), "  2  ");
    EXPECT_EQ(popText("nextLevel_Text"), "  3  ");
    EXPECT_EQ(popText("xp_Text"), "1350");
    EXPECT_EQ(popText("lvlxp_Text"), "2100");
    EXPECT_EQ(popText("xpGained_Value"), "500") << "it ends on the boost's experience";
    EXPECT_NEAR(popUp().ProgressBar->getProgress(), 1350.0 / 2100 * 100, 1e-9);
    // The green part shows where the boost would lead: 1350 + 500 = 1850 of 2100, about 88%, ahead
    // of the 64% already earned.
    EXPECT_NEAR(popUp().ProgressBar->getGreenProgress(), 1850.0 / 2100 * 100, 1e-9);
    EXPECT_TRUE(files.empty());
}

TEST_F(Boost, TwoLevelsPassedFillTwiceWithALevelUpEachThenTheCurrentLevel) {
    // Level 1 spans 0 to 1050, level 2 goes up to 3150 and level 3 up to 6300. So 500 lies in
    // level 1, and 3500 is 350 into level 3.
    openAfter({.baseLevel = 1, .preExp = 500, .exp = 3500});
    // Short enough to stop inside the first level's fill; a longer run would already show level 2
    // and its span of 2100.
    rt.runFor(2400);
    // During the first level: its numbers, and the match's gain counted up to the level's span.
    EXPECT_EQ(popText("currentLevel_Text"), "  1  ");
    EXPECT_EQ(popText("lvlxp_Text"), "1050");
    rt.runFor(8000);
    // One for completing level 1 and one for level 2; the partial fill of level 3 adds none.
    EXPECT_EQ(played(kLevelUp), 2);
    EXPECT_EQ(scene()->baseLevel(), 3);
    // 30 ticks for each level passed, 4 for the last (0 to 350 in steps of 3000 / 30), which does
    // not count the gain again.
    EXPECT_EQ(played(kFilling), 64);
    EXPECT_EQ(popText("currentLevel_Text"), "  3  ");
    EXPECT_EQ(popText("nextLevel_Text"), "  4  ");
    EXPECT_EQ(popText("xp_Text"), "350");
    EXPECT_EQ(popText("lvlxp_Text"), "3150");
    EXPECT_EQ(popText("xpGained_Value"), "500");
    EXPECT_NEAR(popUp().ProgressBar->getProgress(), 350.0 / 3150 * 100, 1e-9);
}

TEST_F(Boost, AtTheLastLevelThePopUpIsFullAtOnce) {
    // The saved level is 26, yet the pop-up has to show 25 and 26, with a full 200000 of 200000 in
    // place of a count of the 250 gained.
    openAfter({.baseLevel = 26, .preExp = 915750, .exp = 916000});
    rt.runFor(1100);
    EXPECT_EQ(popText("currentLevel_Text"), "  25  ");
    EXPECT_EQ(popText("nextLevel_Text"), "  26  ");
    EXPECT_EQ(popText("xp_Text"), "200000");
    EXPECT_EQ(popText("lvlxp_Text"), "200000");
    EXPECT_DOUBLE_EQ(popUp().ProgressBar->getProgress(), 100);
    // Time for a late replay to start; the count of fill sounds must still be zero after it.
    rt.runFor(3000);
    EXPECT_EQ(played(kFilling), 0);
}

TEST_F(Boost, AGainNoWholeNumberHoldsIsWrittenAsItStands) {
    openAfter({.baseLevel = 26, .preExp = 915750, .exp = 916000, .boostXp = 1e19});
    rt.runFor(1100);
    EXPECT_EQ(popText("xpGained_Value"), "1e+19");
}

// In both cases the pop-up goes straight to the final numbers, 2400 - 1050 = 1350 in level 2,
// without a tick or a level-up.
TEST_F(Boost, WithoutAPreMatchLevelOrBelowTheBaseLevelNothingIsReplayed) {
    struct Case {
        const char* name;
        int baseLevel;
        bool previous;
    };
    // The first row saves base level 4 although 2400 experience is only level 2. The second has a
    // fitting base level but leaves the store without a previous level or experience.
    for (const Case c : {Case{"levelBelowBase", 4, true}, Case{"noPreMatchLevel", 2, false}}) {
        MainMenuFixture f;
        f.prefs->save({{"previousLvl", c.baseLevel}});
        auto s = f.store();
        s.setProfileData(json{{"chars", "[\"r2\"]"}, {"exp", 2400}});
        // Skipped for noPreMatchLevel, so the store keeps whatever it starts with for these two
        // values.
        if (c.previous) {
            s.setPreviousLvl(2);
            s.setPreviousExp(1500);
        }
        s.setBoostData(json{{"gems", 20}, {"xp", 500}});
        f.open(json{{"gameOver", true}});
        f.rt.runFor(5000);
        EXPECT_TRUE(f.shown("mainmenu.boostPopUp")) << c.name << ": the pop-up is not left empty";
        EXPECT_EQ(f.textOf("mainmenu.boostPopUp.currentLevel_Text"), "  2  ") << c.name;
        EXPECT_EQ(f.textOf("mainmenu.boostPopUp.xp_Text"), "1350") << c.name;
        EXPECT_EQ(f.played(kFilling), 0) << c.name;
        EXPECT_EQ(f.played(kLevelUp), 0) << c.name;
    }
}

// Upgrade points come first: with a point to spend, Later leads to the level-up screen and shows
// no notice. Without points the number of games decides, and the second game brings the rating
// notice while the first brings none.
TEST_F(Boost, LaterByUpgradePointsAndGamesPlayed) {
    struct Case {
        const char* name;
        double points;
        long long games;
        int levelUps;
        std::vector<std::string> notices;
    };
    const Case cases[] = {
        {"points", 1, 5, 1, {}},
        {"firstGame", 0, 1, 0, {}},
        {"secondGame", 0, 2, 0, {"rateUs"}},
    };
    for (const auto& c : cases) {
        AfterMatchMenu f;
        // Everything else keeps its default, so each row replays the same gain within level 2 and
        // differs only in what Later reads.
        f.openAfter({.points = c.points, .gamesPlayed = c.games});
        f.rt.runFor(5000);
        ASSERT_TRUE(f.shown("mainmenu.boostPopUp.laterBtn")) << c.name;
        EXPECT_TRUE(f.tap("mainmenu.boostPopUp.laterBtn")) << c.name;
        f.rt.runFor(600);
        EXPECT_EQ(f.levelUp.shows, c.levelUps) << c.name;
        EXPECT_EQ(f.notices, c.notices) << c.name;
        // The row with points has gone on to the level-up screen; the checks below are for a
        // return to the plain menu.
        if (c.levelUps) continue;
        EXPECT_FALSE(f.shown("mainmenu.boostPopUp")) << c.name;
        EXPECT_FALSE(f.shown("mainmenu.dimmer")) << c.name;
        EXPECT_TRUE(f.scene()->laterPressed()) << c.name;
        EXPECT_TRUE(f.tap("mainmenu.startBtn")) << c.name << ": the menu hears touches again";
        EXPECT_EQ(f.files.size(), 1u) << c.name;
    }
}

// The boost takes level 2 from 1350 to 2350, past its span of 2100. The bar therefore runs in two
// stages: full first, then from empty to 3400 - 3150 = 250 in level 3.
TEST_F(Boost, APopUpBoostThatCompletesTheLevelRunsFullDropsAndFillsWithALevelUp) {
    openAfter({.boostXp = 1000});
    rt.runFor(5000);
    // 2350 of 2100 would be about 112%, so the green part is held at 100.
    EXPECT_DOUBLE_EQ(popUp().ProgressBar->getGreenProgress(), 100);
    ASSERT_TRUE(tap("mainmenu.boostPopUp.button"));
    tap("mainmenu.boostPopUp.button");
    ASSERT_EQ(boosts.size(), 1u) << "a second press sends nothing";
    EXPECT_FALSE(popUp().button->isVisible()) << "the busy look";
    EXPECT_TRUE(shown("mainmenu.spinner"));
    // As with Start under the dimmer, the tap may be taken; the test fails only if it also opens
    // the level-up screen.
    EXPECT_FALSE(tap("mainmenu.boostPopUp.laterBtn") && levelUp.shows) << "Later waits for the boost";
    // The reply is handed over by the test, so the checks right after it see the bar before the
    // clock has moved.
    boosts[0](json{{"done", true}, {"exp", 3400}, {"points", 0}, {"gems", 80}});
    EXPECT_EQ(played("boosting"), 1);
    EXPECT_DOUBLE_EQ(popUp().ProgressBar->getProgress(), 100) << "first the level runs full";
    EXPECT_DOUBLE_EQ(popUp().ProgressBar->getGreenProgress(), 0);
    // Long enough for the full stage to end and the labels to change to level 3, but not for the
    // second fill to finish.
    rt.runFor(1300);
    EXPECT_EQ(played(kLevelUp), 1);
    EXPECT_EQ(popText("currentLevel_Text"), "  3  ");
    EXPECT_EQ(popText("lvlxp_Text"), "3150");
    rt.runFor(1200);
    EXPECT_NEAR(popUp().ProgressBar->getProgress(), 250.0 / 3150 * 100, 1e-9);
    EXPECT_FALSE(shown("mainmenu.boostPopUp")) << "closed at the finish";
    EXPECT_FALSE(shown("mainmenu.boostSet"));
    EXPECT_FALSE(scene()->boostRunning());
    auto s = store();
    EXPECT_EQ(s.getExp(), 3400);
    EXPECT_EQ(s.getGems(), 80);
    // The offer is used up, which is also why boostSet is hidden above.
    EXPECT_EQ(s.getBoostGems(), 0);
    EXPECT_EQ(textOf("mainmenu.gemCounter.gems"), "80");
    EXPECT_EQ(levelUp.shows, 0);
}

// Opened without a match, so the boost is pressed in the menu itself and the profile corner's bar
// moves. 2900 - 1050 = 1850 stays within level 2's 2100.
TEST_F(Boost, TheMenuBoostWithinTheLevelAndWithUpgradePoints) {
    struct Case {
        const char* name;
        json reply;
        int levelUps;
    };
    const Case cases[] = {
        {"noPoints", {{"done", true}, {"exp", 2900}, {"points", 0}, {"gems", 80}}, 0},
        {"points", {{"done", true}, {"exp", 2900}, {"points", 2}, {"gems", 80}}, 1},
    };
    for (const auto& c : cases) {
        AfterMatchMenu f;
        f.openAfter({}, false);
        f.rt.runFor(1500);
        ASSERT_TRUE(f.tap("mainmenu.boostSet.button")) << c.name;
        ASSERT_EQ(f.boosts.size(), 1u) << c.name;
        f.boosts[0](c.reply);
        f.rt.runFor(3000);
        EXPECT_EQ(f.played("boosted"), 1) << c.name;
        EXPECT_EQ(f.played(kLevelUp), 0) << c.name << ": the profile corner has no level-up sound";
        EXPECT_EQ(f.levelUp.shows, c.levelUps) << c.name;
        // With points the level-up screen follows, so the bar and the offer are checked only in
        // the row that stays on the menu.
        if (c.levelUps) continue;
        EXPECT_NEAR(f.scene()->profileSet().ProgressBar->getProgress(), 1850.0 / 2100 * 100, 1e-9) << c.name;
        EXPECT_FALSE(f.shown("mainmenu.boostSet")) << c.name;
        EXPECT_FALSE(f.scene()->boostRunning()) << c.name;
    }
}

// A refusal, an empty reply and silence must all end the same way: the button, the price and the
// touches return, and the store is as before.
TEST_F(Boost, ARefusalOrNoAnswerGivesTheButtonBackAndChangesNothing) {
    struct Case {
        const char* name;
        std::optional<json> reply;  // none: no answer in time
    };
    // The refusal carries an experience of 1 on purpose; getExp() must still be 2400 afterwards,
    // so values in a refused reply are ignored.
    for (const Case& c : {Case{"notDone", json{{"done", false}, {"exp", 1}}}, Case{"empty", json::object()},
                          Case{"noAnswer", std::nullopt}}) {
        AfterMatchMenu f;
        f.openAfter({}, false);
        f.rt.runFor(1500);
        f.tap("mainmenu.boostSet.button");
        ASSERT_EQ(f.boosts.size(), 1u) << c.name;
        EXPECT_TRUE(f.scene()->boostRunning()) << c.name;
        EXPECT_FALSE(f.tap("mainmenu.startBtn") && !f.files.empty()) << c.name << ": Start waits for the boost";
        // A reply is delivered at once. Without one the clock runs 15100 ms, enough for the
        // time-out to give the button back.
        if (c.reply) f.boosts[0](*c.reply);
        else f.rt.runFor(15100);
        EXPECT_FALSE(f.scene()->boostRunning()) << c.name;
        EXPECT_TRUE(f.shown("mainmenu.boostSet.button")) << c.name;
        EXPECT_TRUE(f.shown("mainmenu.boostSet.gemCostText")) << c.name;
        EXPECT_FALSE(f.shown("mainmenu.spinner")) << c.name;
        EXPECT_EQ(f.store().getExp(), 2400) << c.name;
        EXPECT_EQ(f.store().getBoostGems(), 20) << c.name;
        // The reply function outlives the time-out and may still be called. A late success updates
        // the experience and removes the offer, but plays no boost animation.
        if (!c.reply) {
            // The server took the gems after all: the store follows its late answer.
            f.boosts[0](json{{"done", true}, {"exp", 2900}, {"points", 0}, {"gems", 80}});
            EXPECT_EQ(f.store().getExp(), 2900);
            EXPECT_FALSE(f.shown("mainmenu.boostSet"));
            EXPECT_EQ(f.played("boosted"), 0) << "no animation for it";
        }
    }
}

TEST_F(Boost, ALateAnswerLeavesTheTimeOutOfTheNextPressRunning) {
    openAfter({}, false);
    rt.runFor(1500);
    tap("mainmenu.boostSet.button");
    rt.runFor(15100);
    ASSERT_FALSE(scene()->boostRunning());
    tap("mainmenu.boostSet.button");
    ASSERT_EQ(boosts.size(), 2u);
    boosts[0](json{{"done", false}});
    EXPECT_TRUE(scene()->boostRunning()) << "the second press still waits";
    rt.runFor(15100);
    EXPECT_FALSE(scene()->boostRunning());
    EXPECT_TRUE(shown("mainmenu.boostSet.button"));
    EXPECT_FALSE(shown("mainmenu.spinner"));
}

TEST_F(Boost, WithoutAConnectionTheNoticeShows) {
    // Set before the press, which then has to show the notice without sending a request.
    connected = false;
    openAfter({}, false);
    rt.runFor(1500);
    tap("mainmenu.boostSet.button");
    EXPECT_TRUE(boosts.empty());
    EXPECT_EQ(notices, std::vector<std::string>{"disconnection"});
}

namespace {
struct BoostTiming : ::testing::Test {};
}  // namespace

TEST_F(BoostTiming, APopUpBoostAtAnyMomentEndsClosedAndOffersTheLevelUpWherePointsRemain) {
    // The replay of a match within one level fills from 1400 to 2400 ms and its green fill from 2400
    // to 3400; that of a match passing two levels fills from 1300, 3100 and 5000 ms, each for 1000 ms.
    const AfterMatch oneLevel{};
    const AfterMatch twoLevels{.baseLevel = 1, .preExp = 500, .exp = 3500};
    struct Moment {
        const char* name;
        const AfterMatch* match;
        double at;  // ms after the menu opened
    };
    const Moment moments[] = {
        {"oneLevel.beforeTheFill", &oneLevel, 1050},        {"oneLevel.duringTheFill", &oneLevel, 1800},
        {"oneLevel.duringTheGreenFill", &oneLevel, 2900},   {"oneLevel.afterTheReplay", &oneLevel, 4500},
        {"twoLevels.beforeTheFirstFill", &twoLevels, 1050}, {"twoLevels.duringTheFirstFill", &twoLevels, 1800},
        {"twoLevels.betweenFills", &twoLevels, 2500},       {"twoLevels.beforeTheLastFill", &twoLevels, 4500},
        {"twoLevels.duringTheLastFill", &twoLevels, 5500},  {"twoLevels.afterTheReplay", &twoLevels, 8000},
    };
    struct Reply {
        const char* name;
        double exp;  // 0: the match's experience and the boost's
    };
    const Reply replies[] = {{"withinTheLevel", 0}, {"toTheLastLevel", 915750}};
    for (const auto& m : moments)
        for (const auto& r : replies)
            for (const double points : {0.0, 2.0}) {
                const std::string name = std::string(m.name) + "." + r.name + (points > 0 ? ".points" : ".noPoints");
                AfterMatchMenu f;
                AfterMatch match = *m.match;
                match.points = 0;
                f.openAfter(match);
                f.rt.runFor(m.at);
                ASSERT_TRUE(f.shown("mainmenu.boostPopUp.button")) << name;
                ASSERT_TRUE(f.tap("mainmenu.boostPopUp.button")) << name;
                ASSERT_EQ(f.boosts.size(), 1u) << name;
                const double exp = r.exp > 0 ? r.exp : match.exp + match.boostXp;
                f.boosts[0](json{{"done", true}, {"exp", exp}, {"points", points}, {"gems", 80}});
                f.rt.runFor(7000);  // past every step the replay would still have taken
                EXPECT_EQ(f.boosts.size(), 1u) << name;
                EXPECT_EQ(f.levelUp.shows, points > 0 ? 1 : 0) << name;
                if (points > 0) continue;
                ASSERT_TRUE(f.scene()) << name;
                EXPECT_FALSE(f.scene()->boostRunning()) << name;
                EXPECT_FALSE(f.shown("mainmenu.boostPopUp")) << name;
                EXPECT_FALSE(f.shown("mainmenu.boostPopUp.front")) << name;
                EXPECT_FALSE(f.shown("mainmenu.dimmer")) << name;
                EXPECT_FALSE(f.shown("mainmenu.spinner")) << name;
                EXPECT_TRUE(f.tap("mainmenu.startBtn")) << name;
                EXPECT_EQ(f.files.size(), 1u) << name << ": the menu hears touches again";
            }
}
