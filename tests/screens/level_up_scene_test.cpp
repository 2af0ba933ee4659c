// The level-up screen from a seeded store: the level the cards show and which of them can be
// chosen, the effect and the reveal, the lock and prompt flashes, the request each card sends, the
// reply table, and the faults it must not have (a second Done, no answer, a reply that both fails
// and succeeds, an unknown fighter code).
#include <gtest/gtest.h>

#include "engine/core/numbers.h"
#include "engine/display/text.h"
#include "support/after_match_fixture.h"

using after_match_test::AfterMatchFixture;
using nlohmann::json;
namespace d = engine::display;

namespace {

using Stats = std::array<double, 5>;

struct LevelUpTest : ::testing::Test {
    AfterMatchFixture f;

    // Opens the screen and runs past the effect's start and the bars' delay.
    void openRevealed(const std::optional<Stats>& stats, double points = 1) {
        f.seedStats(stats, points);
        f.openLevelUp();
        // The cards are still hidden 100 ms after opening. Tests that touch them start from here,
        // when the reveal is over.
        f.rt.runFor(2500);
        ASSERT_TRUE(f.shown("levelup.cards"));
    }
    // The available overlay takes the touch of a card, also on a locked or full one, so true means
    // that the touch landed and not that the card was chosen.
    bool tapCard(const std::string& card) { return f.tap("levelup.card." + card + ".available"); }
    screens::LevelUpScene& scene() { return *f.levelUp(); }
    d::Color instructionColour() const {
        auto t = f.find("levelup.instruction");
        return t ? t->fill() : d::Color{};
    }
};

}  // namespace

TEST(LevelUpRules, ShownLevelLocksAndFullStats) {
    struct Case {
        Stats values;
        double level;
        std::array<bool, 5> locked, full;
    };
    const Case cases[] = {
        {{20, 5, 5, 5, 5}, 5, {true, false, false, false, false}, {}},
        {{20, 20, 20, 10, 5}, 12, {}, {}},
        {{20, 20, 15, 5, 5}, 10, {true, true, false, false, false}, {}},  // 10 is still "or less"
        {{20, 20, 20, 5, 5}, 11, {}, {}},
        {{30, 5, 5, 5, 5}, 7, {}, {true, false, false, false, false}},
        {{0, 0, 0, 0, 0}, 2, {}, {}},   // no stats record at all
        {{0, 10, 5, 5, 5}, 3, {}, {}},  // a stat of 0 counts for nothing
    };
    for (const auto& c : cases) {
        const double level = screens::shownLevel(c.values);
        EXPECT_EQ(level, c.level) << c.values[0] << "," << c.values[1];
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(screens::isLocked(c.values[i], level), c.locked[i]) << "stat " << i << " of case " << c.level;
            EXPECT_EQ(screens::isFull(c.values[i]), c.full[i]) << "stat " << i << " of case " << c.level;
        }
    }
    EXPECT_EQ(screens::statPercent(15), 50);
    EXPECT_EQ(engine::numberText(12), "12");
}

TEST_F(LevelUpTest, TheCardsThatCanBeChosenBlinkAndTheOthersStayDim) {
    struct Case {
        std::optional<Stats> stats;
        std::string level;
        std::vector<std::string> dim;  // locked or full
    };
    // Two separate rules make a card dim. At level 5 the damage of 20 is locked; at level 12 the
    // lock is over, but damage and health are full at 30. Without a stats record the level is 2
    // and all five cards can be chosen.
    const Case cases[] = {
        {Stats{20, 5, 5, 5, 5}, "5", {"damage"}},
        {Stats{20, 20, 20, 10, 5}, "12", {}},
        {Stats{30, 5, 30, 5, 5}, "12", {"damage", "health"}},
        {std::nullopt, "2", {}},
    };
    for (const auto& c : cases) {
        AfterMatchFixture fx;
        fx.seedStats(c.stats, 1);
        fx.openLevelUp();
        fx.rt.runFor(2500);
        EXPECT_EQ(fx.textOf("levelup.level"), c.level);
        auto blink = std::dynamic_pointer_cast<d::Group>(fx.find("levelup.blink"));
        ASSERT_TRUE(blink);
        for (const auto& kind : screens::kStatKinds) {
            auto overlay = fx.find(std::string("levelup.card.") + kind.card + ".available");
            ASSERT_TRUE(overlay);
            const bool dim = std::find(c.dim.begin(), c.dim.end(), kind.card) != c.dim.end();
            // Cards that can be chosen have their overlay inside the blink group, so they blink
            // together. A dim overlay must have another parent, or it would blink with them
            // instead of keeping its own alpha.
            EXPECT_EQ(overlay->parent() == blink.get(), !dim) << kind.card << " at level " << c.level;
            if (dim) {
                EXPECT_DOUBLE_EQ(overlay->alpha(), screens::LevelUpScene::kLockedOverlayAlpha);
            }
        }
        EXPECT_TRUE(fx.levelUp()->blinking());
    }
}

TEST_F(LevelUpTest, TheEffectPlaysItsStartThenRevealsTheScreenAndLoops) {
    f.seedStats(Stats{10, 5, 5, 5, 5}, 1);
    f.openLevelUp();
    f.rt.runFor(100);
    EXPECT_TRUE(f.shown("levelup.effect"));
    EXPECT_FALSE(f.shown("levelup.cards"));
    EXPECT_FALSE(f.shown("levelup.title"));
    // The pointer is used again after the reveal, so the scene has to go from the start animation
    // to the loop on this one state and must not replace it.
    auto* state = scene().ui()->effectState();
    ASSERT_TRUE(state);
    ASSERT_TRUE(state->getCurrent(0));
    EXPECT_EQ(state->getCurrent(0)->animation->name(), screens::LevelUpUIClass::kEffectStart);
    EXPECT_TRUE(f.sounds.empty());
    f.rt.runFor(1000);
    // The sound comes after the first 100 ms and by 1100 ms. The whole list is compared, so
    // playing it twice would fail as well.
    EXPECT_EQ(f.sounds, (std::vector<std::string>{std::string(frame::AudioManager::LEVEL_UP_ANIMATION)}));
    EXPECT_DOUBLE_EQ(f.volumes.back(), 0.5);
    f.rt.runFor(2000);
    for (const char* part : {"levelup.title", "levelup.level", "levelup.cards", "levelup.doneInactive"})
        EXPECT_TRUE(f.shown(part)) << part;
    EXPECT_FALSE(f.shown("levelup.done"));
    EXPECT_FALSE(f.shown("levelup.statInfo"));
    ASSERT_TRUE(state->getCurrent(0));
    EXPECT_EQ(state->getCurrent(0)->animation->name(), screens::LevelUpUIClass::kEffectLoop);
    EXPECT_TRUE(state->getCurrent(0)->loop);
}

TEST_F(LevelUpTest, ALockedOrFullCardFlashesItsMessageAndCannotBeChosen) {
    // These stats give level 2 + 3 + 5 = 10, the last one at which a stat of 20 is locked. Damage
    // is therefore locked while speed, at 30, is full, and one screen can show both messages.
    openRevealed(Stats{20, 30, 5, 5, 5});
    struct Case {
        const char* card;
        const char* message;
    };
    for (const Case c : {Case{"damage", "  UPGRADABLE  \n AFTER  LVL 10"}, Case{"speed", "Fully Upgraded"}}) {
        ASSERT_TRUE(tapCard(c.card)) << c.card;
        EXPECT_EQ(f.textOf("levelup.lockMessage"), c.message);
        auto message = f.find("levelup.lockMessage");
        auto black = f.find(std::string("levelup.card.") + c.card + ".black");
        EXPECT_TRUE(f.shown("levelup.lockMessage"));
        EXPECT_TRUE(f.shown(std::string("levelup.card.") + c.card + ".black"));
        EXPECT_NEAR(message->x(), f.find(std::string("levelup.card.") + c.card + ".available")->x(), 1e-9);
        // The message is still at full strength after 900 ms and nearly gone after 2100 ms. The
        // wait also lets the first card's flash end before the second card uses the same message
        // object, moved to its own x.
        f.rt.runFor(900);
        EXPECT_DOUBLE_EQ(message->alpha(), 1);
        f.rt.runFor(1200);
        EXPECT_LT(message->alpha(), 0.05);
        EXPECT_LT(black->alpha(), 0.05);
        EXPECT_FALSE(scene().choice());
        EXPECT_FALSE(f.shown("levelup.done"));
    }
    EXPECT_EQ(f.sounds.back(), frame::AudioManager::ABILITY_UPGRADE_CLICK);
}

TEST_F(LevelUpTest, EachCardSendsItsStatNameAndTheSelectionMoves) {
    // The level is 2 + 1 + 0 + 2 + 3 + 4 = 12, so range at 20 is past the lock, and fire rate at
    // 25 is one step short of full. All five cards can be chosen.
    openRevealed(Stats{10, 5, 15, 20, 25}, 2);
    // Two stats have another name in the request than on the card: range is sent as distance and
    // fireRate as respawn. Renaming a card must leave the second column as it is.
    const std::pair<const char*, const char*> cards[] = {
        {"damage", "damage"}, {"speed", "speed"}, {"health", "health"}, {"range", "distance"}, {"fireRate", "respawn"}};
    std::string before;
    for (const auto& [card, request] : cards) {
        ASSERT_TRUE(tapCard(card)) << card;
        EXPECT_EQ(scene().choice(), request);
        const std::string c = std::string("levelup.card.") + card;
        EXPECT_TRUE(f.shown(c + ".raised"));
        EXPECT_FALSE(f.shown(c + ".value"));
        EXPECT_TRUE(f.shown(c + ".selected"));
        EXPECT_FALSE(f.shown(c + ".available"));
        EXPECT_EQ(f.textOf("levelup.statInfo.label"), std::string(card) + " :");
        // From the second card on, the card chosen before must have its plain value and its
        // overlay back, so that one card at a time looks chosen.
        if (!before.empty()) {
            EXPECT_TRUE(f.shown(before + ".value")) << before;
            EXPECT_FALSE(f.shown(before + ".raised")) << before;
            EXPECT_TRUE(f.shown(before + ".available")) << before;
        }
        before = c;
    }
    // One upgrade adds five: 25 is shown as 30.
    EXPECT_EQ(f.textOf("levelup.card.fireRate.raised"), "30");
    EXPECT_EQ(f.textOf("levelup.statInfo.description"), " Increases fireRate of bullet  ");
    ASSERT_TRUE(tapCard("health"));
    EXPECT_EQ(f.textOf("levelup.statInfo.description"), " Increases health of Player  ");
    f.rt.runFor(200);
    const auto* card = scene().cards().cards[2].bar.get();
    ASSERT_TRUE(card);
    EXPECT_NEAR(card->getProgress(), 20.0 / 30 * 100, 1e-6);  // 15 raised to 20

    // Done is hidden once a request is out, so sending is tested with a new fixture for each card.
    // The request carries 1 although two points are available: one Done spends one point.
    for (const auto& [card, request] : cards) {
        AfterMatchFixture fx;
        fx.seedStats(Stats{10, 5, 15, 20, 25}, 2);
        fx.openLevelUp();
        fx.rt.runFor(2500);
        ASSERT_TRUE(fx.tap(std::string("levelup.card.") + card + ".available"));
        ASSERT_TRUE(fx.tap("levelup.done"));
        ASSERT_EQ(fx.skillRequests.size(), 1u) << card;
        EXPECT_EQ(fx.skillRequests[0].table, (json{{request, 1}})) << card;
        EXPECT_TRUE(fx.shown("levelup.spinner"));
        EXPECT_FALSE(fx.shown("levelup.done"));
    }
}

TEST_F(LevelUpTest, DoneWithoutAChoiceOrAConnectionSendsNothing) {
    openRevealed(Stats{10, 5, 5, 5, 5});
    // The inactive Done: the instruction turns red and the prompt flashes.
    ASSERT_TRUE(f.press("levelup.doneInactive"));
    EXPECT_EQ(instructionColour(), (d::Color{1, 0, 0, 1}));
    EXPECT_TRUE(f.shown("levelup.prompt"));
    EXPECT_DOUBLE_EQ(f.find("levelup.prompt")->alpha(), 1);
    // A second touch within the second restarts the flash: full until 1000 ms after it.
    f.rt.runFor(600);
    ASSERT_TRUE(f.press("levelup.doneInactive"));
    // This is 1500 ms after the first touch but 900 ms after the second. A timer left over from
    // the first touch would already have started the fade.
    f.rt.runFor(900);
    EXPECT_DOUBLE_EQ(f.find("levelup.prompt")->alpha(), 1);
    f.rt.runFor(1200);
    EXPECT_LT(f.find("levelup.prompt")->alpha(), 0.05);

    ASSERT_TRUE(tapCard("speed"));
    EXPECT_EQ(instructionColour(), (d::Color{1, 1, 1, 1}));
    EXPECT_FALSE(f.shown("levelup.prompt"));
    // The connection is lost after the choice was made, so it has to be checked when Done is
    // tapped, before the request goes out.
    f.connected = false;
    ASSERT_TRUE(f.tap("levelup.done"));
    EXPECT_TRUE(f.skillRequests.empty());
    EXPECT_EQ(f.notices, (std::vector<std::string>{"disconnection"}));
    EXPECT_TRUE(scene().ui()->isCleared());
    EXPECT_FALSE(scene().blinking());
}

TEST_F(LevelUpTest, TheReplyDecidesWhatTheMenuIsToldOnce) {
    struct Case {
        const char* what;
        json reply;
        json menuParams;
        double speedAfter;  // the store's speed stat afterwards
        std::optional<std::string> unlockID;
        std::vector<std::string> purchasable;
    };
    const json stats0 = {{"damage", 10}, {"speed", 10}, {"health", 5}, {"distance", 5}, {"respawn", 5}, {"points", 0}};
    json stats2 = stats0;
    stats2["points"] = 2;
    // An error wins over everything else in the reply, and a reply that is not an object ends the
    // same way. A P at the end of chars marks a fighter to buy: r1P stores unlockID r1 and makes
    // r1 purchasable, while r3 is stored without that. An unknown code is dropped, but the stats
    // beside it are kept. destroy is true while points are left: the seed has one point, so a
    // refusal or a reply without done gives true, and stats0 with 0 points gives false.
    const Case cases[] = {
        {"last point spent", {{"done", stats0}}, {{"destroy", false}}, 10, std::nullopt, {}},
        {"points left", {{"done", stats2}}, {{"destroy", true}}, 10, std::nullopt, {}},
        {"a fighter to buy",
         {{"done", stats0}, {"chars", "r1P"}},
         {{"destroy", false}, {"unlock", true}},
         10,
         "r1",
         {"r1"}},
        {"a fighter unlocked",
         {{"done", stats2}, {"chars", "r3"}},
         {{"destroy", true}, {"unlock", true}},
         10,
         "r3",
         {}},
        {"refused", {{"error", "fully upgraded"}}, {{"destroy", true}}, 5, std::nullopt, {}},
        {"refused and done",
         {{"error", "x"}, {"done", stats0}, {"chars", "r1"}},
         {{"destroy", true}},
         5,
         std::nullopt,
         {}},
        {"unknown fighter", {{"done", stats0}, {"chars", "zzP"}}, {{"destroy", false}}, 10, std::nullopt, {}},
        {"no stats", {{"chars", "r3"}}, {{"destroy", true}, {"unlock", true}}, 5, "r3", {}},
        {"not an object", json::array({1}), {{"destroy", true}}, 5, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        AfterMatchFixture fx;
        fx.seedStats(Stats{5, 5, 5, 5, 5}, 1);
        fx.openLevelUp();
        fx.rt.runFor(2500);
        ASSERT_TRUE(fx.tap("levelup.card.speed.available"));
        ASSERT_TRUE(fx.tap("levelup.done"));
        ASSERT_EQ(fx.skillRequests.size(), 1u) << c.what;
        auto reply = fx.skillRequests[0].reply;
        reply(c.reply);
        reply(c.reply);  // the same reply again changes nothing
        fx.rt.runFor(1000);
        ASSERT_EQ(fx.menu.size(), 1u) << c.what;
        EXPECT_EQ(fx.menu[0], c.menuParams) << c.what;
        EXPECT_EQ(fx.store().getSpeedStat().value_or(-1), c.speedAfter) << c.what;
        auto unlock = fx.pref("unlockID");
        EXPECT_EQ(unlock ? std::optional<std::string>(unlock->get<std::string>()) : std::nullopt, c.unlockID) << c.what;
        EXPECT_EQ(fx.store().getPurchasableCharacters(), c.purchasable) << c.what;
        // With no point left the screen is gone; with points it waits for the menu to remove it.
        const bool pointsLeft = fx.store().getupgradePoint().value_or(0) > 0;
        EXPECT_EQ(fx.scenes.exists(frame::keys::LEVELUP_SCENE), pointsLeft) << c.what;
    }
}

TEST_F(LevelUpTest, ASecondDoneSendsNothingMoreAndCardsStillMoveOnScreen) {
    openRevealed(Stats{5, 5, 5, 5, 5});
    ASSERT_TRUE(tapCard("damage"));
    auto done = f.find("levelup.done");
    ASSERT_TRUE(f.touch.tap(done));
    f.touch.tap(done);  // hidden by now, but tapped where it was
    ASSERT_EQ(f.skillRequests.size(), 1u);
    // Cards still react while the request is out, so the card marked on the screen and the stat
    // that was sent can differ. A new selection must not bring Done back, or a second request
    // could go out.
    ASSERT_TRUE(tapCard("health"));
    EXPECT_TRUE(f.shown("levelup.card.health.selected"));
    EXPECT_EQ(scene().choice(), "damage");  // the request went out for damage
    EXPECT_FALSE(f.shown("levelup.done"));
    EXPECT_TRUE(f.shown("levelup.spinner"));
    EXPECT_EQ(f.skillRequests.size(), 1u);
}

TEST_F(LevelUpTest, NoAnswerEndsOnTheDisconnectionNoticeAtTheTimeOut) {
    openRevealed(Stats{5, 5, 5, 5, 5});
    ASSERT_TRUE(tapCard("damage"));
    ASSERT_TRUE(f.tap("levelup.done"));
    // The two waits bracket a time-out of 15 seconds counted from Done: at 14900 ms the spinner
    // still turns, at 15100 ms the notice is up.
    f.rt.runFor(14900);
    EXPECT_TRUE(f.notices.empty());
    EXPECT_TRUE(f.shown("levelup.spinner"));
    f.rt.runFor(200);
    EXPECT_EQ(f.notices, (std::vector<std::string>{"disconnection"}));
    EXPECT_TRUE(scene().ui()->isCleared());
    // An answer after the notice changes nothing.
    f.skillRequests[0].reply({{"done", {{"damage", 10}, {"points", 0}}}});
    f.rt.runFor(1000);
    EXPECT_TRUE(f.menu.empty());
    // The late reply said 10. The seeded 5 must remain, so the reply may not be applied even in
    // part.
    EXPECT_EQ(f.store().getDamageStat(), 5);
}
