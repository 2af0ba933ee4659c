// The main menu on a manual clock: the guest and signed-in looks, the scene parameters, the
// pre-match level, the stat cards, Start and Reconnect with the status file and the countdown,
// invite, sound, and what clearing the view leaves running.
#include <gtest/gtest.h>

#include "engine/display/transition.h"
#include "support/mainmenu_fixture.h"

using mainmenu_test::MainMenuFixture;
using nlohmann::json;
namespace d = engine::display;

namespace {
// These tests drive a real main menu scene through a fixture that stands in for the network, the
// lobby, the sign-in provider and the clock. A test fills the store and preferences first, then
// calls open, moves time with rt, taps objects by their display names and answers the requests the
// fixture recorded. That order matters: the menu reads much of its state while it is being
// created, and animated values settle only after the clock has run. Table tests build a separate
// fixture for each row, so saved preferences, store values and recorded calls cannot leak from one
// row to the next.
struct MainMenu : ::testing::Test, MainMenuFixture {};

// Gives null both when nothing has that name and when the object found is not a Text, because the
// dynamic cast fails quietly.
std::shared_ptr<d::Text> textAt(MainMenuFixture& f, const std::string& name) {
    return std::dynamic_pointer_cast<d::Text>(f.find(name));
}
}  // namespace

TEST_F(MainMenu, GuestAndSignedInLooks) {
    struct Case {
        const char* username;
        const char* name;
        bool login;
    };
    // A null username is what makes the player a guest; the numbers below are checked in both
    // rows, because only the name, the tip, Login and the place of the counts may differ.
    for (const Case c : {Case{nullptr, "GUEST", true}, Case{"ana", "ana", false}}) {
        MainMenuFixture f;
        f.open(MainMenuFixture::details(5000, c.username));
        const std::string who = c.username ? c.username : "guest";
        EXPECT_EQ(f.textOf("mainmenu.profileSet.name"), c.name) << who;
        EXPECT_EQ(f.shown("mainmenu.titleBar.signUPstip"), c.login) << who;
        EXPECT_EQ(f.shown("mainmenu.titleBar.button"), c.login) << who;
        EXPECT_EQ(f.textOf("mainmenu.profileSet.lvlNum"), "3") << who;
        EXPECT_EQ(f.textOf("mainmenu.titleBar.killCount"), "7") << who;
        EXPECT_EQ(f.textOf("mainmenu.titleBar.MedelCount"), "2") << who;
        EXPECT_EQ(f.textOf("mainmenu.gemCounter.gems"), "50") << who;
        EXPECT_EQ(f.textOf("mainmenu.damageBtnSet.number"), "15") << who;
        EXPECT_EQ(f.textOf("mainmenu.rangeBtnSet.number"), "5") << who << ": range is the stats' distance";
        EXPECT_EQ(f.textOf("mainmenu.fireRateBtnSet.number"), "20") << who << ": fire rate is the stats' respawn";
        // The counts sit where the tip was once the tip and Login are gone.
        auto kills = f.find("mainmenu.titleBar.KText");
        auto tip = f.find("mainmenu.titleBar.signUPstip");
        ASSERT_TRUE(kills && tip);
        // For a guest the counts must start beyond the tip's right edge, reckoned as its x plus
        // half its width. Signed in, the hidden tip still exists, so its x can serve as the
        // expected place.
        if (c.login) EXPECT_GT(kills->x(), tip->x() + tip->width() / 2) << who;
        else EXPECT_DOUBLE_EQ(kills->x(), tip->x()) << who;
        EXPECT_TRUE(f.shown("mainmenu.startBtn")) << who;
        EXPECT_FALSE(f.shown("mainmenu.reconnectBtnGroup")) << who;
    }
}

TEST_F(MainMenu, MissingValuesShowAsZeroAndALevelOfZeroCannotBreakTheBar) {
    // Only exp is given, so kills, speed and gems have no value at all, while -10 leads to level
    // 0. The test therefore covers absent values and a level without a table row at the same time.
    store().setProfileData(json{{"exp", -10}});  // a level the tables do not have
    open();
    ASSERT_TRUE(scene() && scene()->mainMenuUI());
    EXPECT_EQ(textOf("mainmenu.profileSet.lvlNum"), "0");
    EXPECT_EQ(textOf("mainmenu.titleBar.killCount"), "0");
    EXPECT_EQ(textOf("mainmenu.speedBtnSet.number"), "0");
    EXPECT_EQ(textOf("mainmenu.gemCounter.gems"), "0");
    // The bar fills over time, so it is read only after the animation has had 1500 ms; an earlier
    // reading of 0 would prove nothing.
    rt.runFor(1500);
    EXPECT_DOUBLE_EQ(scene()->profileSet().ProgressBar->getProgress(), 0);
}

TEST_F(MainMenu, AtLevel26TheBarIsFullAndItsGreenFillIsNotSet) {
    // 915750 experience gives level 26, where there is no next level to measure against. The bar
    // must then be set to full outright, and the boost passed here must not add a green part.
    open(MainMenuFixture::details(915750, "ana", 20));
    rt.runFor(1500);
    const auto& bar = scene()->profileSet().ProgressBar;
    EXPECT_DOUBLE_EQ(bar->getProgress(), 100);
    EXPECT_DOUBLE_EQ(bar->getGreenProgress(), 0);
    EXPECT_EQ(textOf("mainmenu.profileSet.lvlNum"), "26");

    // Below the top the bar fills to the level's percent, and to the boosted one in green.
    MainMenuFixture f;
    f.open(MainMenuFixture::details(5000, "ana", 20));
    f.rt.runFor(1500);
    const auto& b = f.scene()->profileSet().ProgressBar;
    // 5000 experience lies 1850 into a level that is 3150 wide, so the bar stands at about 58.7
    // percent. The green fill adds 500 boosted points: 2350 of 3150, about 74.6 percent.
    EXPECT_NEAR(b->getProgress(), 1850.0 / 3150 * 100, 1e-9);
    EXPECT_NEAR(b->getGreenProgress(), 2350.0 / 3150 * 100, 1e-9);
}

TEST_F(MainMenu, ParametersByTheirSenders) {
    struct Case {
        const char* name;
        json params;
        double points;
        std::optional<json> unlockID, rateUs, fLike;
        bool levelUpRemoved;  // the hidden level-up scene from before is gone (or made anew)
        int levelUpShown;
        std::vector<std::string> notices;
    };
    // The rows pin down which parameter wins. Destroy counts only as a real boolean: true drops
    // the old level-up scene, false asks for a rating, then for a like, then for nothing once both
    // are saved as 1. Unlock beats destroy, so its row gives no notice although rateUs is 0. After
    // a game, points open the level-up screen unless unlockID holds a fighter's name.
    const Case cases[] = {
        {"none", json::object(), 2, json(0), json(0), json(0), false, 0, {}},
        {"startUp", MainMenuFixture::details(5000, "ana"), 2, json(0), json(0), json(0), false, 1, {}},
        {"destroyTrueWithPoints", {{"destroy", true}}, 1, json(0), json(0), json(0), true, 1, {}},
        {"destroyTrueNoPoints", {{"destroy", true}}, 0, json(0), json(0), json(0), true, 0, {}},
        {"destroyFalseRate", {{"destroy", false}}, 0, json(0), json(0), json(0), false, 0, {"rateUs"}},
        {"destroyFalseLike", {{"destroy", false}}, 0, json(0), json(1), json(0), false, 0, {"fLike"}},
        {"destroyFalseNoOffer", {{"destroy", false}}, 0, json(0), json(1), json(1), false, 0, {}},
        {"destroyNotABoolean", {{"destroy", "yes"}}, 0, json(0), json(0), json(0), false, 0, {}},
        {"unlockWithDestroy", {{"unlock", true}, {"destroy", false}}, 3, json(0), json(0), json(0), true, 0, {}},
        {"gameOverGemsZero", {{"gameOver", true}, {"previousXP", 10}}, 2, json(0), json(0), json(0), false, 1, {}},
        {"gameOverNoPoints", {{"gameOver", true}}, 0, json(0), json(0), json(0), false, 0, {}},
        {"unlockPending", {{"gameOver", true}}, 2, json("r1"), json(0), json(0), false, 0, {}},
        {"unlockIdUnset", {{"gameOver", true}}, 2, std::nullopt, json(0), json(0), false, 1, {}},
    };
    for (const auto& c : cases) {
        MainMenuFixture f;
        f.store().setStatsData(json{{"points", c.points}});
        // A pending unlock names a fighter of the player's list.
        if (c.unlockID && c.unlockID->is_string()) f.store().setProfileData(json{{"chars", "[\"r2\"]"}});
        // The table is const, so the row's parameters are copied before the points are written
        // into them.
        json p = c.params;
        // Start-up parameters carry their own stats, so the points go there as well as into the
        // store; otherwise the row's figure could be replaced by the one in the parameters.
        if (p.contains("stats")) p["stats"]["points"] = c.points;
        // The first pair is spelled out because the type of the loop's list is deduced from it;
        // the two braced ones have no type of their own. A row with nullopt saves nothing, which
        // keeps an unset key distinct from a saved 0.
        for (auto [key, value] : {std::pair{"unlockID", c.unlockID}, {"rateUs", c.rateUs}, {"fLike", c.fLike}})
            if (value) f.prefs->save({{key, *value}});
        // A level-up scene from before, hidden once the menu shows.
        f.scenes.gotoScene(frame::keys::LEVELUP_SCENE, {.effect = ""});
        // The visit just above counted as a creation and a show, so the counters are cleared to
        // record only what the menu itself does.
        f.levelUp = {};
        f.open(p);
        f.rt.runFor(500);
        EXPECT_EQ(f.levelUp.shows, c.levelUpShown) << c.name;
        // Once the level-up screen is shown it exists either way, so only a fresh creation tells a
        // rebuilt scene from a reused one. When it is not shown, its plain existence answers the
        // question.
        if (c.levelUpShown) EXPECT_EQ(f.levelUp.creates > 0, c.levelUpRemoved) << c.name;
        else EXPECT_EQ(f.scenes.exists(frame::keys::LEVELUP_SCENE), !c.levelUpRemoved) << c.name;
        EXPECT_EQ(f.notices, c.notices) << c.name;
    }
}

TEST_F(MainMenu, PreviousLevelIsSavedOnceAboveLevelOneAndGivesTheBaseLevel) {
    struct Case {
        const char* name;
        double exp;
        std::optional<int> saved;  // "previousLvl" before the visit
        std::optional<int> after;
        int baseLevel;
    };
    // A saved level is never overwritten: experience 5000 is level 3, yet a saved 2 stays 2 and
    // becomes the base level. With nothing saved, level 3 is written, while level 1 is used as the
    // base but left unsaved.
    const Case cases[] = {
        {"level3Unset", 5000, std::nullopt, 3, 3},
        {"level1Unset", 10, std::nullopt, std::nullopt, 1},
        {"level3Saved2", 5000, 2, 2, 2},
        {"level1Saved4", 10, 4, 4, 4},
    };
    for (const auto& c : cases) {
        MainMenuFixture f;
        // The level as the store held it before the menu: what the entry reply set.
        f.store().setProfileData(json{{"exp", c.exp}});
        // The argument is experience, not a level: the store works out the level itself, for
        // example 3 from 5000.
        f.store().setUserLvl(c.exp);
        if (c.saved) f.prefs->save({{"previousLvl", *c.saved}});
        f.open();
        auto v = f.prefs->getValue("previousLvl");
        EXPECT_EQ(v ? std::optional<int>(v->get<int>()) : std::nullopt, c.after) << c.name;
        EXPECT_EQ(f.scene()->baseLevel(), c.baseLevel) << c.name;
    }
}

TEST_F(MainMenu, AStoredPreviousLevelBeyondTheLevelsActsAsTheNearestOneOutsideThem) {
    for (double saved : {1e19, 1e10, 30.0, -1e19, -3.0}) {
        MainMenuFixture f;
        f.store().setProfileData(json{{"exp", 5000}});
        f.store().setUserLvl(5000);
        f.prefs->save({{"previousLvl", saved}});
        f.open();
        EXPECT_EQ(f.scene()->baseLevel(), saved > 0 ? screens::MainmenuScene::kLastLevel + 1 : 0) << saved;
    }
}

TEST_F(MainMenu, StatCardsShowPassivesOnTheirBars) {
    struct Case {
        const char* name;
        std::string stat;
        double passive;
        double size;
        std::string modifier;  // "" hidden
        d::Color colour;
        // Expected fills in percent, where a stat of 30 is a full bar. For 15 the base is 50, and
        // +100% puts green at 100; for 30 green reaches 200, so it is not capped. For 10 with -50%
        // the red fill keeps the base of 33.3 and the main fill drops to 16.7. Text that is not a
        // number counts as 0.
        double main, red, green;
    };
    const Case cases[] = {
        {"none", "15", 0, 80, "", {}, 50, 0, 0},
        {"plus100", "15", 100, 70, "( +100% )", {0, 1, 0, 1}, 50, 0, 100},
        {"plus100OfFull", "30", 100, 70, "( +100% )", {0, 1, 0, 1}, 100, 0, 200},
        {"minus50", "10", -50, 70, "( -50% )", {1, 0, 0, 1}, 100.0 / 6, 100.0 / 3, 0},
        {"notANumber", "x", 10, 70, "( +10% )", {0, 1, 0, 1}, 0, 0, 0},
    };
    open();
    // Centring a fighter writes the cards too, so without this wait it could overwrite the values
    // that the rows below set by hand.
    rt.runFor(700);  // the carousel has centred its fighter and set the cards
    auto* s = scene();
    ASSERT_TRUE(s);
    auto card = s->statsButtonSet().damageBtnSet;
    auto bar = s->statsButtonSet().dProgressBar;
    ASSERT_TRUE(card.number && card.modifier && bar);
    for (const auto& c : cases) {
        // The card's own text is the input: showStatCard takes the base stat from it, so it has to
        // be set before the call.
        card.number->setText(c.stat);
        s->showStatCard(card, bar, c.passive);
        rt.runFor(300);
        EXPECT_DOUBLE_EQ(card.number->fontSize(), c.size) << c.name;
        EXPECT_EQ(card.modifier->isVisible(), !c.modifier.empty()) << c.name;
        if (!c.modifier.empty()) {
            EXPECT_EQ(card.modifier->text(), c.modifier) << c.name;
            EXPECT_EQ(card.modifier->fill(), c.colour) << c.name;
        }
        EXPECT_NEAR(bar->getProgress(), c.main, 1e-9) << c.name;
        EXPECT_NEAR(bar->getRedProgress(), c.red, 1e-9) << c.name;
        EXPECT_NEAR(bar->getGreenProgress(), c.green, 1e-9) << c.name;
    }
    // The negative passive's main fill shrinks from the base, baring the red fill.
    card.number->setText("30");
    // The last row left this bar at 0. If the fill ran from its old value, it would grow towards
    // 50; the check below passes only when it jumps to the base of 100 first and shrinks from
    // there.
    s->showStatCard(card, bar, -50);
    // Two frames are enough to start the animation, which gives a position near the base to
    // compare with the final one.
    rt.runFrames(2);
    const double right = bar->container(2)->x();
    rt.runFor(300);
    EXPECT_LT(bar->container(2)->x(), right);
}

TEST_F(MainMenu, TheSelectedFighterIsBillWithNoPassives) {
    open(MainMenuFixture::details(10, "ana"));
    rt.runFor(700);  // the carousel's centring
    EXPECT_EQ(scene()->mainMenuUI()->selectedPlayer, "r2");
    EXPECT_EQ(textOf("mainmenu.charName"), "Bill");
    EXPECT_TRUE(find("mainmenu.charScrollArea"));
    EXPECT_FALSE(find("mainmenu.damageBtnSet.modifier")->isVisible());
    EXPECT_NEAR(scene()->statsButtonSet().hProgressBar->getProgress(), 100, 1e-9) << "health 30 of 30";
    // applyPassives with Scar's entry: damage +10 and range -50; the other cards keep theirs.
    store().setProfileData(json{{"chars", "[\"r2\",\"r1\"]"}});
    MainMenuFixture f;
    // The fighter list is stored as a string that itself holds a JSON array, hence the escaped
    // quotes. Its order matters, since applyPassives takes an index into it: 0 is r2 and 1 is r1.
    f.store().setProfileData(json{{"chars", "[\"r2\",\"r1\"]"}, {"exp", 10}});
    f.store().setStatsData(json{{"damage", 15}, {"distance", 10}, {"speed", 5}});
    f.open();
    f.scene()->applyPassives(1, true);
    f.rt.runFor(300);
    EXPECT_EQ(f.textOf("mainmenu.damageBtnSet.modifier"), "( +10% )");
    EXPECT_EQ(f.textOf("mainmenu.rangeBtnSet.modifier"), "( -50% )");
    EXPECT_FALSE(f.find("mainmenu.speedBtnSet.modifier")->isVisible());
    // The list has two entries, so index 99 must be ignored without reading past its end. The call
    // after it goes back to index 0, whose fighter has no passives, and the modifier has to
    // disappear again.
    f.scene()->applyPassives(99, true);  // past the list: nothing
    f.scene()->applyPassives(0, false);
    f.rt.runFor(300);
    EXPECT_FALSE(f.find("mainmenu.damageBtnSet.modifier")->isVisible());
}

// ---- Start -------------------------------------------------------------------------------

TEST_F(MainMenu, StartReadsTheStatusFileAndGoesToTheLobbyUnlessUnderMaintenance) {
    struct Case {
        const char* name;
        long status;
        const char* body;
        bool transportError;
        bool lobby;
    };
    // Only a reply with status 200 whose test field is the boolean true keeps the player out. A
    // failed transfer, another status, broken JSON, a missing field or the string "true" all let
    // the match start, so trouble with the status file cannot lock players out.
    const Case cases[] = {
        {"testFalse", 200, R"({"test":false,"build":1010})", false, true},
        {"testTrue", 200, R"({"test":true})", false, false},
        {"transportError", 0, "", true, true},
        {"status503", 503, R"({"test":true})", false, true},
        {"notJson", 200, "maintenance tonight {", false, true},
        {"noTestField", 200, R"({"build":1011})", false, true},
        {"testNotBoolean", 200, R"({"test":"true"})", false, true},
    };
    for (const auto& c : cases) {
        MainMenuFixture f;
        f.open(MainMenuFixture::details(5000, "ana"));
        f.rt.runFor(100);
        auto start = f.find("mainmenu.startBtn");
        ASSERT_TRUE(f.tap("mainmenu.startBtn")) << c.name;
        auto* s = f.scene();
        EXPECT_TRUE(s->matchStartPending()) << c.name;
        EXPECT_FALSE(f.values.canQuit) << c.name;
        ASSERT_EQ(f.files.size(), 1u) << c.name;
        EXPECT_EQ(f.files[0].path, "aa/first.txt") << c.name;
        auto spinner = f.find("mainmenu.spinner");
        EXPECT_TRUE(spinner->isVisible()) << c.name;
        EXPECT_DOUBLE_EQ(spinner->x(), start->x() - 60) << c.name;
        // The level and experience are recorded at the press, before the status file is answered,
        // so they are kept even in the row that ends in maintenance.
        EXPECT_EQ(f.prefs->getValue("previousLvl"), json(3)) << c.name;
        EXPECT_EQ(f.store().getPreviousLvl(), 3) << c.name;
        EXPECT_EQ(f.store().getPreviousExp(), 5000) << c.name;
        EXPECT_EQ(f.fakeAudio.callsStartingWith("playSound").size(), 1u) << c.name << ": the click";

        f.answerFile(c.status, c.body, c.transportError);
        EXPECT_EQ(f.lobby.size(), c.lobby ? 1u : 0u) << c.name;
        EXPECT_EQ(f.notices, c.lobby ? std::vector<std::string>{} : std::vector<std::string>{"maintenance"}) << c.name;
        // Under maintenance no lobby was opened, so there is no recorded entry to read and no
        // leave callback to run.
        if (!c.lobby) continue;
        EXPECT_EQ(f.lobby[0].shortCode, "r2") << c.name;
        EXPECT_FALSE(f.lobby[0].reconnect) << c.name;
        EXPECT_EQ(f.lobby[0].parent, s->view()) << c.name;
        // The connector's leave: the menu is idle again.
        f.lobby[0].onLeave();
        EXPECT_FALSE(s->matchStartPending()) << c.name;
        EXPECT_TRUE(f.values.canQuit) << c.name;
        EXPECT_FALSE(spinner->isVisible()) << c.name;
    }
}

TEST_F(MainMenu, StartTakesTheFighterSelectedAtTheRelease) {
    open();
    ASSERT_TRUE(tap("mainmenu.startBtn"));
    // The selection changes between the release and the reply. The lobby must still get r2, so the
    // fighter has to be remembered at the tap and not read again when the answer arrives.
    scene()->mainMenuUI()->selectedPlayer = "r1";  // a swipe while the status file is read
    answerFile(200, R"({"test":false})");
    ASSERT_EQ(lobby.size(), 1u);
    EXPECT_EQ(lobby[0].shortCode, "r2");
}

TEST_F(MainMenu, StartIsSingleShotIdleDuringABoostAndACancelledTouchLeaves) {
    open();
    auto start = find("mainmenu.startBtn");
    scene()->setBoostRunning(true);
    // The result of the tap is not asserted, because the point is what follows from it: no status
    // file may be asked for.
    tap("mainmenu.startBtn");
    EXPECT_TRUE(files.empty()) << "nothing during a boost";
    scene()->setBoostRunning(false);

    ASSERT_TRUE(tap("mainmenu.startBtn"));
    tap("mainmenu.startBtn");
    EXPECT_EQ(files.size(), 1u) << "a second press while pending does nothing";
    answerFile(200, R"({"test":false})");
    // Leaving ends the first start, so the cancelled touch below begins from an idle menu.
    lobby[0].onLeave();

    // Set to false by hand so that the later true can come only from the touch handling.
    values.canQuit = false;
    touch.press(start);
    touch.cancelled(start->x(), start->y());
    EXPECT_TRUE(values.canQuit);
    EXPECT_FALSE(scene()->matchStartPending());
    EXPECT_EQ(files.size(), 1u);
}

TEST_F(MainMenu, WithoutALobbyConnectorStartLeavesAtOnce) {
    // Set before open, so that the scene is built without a connector. Nobody can then call the
    // leave callback, and the menu has to return to idle by itself once the status file is
    // answered.
    withLobby = false;
    open();
    ASSERT_TRUE(tap("mainmenu.startBtn"));
    answerFile(200, R"({"test":false})");
    EXPECT_FALSE(scene()->matchStartPending());
    EXPECT_TRUE(values.canQuit);
}

// ---- Reconnect ----------------------------------------------------------------------------

TEST_F(MainMenu, ReconnectShowsWhileAMatchCanBeRejoinedAndNeedsFifteenSeconds) {
    struct Case {
        double seconds;
        bool starts;
    };
    // 15 is the smallest value that starts a rejoin and 14 the largest that does not. The button
    // is visible in both rows, so the limit applies to the press and not to the look.
    for (const Case c : {Case{14, false}, Case{15, true}, Case{120, true}}) {
        MainMenuFixture f;
        f.store().setReconnectTime(c.seconds);
        f.open();
        EXPECT_TRUE(f.shown("mainmenu.reconnectBtnGroup.button")) << c.seconds;
        EXPECT_FALSE(f.shown("mainmenu.startBtn")) << c.seconds;
        f.rt.runFor(520);
        // The expected text is built from the store's current time because the countdown has been
        // running during the wait.
        EXPECT_EQ(f.textOf("mainmenu.reconnectBtnGroup.timerText"),
                  "  ONGOING  MATCH : " + *frame::SetGetClass::calulateTime(f.store().getReconnectTime()))
            << c.seconds;
        // Any time lost during the wait would put the 15 row under the limit and make it fail for
        // the wrong reason.
        f.store().setReconnectTime(c.seconds);  // back to the round figure
        f.tap("mainmenu.reconnectBtnGroup.button");
        EXPECT_EQ(f.files.size(), c.starts ? 1u : 0u) << c.seconds;
        if (!c.starts) continue;
        // A failed status file does not hold up a rejoin either: the lobby opens, now marked as a
        // reconnect.
        f.answerFile(503, "");
        ASSERT_EQ(f.lobby.size(), 1u) << c.seconds;
        EXPECT_TRUE(f.lobby[0].reconnect) << c.seconds;
    }
}

TEST_F(MainMenu, TheCountdownEndHidesReconnectAndShowsStartOnlyForAPlayableFighter) {
    struct Case {
        const char* name;
        std::vector<std::string> locked;
        bool start;
    };
    // The selected fighter is r2, so naming it in the locked list is enough to make it unplayable.
    const Case cases[] = {{"playable", {}, true}, {"locked", {"r2"}, false}};
    for (const auto& c : cases) {
        MainMenuFixture f;
        f.store().setReconnectTime(2);
        f.open();
        // Changed after open, which shows that the list is consulted when the countdown ends and
        // not only while the menu is created.
        f.store().getLockedcharacters() = c.locked;
        f.rt.runFor(600);
        EXPECT_EQ(f.textOf("mainmenu.reconnectBtnGroup.timerText"), "  ONGOING  MATCH : 00:02") << c.name;
        // The checks fall at 600, 1600 and 2600 ms of a two-second countdown: the label reads
        // 00:02, then 00:01, and after the end the whole group is hidden and the check stops.
        f.rt.runFor(1000);
        EXPECT_EQ(f.textOf("mainmenu.reconnectBtnGroup.timerText"), "  ONGOING  MATCH : 00:01") << c.name;
        EXPECT_TRUE(f.scene()->reconnectCheckRunning()) << c.name;
        f.rt.runFor(1000);
        EXPECT_FALSE(f.shown("mainmenu.reconnectBtnGroup.button")) << c.name;
        EXPECT_FALSE(f.shown("mainmenu.reconnectBtnGroup.timerText")) << c.name;
        EXPECT_EQ(f.shown("mainmenu.startBtn"), c.start) << c.name;
        EXPECT_FALSE(f.scene()->reconnectCheckRunning()) << c.name;
    }
    // No countdown, or a reset one: no ongoing match.
    MainMenuFixture f;
    f.store().setReconnectTime(30);
    // The reset has to clear the 30 seconds set just above; otherwise the menu would offer a match
    // that belongs to the old state.
    f.store().reset();
    f.open();
    EXPECT_FALSE(f.shown("mainmenu.reconnectBtnGroup"));
    EXPECT_FALSE(f.scene()->reconnectCheckRunning());
}

TEST_F(MainMenu, ALobbyDisconnectClearsTheViewAndEverythingTiedToIt) {
    store().setReconnectTime(60);
    open();
    auto* s = scene();
    ASSERT_TRUE(tap("mainmenu.reconnectBtnGroup.button"));
    answerFile(200, R"({"test":false})");
    ASSERT_EQ(lobby.size(), 1u);
    // This shared pointer keeps the spinner alive after the view is cleared, so its rotation can
    // still be read to see whether the animation stopped.
    auto spinner = find("mainmenu.spinner");
    EXPECT_TRUE(spinner->isVisible());
    ASSERT_TRUE(s->reconnectCheckRunning());
    const auto textures = this->textures.cachedCount();

    lobby[0].onLobbyDisconnect();
    EXPECT_EQ(s->mainMenuUI(), nullptr);
    EXPECT_FALSE(s->reconnectCheckRunning()) << "the countdown check no longer reaches the view";
    EXPECT_FALSE(this->textures.isCached("mainmenu"));
    EXPECT_LT(this->textures.cachedCount(), textures);
    const double angle = spinner->rotation();
    rt.runFor(3000);
    EXPECT_DOUBLE_EQ(spinner->rotation(), angle) << "the spin stopped";
    // The controls do nothing once the view is gone.
    tap("mainmenu.soundBtn");
    // A late leave after the view is gone must not touch the removed objects, yet it still has to
    // clear the pending start.
    lobby[0].onLeave();
    EXPECT_FALSE(s->matchStartPending());
    EXPECT_FALSE(audio->isMuted());
}

// ---- Login ----------------------------------------------------------------------------------

TEST_F(MainMenu, LoginOpensTheSignInPopUpAndClosingItGivesTheMenuBack) {
    open(MainMenuFixture::details(5000));
    rt.runFor(100);
    // An ASSERT inside the lambda returns from the lambda only, not from the test, so the lines
    // after a failed call still run.
    auto openLogin = [this] {
        ASSERT_TRUE(tap("mainmenu.titleBar.button"));
        EXPECT_TRUE(shown("mainmenu.login.loginPopup") && shown("mainmenu.login.frame") && shown("mainmenu.dimmer"));
        EXPECT_FALSE(reloadSwitches.back()) << "reload-on-resume is off while the pop-up is open";
    };

    // A tap beside the provider page lands on the dimmer: it closes the page, nothing under it acts.
    openLogin();
    // The tap aims at the place where Start stands, but the dimmer lies above it and takes the
    // touch. That closes the page, and no status file is requested.
    tap("mainmenu.startBtn");
    EXPECT_TRUE(files.empty());
    EXPECT_FALSE(shown("mainmenu.login.loginPopup") || shown("mainmenu.dimmer"));
    EXPECT_TRUE(reloadSwitches.back());

    // Through the provider to the account's progress, then on to the replace page and Cancel.
    openLogin();
    ASSERT_TRUE(tap("mainmenu.login.social"));
    ASSERT_EQ(login.attempts.size(), 1u);
    EXPECT_TRUE(shown("mainmenu.spinner"));
    // The first value says that the provider's account already has progress, which leads to the
    // page offering a choice instead of the one asking for a name.
    login.attempts[0].done({true, 3150});
    EXPECT_FALSE(shown("mainmenu.spinner"));
    ASSERT_TRUE(shown("mainmenu.login.profileExistPopup"));
    tap("mainmenu.startBtn");
    EXPECT_TRUE(files.empty()) << "the dimmer keeps the menu from touches while a page is open";
    ASSERT_TRUE(tap("mainmenu.login.loadNew"));
    ASSERT_TRUE(shown("mainmenu.login.replaceProgressPopup"));
    ASSERT_TRUE(tap("mainmenu.login.cancel"));
    EXPECT_FALSE(shown("mainmenu.login.replaceProgressPopup") || shown("mainmenu.login.frame") ||
                 shown("mainmenu.dimmer"));
    EXPECT_TRUE(reloadSwitches.back());
    EXPECT_TRUE(shown("mainmenu.titleBar.button")) << "a guest still";
    EXPECT_EQ(textOf("mainmenu.profileSet.name"), "GUEST");
    // Cancelling must leave nothing behind: no final sign-in request was sent, so the guest's own
    // progress stays in place.
    EXPECT_TRUE(login.finals.empty());

    ASSERT_TRUE(tap("mainmenu.startBtn"));
    EXPECT_EQ(files.size(), 1u) << "Start answers again";
}

TEST_F(MainMenu, ASignInFromTheMenuShowsTheSignedInLookWithTheAccountsProfile) {
    struct Case {
        const char* name;
        bool accountExists;
        double points;  // upgrade points of the loaded profile
        const char* shownName;
        const char* level;
        int levelUpShown;
    };
    const Case cases[] = {
        {"newAccount", false, 0, "ana_b", "3", 0},
        {"loadOldWithPoints", true, 2, "old_hand", "26", 1},
        {"loadOldNoPoints", true, 0, "old_hand", "26", 0},
    };
    for (const auto& c : cases) {
        MainMenuFixture f;
        f.open(MainMenuFixture::details(5000));
        f.rt.runFor(100);
        ASSERT_TRUE(f.tap("mainmenu.titleBar.button")) << c.name;
        ASSERT_TRUE(f.tap("mainmenu.login.social")) << c.name;
        ASSERT_EQ(f.login.attempts.size(), 1u) << c.name;
        // An existing account needs one more tap on loadOld before the final request. A new one
        // must first enter a name and have it checked, so the two kinds of row take different
        // steps below.
        f.login.attempts[0].done({c.accountExists, 915750});
        if (c.accountExists) {
            ASSERT_TRUE(f.tap("mainmenu.login.loadOld")) << c.name;
            ASSERT_EQ(f.login.finals.size(), 1u) << c.name;
            f.login.finals[0].reply(
                login_test::authReply("u1", "s1", MainMenuFixture::details(915750, "old_hand", 0, c.points)));
        } else {
            ASSERT_TRUE(f.scene()->loginPages()->usernameField()) << c.name;
            // The spaces and capitals are deliberate: the name shown at the end is "ana_b", so the
            // input is trimmed and put in lower case on the way.
            f.scene()->loginPages()->usernameField()->setText(" Ana_B ");
            ASSERT_TRUE(f.tap("mainmenu.login.done")) << c.name;
            ASSERT_EQ(f.login.nameReplies.size(), 1u) << c.name;
            // The name is reported as free, and only after this answer does the final request go
            // out. Its reply carries no profile, which is why the level in this row stays at the
            // guest's 3.
            f.login.nameReplies[0](json{{"isExists", false}});
            ASSERT_EQ(f.login.finals.size(), 1u) << c.name;
            f.login.finals[0].reply(login_test::authReply("u1", "s1"));
        }
        EXPECT_EQ(f.textOf("mainmenu.profileSet.name"), c.shownName) << c.name;
        EXPECT_EQ(f.textOf("mainmenu.profileSet.lvlNum"), c.level) << c.name;
        EXPECT_FALSE(f.shown("mainmenu.titleBar.button") || f.shown("mainmenu.titleBar.signUPstip")) << c.name;
        EXPECT_FALSE(f.shown("mainmenu.spinner") || f.shown("mainmenu.dimmer") || f.shown("mainmenu.login.frame"))
            << c.name;
        EXPECT_EQ(f.store().getLocalID(), "u1") << c.name;
        // The level-up screen is checked only after the clock has run, so the rows expecting none
        // also show that it does not open later.
        f.rt.runFor(500);
        EXPECT_EQ(f.levelUp.shows, c.levelUpShown) << c.name << ": the level-up screen while points remain";
    }
}

TEST_F(MainMenu, ADisconnectionFromTheSignInPagesClearsTheMenuAndSilencesThePages) {
    open(MainMenuFixture::details(5000));
    rt.runFor(100);
    ASSERT_TRUE(tap("mainmenu.titleBar.button"));
    // Fetched beforehand because the view is about to be cleared and a search by name would no
    // longer find the button. The later taps go to this object directly.
    auto social = find("mainmenu.login.social");
    connected = false;
    login.connected = false;
    ASSERT_TRUE(touch.tap(social));
    EXPECT_EQ(scene()->mainMenuUI(), nullptr) << "the view went before the notice";
    EXPECT_EQ(login.disconnections, 1);
    // The pages outlive the view without acting.
    connected = login.connected = true;
    touch.tap(social);
    EXPECT_TRUE(login.attempts.empty());
    // Twenty seconds give any timer left by the pages time to fire; a second disconnection notice
    // would show that one was still alive.
    rt.runFor(20000);
    EXPECT_EQ(login.disconnections, 1);
}

// ---- invite and sound -----------------------------------------------------------------------

TEST_F(MainMenu, InviteOpensOneDialogPerTwoSecondsAndHoldsReloadOffForTen) {
    open();
    ASSERT_TRUE(tap("mainmenu.inviteBtn"));
    rt.runFor(1000);
    tap("mainmenu.inviteBtn");
    ASSERT_EQ(dialogs.size(), 1u) << "two invites within 2000 ms open one dialog";
    EXPECT_EQ(invitesLogged, 1);
    EXPECT_EQ(dialogs[0], (json{{"action", "requests"}, {"options", {{"message", "https://store.example/android"}}}}));
    EXPECT_EQ(liveHolds(), 1);
    // The clock now stands at 2100 ms, just past the two-second lock of the first invite, so this
    // tap opens a second dialog with its own hold.
    rt.runFor(1100);
    tap("mainmenu.inviteBtn");
    EXPECT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(liveHolds(), 2);
    // At 10100 ms the first hold, due at 10000, has ended, while the second, taken at 2100, lasts
    // until 12100.
    rt.runFor(8000);
    EXPECT_EQ(liveHolds(), 1) << "the first hold ends 10 s after its invite";
    // The second one ends on time even when the menu has gone.
    scenes.removeScene(frame::keys::MAINMENU_SCENE);
    // This moves the clock to 12200 ms. The scene was removed before the second hold was due, so
    // its release cannot depend on the menu still existing.
    rt.runFor(2100);
    EXPECT_EQ(liveHolds(), 0);

    MainMenuFixture ios;
    ios.ios = true;
    ios.open();
    ios.tap("mainmenu.inviteBtn");
    ASSERT_EQ(ios.dialogs.size(), 1u);
    EXPECT_EQ(ios.dialogs[0]["options"]["message"], "https://store.example/ios");
}

TEST_F(MainMenu, SoundPreferenceMutesAtCreationAndATouchSwitchesIt) {
    struct Case {
        std::optional<json> s;
        bool muted;
    };
    // Only a saved 0 mutes. An unset key, 1 and an unexpected 7 all leave the sound on.
    for (const Case& c : {Case{std::nullopt, false}, Case{json(1), false}, Case{json(0), true}, Case{json(7), false}}) {
        MainMenuFixture f;
        if (c.s) f.prefs->save({{"s", *c.s}});
        f.open();
        const std::string what = c.s ? c.s->dump() : "unset";
        EXPECT_EQ(f.audio->isMuted(), c.muted) << what;
        EXPECT_EQ(f.shown("mainmenu.soundBtn.soundOFF"), c.muted) << what;
        EXPECT_EQ(f.shown("mainmenu.soundBtn"), !c.muted) << what;
    }
    prefs->save({{"s", 0}});
    open();
    rt.runFor(100);
    EXPECT_FALSE(audio->currentMusic()) << "muted: no music";
    ASSERT_TRUE(tap("mainmenu.soundBtn")) << "the hidden on-image takes the touch";
    EXPECT_FALSE(audio->isMuted());
    EXPECT_EQ(prefs->getValue("s"), json(1));
    // The music is checked after two frames instead of straight after the tap, which leaves the
    // menu time to start it.
    rt.runFrames(2);
    EXPECT_EQ(audio->currentMusic(), std::string(frame::AudioManager::MAIN_MENU));
    EXPECT_TRUE(shown("mainmenu.soundBtn"));
    EXPECT_FALSE(shown("mainmenu.soundBtn.soundOFF"));
    tap("mainmenu.soundBtn");
    EXPECT_TRUE(audio->isMuted());
    EXPECT_EQ(prefs->getValue("s"), json(0));
    EXPECT_TRUE(shown("mainmenu.soundBtn.soundOFF"));
}

// ---- the visit --------------------------------------------------------------------------

TEST_F(MainMenu, AVisitPlaysTheMusicAndLeavingStopsItAndRemovesTheMenu) {
    // Starts from the opposite value, so the true below shows that opening the menu allows
    // quitting again.
    values.canQuit = false;
    open(MainMenuFixture::details(10));
    EXPECT_TRUE(values.canQuit);
    EXPECT_EQ(reloadSwitches, std::vector<bool>{true}) << "reload-on-resume is switched on";
    EXPECT_EQ(store().getGamesPlayed(), std::nullopt) << "the games-played mark is cleared";
    EXPECT_EQ(audio->currentMusic(), std::string(frame::AudioManager::MAIN_MENU));
    EXPECT_FALSE(input.multitouch());

    scenes.registerScene("other", [] { return std::make_unique<engine::scene::Scene>(); });
    // Going to another scene must remove the menu entirely, not just hide it: its scene, music and
    // cached textures are all gone before the next visit builds them again.
    scenes.gotoScene("other", {.effect = ""});
    EXPECT_FALSE(audio->currentMusic());
    EXPECT_FALSE(scenes.exists(frame::keys::MAINMENU_SCENE));
    EXPECT_FALSE(textures.isCached("mainmenu"));
    // The next visit is built anew.
    open();
    EXPECT_TRUE(scene()->mainMenuUI());
    EXPECT_TRUE(textures.isCached("mainmenu"));
    (void)textAt;
}
