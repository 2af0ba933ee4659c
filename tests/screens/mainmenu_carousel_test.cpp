// The main menu's fighter carousel on a manual clock, driven by touches: the places and the
// focus, swipes with their latches and the arrows, the locked and priced looks, the purchase and
// its replies, and the unlock celebration that swallows every touch.
#include <gtest/gtest.h>

#include "support/mainmenu_fixture.h"

using mainmenu_test::MainMenuFixture;
using nlohmann::json;
using screens::FighterCarousel;
namespace d = engine::display;

namespace {

// Tests of one scenario use the inherited menu through openWith; tables of cases create a
// MainMenuFixture per row, so that no preference or store value carries over.
struct Carousel : ::testing::Test, MainMenuFixture {
    // A profile with these fighter entries, and the menu opened on it and settled.
    void openWith(const char* chars, double gems = 50) {
        // chars is a JSON list held in a string. A plain code such as r1 is a playable fighter, a
        // code with a P at the end such as a1P is one offered for gems, and a fighter missing from
        // the list is locked.
        store().setProfileData(json{{"chars", chars}, {"exp", 10}, {"gems", gems}});
        open();
        // The scroll and the change of the selected fighter take time, so selected() is read only
        // after this wait.
        rt.runFor(700);
    }
    // Dereferences the scene's carousel, so it is valid only while the menu view exists; clearing
    // the view on a lost connection ends that.
    FighterCarousel& carousel() { return *scene()->carousel(); }
    // The scroll position: 370 centres the first fighter, 0 the second, and each further fighter
    // is 370 lower.
    double sx() { return scene()->mainMenuUI()->sx; }
    const std::string& selected() { return scene()->mainMenuUI()->selectedPlayer; }
    d::Point areaCentre() { return engine::input::TouchDriver::centreOf(*find("mainmenu.charScrollArea")); }
};

// The image shows the menu atlas's frame of that name.
bool showsFrame(MainMenuFixture& f, const std::string& object, const std::string& frameName) {
    // Compares the image's source rectangle with the frame's x, y and width. A missing object,
    // sheet or frame name makes the result false, so a wrong name fails the expectation without a
    // crash.
    auto img = std::dynamic_pointer_cast<d::Image>(f.find(object));
    const auto& sheet = f.scene()->mainMenuUI()->sheet_MENU;
    auto index = sheet ? sheet->frameIndex(frameName) : std::nullopt;
    const d::SheetFrame* frame = index ? sheet->frame(*index) : nullptr;
    return img && frame && img->source().x == frame->x && img->source().y == frame->y &&
           img->source().width == frame->width;
}

}  // namespace

// Entries stand 370 apart from 158, and the centring position is 528 minus an entry's x. For index
// 9 that is 158 + 9 * 370 = 3488, and 528 - 3488 = -2960.
TEST(CarouselRules, PlacesAndTheStepForEachFrameRate) {
    struct Place {
        std::size_t index;
        double x, centring;
    };
    for (const Place p : {Place{0, 158, 370}, Place{1, 528, 0}, Place{9, 3488, -2960}}) {
        EXPECT_DOUBLE_EQ(FighterCarousel::entryX(p.index), p.x) << p.index;
        EXPECT_DOUBLE_EQ(FighterCarousel::centringPosition(p.index), p.centring) << p.index;
    }
    // The rows sit on both sides of the band edges: 50 still gives .025 while 49 gives .03, and 10
    // gives .06 while 9 gives .07. Zero, negative rates and 66 fall back to .025.
    struct Step {
        long long fps;
        double seconds;
    };
    for (const Step s :
         {Step{65, .025}, Step{51, .025}, Step{50, .025}, Step{49, .03}, Step{40, .03}, Step{39, .04}, Step{25, .05},
          Step{10, .06}, Step{9, .07}, Step{5, .07}, Step{1, .07}, Step{0, .025}, Step{66, .025}, Step{-3, .025}})
        EXPECT_DOUBLE_EQ(FighterCarousel::stepForFrameRate(s.fps), s.seconds) << s.fps;
}

// A saved code that matches a fighter is centred even when that fighter is locked; an unset or
// unknown one falls back to the first. The fourth stands at 158 + 3 * 370 = 1268, hence 528 - 1268
// = -740.
TEST_F(Carousel, FocusOnTheLastPlayedFighterOrTheFirst) {
    struct Case {
        const char* name;
        std::optional<std::string> lastPlayed;
        std::string centred;
        double sx;
    };
    const Case cases[] = {
        {"unset", std::nullopt, "r2", 370},
        {"second", "r1", "r1", 0},
        {"lockedFourth", "h1", "h1", -740},
        {"unknown", "zz", "r2", 370},
    };
    for (const auto& c : cases) {
        MainMenuFixture f;
        // Written before open(), since the menu picks its first focus while it is built.
        if (c.lastPlayed) f.prefs->save({{"lastPlayed", *c.lastPlayed}});
        f.store().setProfileData(json{{"chars", "[\"r2\",\"r1\"]"}, {"exp", 10}});
        f.open();
        f.rt.runFor(700);
        auto* ui = f.scene()->mainMenuUI();
        EXPECT_EQ(ui->selectedPlayer, c.centred) << c.name;
        EXPECT_DOUBLE_EQ(ui->sx, c.sx) << c.name;
        EXPECT_EQ(f.textOf("mainmenu.charName"), frame::SetGetClass::findCharacter(c.centred)->name) << c.name;
        // One fighter stands large; every other one small, black and behind.
        const std::size_t centred = f.scene()->carousel()->centredIndex();
        // The loop covers the whole carousel, so a second large fighter or one left coloured off
        // centre would be found.
        for (std::size_t i = 0; i < f.scene()->carousel()->scroll_Elements.size(); ++i) {
            const auto& e = f.scene()->carousel()->scroll_Elements[i];
            ASSERT_TRUE(e.char_) << c.name << " " << i;
            const double scale = e.char_->skeleton->group()->xScale();
            if (i == centred) EXPECT_GT(scale, 1) << c.name;
            else {
                EXPECT_DOUBLE_EQ(scale, 1) << c.name << " " << i;
                // The skeleton's tint: 0 in red stands for the black look, 1 for the normal
                // colours.
                EXPECT_FLOAT_EQ(e.char_->skeleton->color.r, 0) << c.name << " " << i;
            }
        }
    }
}

// A finger moving right raises the scroll position and so brings the previous fighter, as if the
// row were dragged along.
TEST_F(Carousel, SwipesMoveOncePerDirectionUntilTheTouchTurnsBack) {
    openWith("[\"r2\",\"r1\"]");
    tap("mainmenu.buttonR");  // the second fighter, so both directions can move
    ASSERT_DOUBLE_EQ(sx(), 0);
    const auto c = areaCentre();
    // The way back is measured from where the move fired, at 60, and not from the furthest point.
    // That is why 1, which is 199 back from 200 but 59 back from 60, does nothing, and 0 moves.
    struct Step {
        double dx;  // from the touch's start
        double sx;  // the scroll position after the move
    };
    // One touch runs through all the steps. Lifting the finger between them would clear the latch
    // under test.
    touch.began(c.x, c.y);
    // 60 right moves once; further right nothing; 60 back left from there moves back; then left
    // is latched in its turn.
    for (const Step s : {Step{59, 0}, Step{60, 370}, Step{200, 370}, Step{1, 370}, Step{0, 0}, Step{-200, 0}}) {
        touch.moved(c.x + s.dx, c.y);
        EXPECT_DOUBLE_EQ(sx(), s.sx) << "at " << s.dx;
    }
    touch.ended(c.x - 200, c.y);
    EXPECT_EQ(played("heroslide"), 3) << "one slide sound a move (and one for the arrow)";

    // A new touch starts unlatched; a move left from the second moves towards the last.
    touch.began(c.x, c.y);
    touch.moved(c.x - 60, c.y);
    // Another 240 to the left in the same touch; the latch keeps the position at -370, the third
    // fighter.
    touch.moved(c.x - 300, c.y);
    touch.ended(c.x - 300, c.y);
    EXPECT_DOUBLE_EQ(sx(), -370);
    rt.runFor(700);
    EXPECT_EQ(selected(), "r3");
}

// The arrows share the swipe's step of 370 and must not carry the position beyond the first or the
// last fighter.
TEST_F(Carousel, ArrowsStepAndStopAtTheEnds) {
    openWith("[\"r2\"]");
    const std::size_t n = carousel().scroll_Elements.size();
    ASSERT_EQ(n, 10u);
    // The arrow still takes the tap at the first fighter; only the position stays put.
    EXPECT_TRUE(tap("mainmenu.buttonL"));
    EXPECT_DOUBLE_EQ(sx(), 370) << "the first fighter has nothing before it";
    // Nine presses lead from the first fighter to the tenth, and the other three of the twelve
    // must change nothing. The position ends at -2960.
    for (std::size_t i = 0; i < n + 2; ++i) tap("mainmenu.buttonR");
    EXPECT_DOUBLE_EQ(sx(), FighterCarousel::centringPosition(n - 1)) << "the last has nothing after it";
    tap("mainmenu.buttonL");
    EXPECT_DOUBLE_EQ(sx(), FighterCarousel::centringPosition(n - 2));
    rt.runFor(700);
    // The carousel keeps the order of the store's character list, so the same index finds the
    // fighter expected in focus.
    EXPECT_EQ(selected(), frame::SetGetClass(*state).getCharactersList()[n - 2]->short_);
}

// One profile gives all three looks: r2 is listed, a1P is offered for gems and r3 is absent.
// Start, the lock tip and the purchase group exclude one another.
TEST_F(Carousel, LockedPricedAndPlayableLooks) {
    struct Case {
        const char* code;
        bool start, tip, purchase, black;
        const char* tipValue;
        const char* price;
        const char* portrait;
    };
    const Case cases[] = {
        {"r2", true, false, false, false, "", "", "r2"},
        {"r3", false, true, false, true, "10", "", "locked"},  // unlocked by speed 10
        {"a1", false, false, true, false, "", "100", "a1"},    // to be bought for 100 gems
    };
    for (const auto& c : cases) {
        MainMenuFixture f;
        // Puts the row's fighter in the centre from the start, so the looks are checked without
        // any scrolling.
        f.prefs->save({{"lastPlayed", c.code}});
        f.store().setProfileData(json{{"chars", "[\"r2\",\"a1P\"]"}, {"exp", 10}});
        f.open();
        f.rt.runFor(700);
        auto* carousel = f.scene()->carousel();
        ASSERT_EQ(f.scene()->mainMenuUI()->selectedPlayer, c.code);
        EXPECT_EQ(f.shown("mainmenu.startBtn"), c.start) << c.code;
        EXPECT_FALSE(f.shown("mainmenu.reconnectBtnGroup")) << c.code;
        EXPECT_EQ(f.shown("mainmenu.lockTip"), c.tip) << c.code;
        EXPECT_EQ(f.shown("mainmenu.charPurchaseGrp"), c.purchase) << c.code;
        const auto& e = carousel->scroll_Elements[carousel->centredIndex()];
        EXPECT_FLOAT_EQ(e.char_->skeleton->color.r, c.black ? 0 : 1) << c.code;
        // The lock goes with the black tint. A fighter that can be bought is shown in full colour
        // and without a lock, though it cannot be played yet.
        EXPECT_EQ(e.locked->isVisible(), c.black) << c.code << ": the lock stands on a locked fighter";
        if (c.tip) {
            EXPECT_EQ(f.textOf("mainmenu.lockTip.value"), c.tipValue) << c.code;
            EXPECT_TRUE(showsFrame(f, "mainmenu.lockTip.icon", "speedicon")) << c.code;
            EXPECT_FALSE(f.find("mainmenu.speedBtnSet.modifier")->isVisible()) << "a locked fighter lends no passives";
        }
        if (c.purchase) {
            EXPECT_EQ(f.textOf("mainmenu.charPurchaseGrp.price"), c.price) << c.code;
        }
        // The profile corner shows the centred fighter's portrait, but the general locked picture
        // for a locked one.
        EXPECT_TRUE(showsFrame(f, "mainmenu.profileSet.pic", c.portrait)) << c.code;
    }
}

TEST_F(Carousel, PurchaseRepliesAndWhatTheyLeave) {
    struct Case {
        const char* name;
        json reply;
        bool bought;
        const char* gems;
    };
    const Case cases[] = {
        {"success", {{"success", true}, {"gems", 40}}, true, "40"},
        {"successWithoutGems", {{"success", true}}, true, "0"},
        {"successWithAWholePartOfGems", {{"success", true}, {"gems", 40.7}}, true, "40"},
        // Amounts no purchase leaves are taken as no amount.
        {"successWithGemsOf1e19", {{"success", true}, {"gems", 1e19}}, true, "0"},
        {"successWithGemsOfMinus1e19", {{"success", true}, {"gems", -1e19}}, true, "0"},
        {"successWithGemsOf1e15", {{"success", true}, {"gems", 1e15}}, true, "0"},
        {"fail", {{"fail", true}}, false, "140"},
        {"neither", json::object(), false, "140"},
    };
    for (const auto& c : cases) {
        MainMenuFixture f;
        f.prefs->save({{"lastPlayed", "a1"}});
        f.store().setProfileData(json{{"chars", "[\"r2\",\"a1P\"]"}, {"exp", 10}, {"gems", 140}});
        f.open();
        f.rt.runFor(700);
        ASSERT_TRUE(f.tap("mainmenu.charPurchaseGrp.button")) << c.name;
        f.tap("mainmenu.charPurchaseGrp.button");
        ASSERT_EQ(f.purchases.size(), 1u) << c.name << ": one request while it runs";
        EXPECT_EQ(f.purchases[0].code, "a1") << c.name;
        EXPECT_TRUE(f.shown("mainmenu.spinner")) << c.name;
        const std::size_t place = f.scene()->carousel()->centredIndex();
        f.purchases[0].reply(c.reply);
        f.rt.runFor(700);
        EXPECT_FALSE(f.shown("mainmenu.spinner")) << c.name;
        EXPECT_EQ(f.textOf("mainmenu.gemCounter.gems"), c.gems) << c.name;
        auto store = f.store();
        const auto& purchasable = store.getPurchasableCharacters();
        EXPECT_EQ(std::count(purchasable.begin(), purchasable.end(), "a1"), c.bought ? 0 : 1) << c.name;
        EXPECT_EQ(f.shown("mainmenu.startBtn"), c.bought) << c.name;
        EXPECT_EQ(f.shown("mainmenu.charPurchaseGrp"), !c.bought) << c.name;
        EXPECT_EQ(f.scene()->carousel()->centredIndex(), place) << c.name << ": the fighter keeps its place";
        EXPECT_FLOAT_EQ(f.scene()->carousel()->scroll_Elements[place].char_->skeleton->color.r, 1) << c.name;
        // Another release sends again once the answer is in.
        if (!c.bought) {
            f.tap("mainmenu.charPurchaseGrp.button");
            EXPECT_EQ(f.purchases.size(), 2u) << c.name;
        }
    }
}

// Two separate scenarios: the inherited menu has no connection, and the menu f below has a
// purchase overlapping a match start.
TEST_F(Carousel, PurchaseWithoutAConnectionOrDuringAStart) {
    prefs->save({{"lastPlayed", "a1"}});
    connected = false;
    openWith("[\"r2\",\"a1P\"]");
    tap("mainmenu.charPurchaseGrp.button");
    EXPECT_TRUE(purchases.empty());
    EXPECT_EQ(notices, std::vector<std::string>{"disconnection"});
    // Anything that reaches the view through mainMenuUI() has to allow for null after this point.
    EXPECT_FALSE(scene()->mainMenuUI()) << "the view is cleared before the notice";

    // Start pressed on a playable fighter, then a purchase answered while the status file is read:
    // Start stays pending and does not fire twice.
    MainMenuFixture f;
    f.prefs->save({{"lastPlayed", "r2"}});
    f.store().setProfileData(json{{"chars", "[\"r2\",\"a1P\"]"}, {"exp", 10}});
    f.open();
    f.rt.runFor(700);
    // The status-file read is recorded in files and the test leaves it unanswered, which keeps the
    // start pending to the end.
    f.tap("mainmenu.startBtn");
    ASSERT_TRUE(f.scene()->matchStartPending());
    f.tap("mainmenu.buttonR");
    f.rt.runFor(700);
    ASSERT_EQ(f.scene()->mainMenuUI()->selectedPlayer, "a1");
    f.tap("mainmenu.charPurchaseGrp.button");
    ASSERT_EQ(f.purchases.size(), 1u);
    // Both actions use the same spinner, so the end of the purchase may not hide it while the
    // start still needs it.
    f.purchases[0].reply(json{{"fail", true}});
    EXPECT_TRUE(f.scene()->matchStartPending());
    EXPECT_TRUE(f.shown("mainmenu.spinner")) << "Start's spinner still turns";
    // Start is hidden on a fighter that is still to be bought. It is shown by force so that the
    // pending state, not the hidden button, has to stop the second press.
    f.scene()->mainMenuUI()->startBtn->setVisible(true);
    f.tap("mainmenu.startBtn");
    EXPECT_EQ(f.files.size(), 1u) << "one status-file read";
}

TEST_F(Carousel, APurchaseWithoutAnAnswerGivesTheButtonBackAndItsLateSuccessStillCounts) {
    prefs->save({{"lastPlayed", "a1"}});
    openWith("[\"r2\",\"a1P\"]", 140);
    ASSERT_TRUE(tap("mainmenu.charPurchaseGrp.button"));
    ASSERT_EQ(purchases.size(), 1u);
    rt.runFor(14900);
    EXPECT_TRUE(shown("mainmenu.spinner"));
    tap("mainmenu.charPurchaseGrp.button");
    EXPECT_EQ(purchases.size(), 1u) << "single-shot while it may still be answered";
    rt.runFor(200);
    EXPECT_FALSE(shown("mainmenu.spinner")) << "the time-out stops the spinner";
    EXPECT_FALSE(scene()->purchaseRunning());
    ASSERT_TRUE(tap("mainmenu.charPurchaseGrp.button"));
    ASSERT_EQ(purchases.size(), 2u) << "and gives the button back";
    EXPECT_TRUE(shown("mainmenu.spinner"));

    // The first answer comes after all: the store and the carousel follow it, while the spinner
    // and the time-out of the second request are left to that one.
    purchases[0].reply(json{{"success", true}, {"gems", 40}});
    rt.runFor(700);
    EXPECT_EQ(textOf("mainmenu.gemCounter.gems"), "40");
    const auto& purchasable = store().getPurchasableCharacters();
    EXPECT_EQ(std::count(purchasable.begin(), purchasable.end(), "a1"), 0);
    EXPECT_TRUE(shown("mainmenu.startBtn"));
    EXPECT_FALSE(shown("mainmenu.charPurchaseGrp"));
    EXPECT_TRUE(shown("mainmenu.spinner")) << "the second request's";
    EXPECT_TRUE(scene()->purchaseRunning());
    rt.runFor(14500);
    EXPECT_FALSE(shown("mainmenu.spinner"));
    EXPECT_FALSE(scene()->purchaseRunning());
    purchases[1].reply(json{{"fail", true}});
    EXPECT_EQ(textOf("mainmenu.gemCounter.gems"), "40");
}

// The celebration needs the saved unlockID and the unlock flag given to open(). At its end the
// code is cleared and one next step follows: the level-up screen when there are points, otherwise
// a notice.
TEST_F(Carousel, TheUnlockCelebrationSwallowsTouchesAndEndsOnceWithTheNextStep) {
    struct Case {
        const char* name;
        double points;
        int levelUpShows;
        std::vector<std::string> notices;
    };
    const Case cases[] = {
        {"withPoints", 2, 1, {}},
        {"withoutPoints", 0, 0, {"rateUs"}},
    };
    for (const auto& c : cases) {
        MainMenuFixture f;
        // rateUs and fLike are set to 0 so that the rating notice is still due in the row without
        // points.
        f.prefs->save({{"unlockID", "r1"}, {"rateUs", 0}, {"fLike", 0}});
        f.store().setProfileData(json{{"chars", "[\"r2\",\"r1\"]"}, {"exp", 10}});
        f.store().setStatsData(json{{"points", c.points}});
        f.open(json{{"unlock", true}});
        auto* carousel = f.scene()->carousel();
        // Checked before any time passes: the overlay has to be up from the first moment, or an
        // early touch could start a match.
        ASSERT_TRUE(carousel->celebrating()) << c.name;
        ASSERT_TRUE(carousel->unlockAnimation) << c.name;
        EXPECT_TRUE(f.shown("mainmenu.invisibleArea")) << c.name;
        EXPECT_EQ(f.scene()->mainMenuUI()->selectedPlayer, "r1") << c.name;
        // Nothing under the overlay hears a touch.
        f.rt.runFor(1200);
        // Checked by effect: neither the lobby nor a file read is triggered, and the right arrow
        // leaves r1 selected.
        f.tap("mainmenu.startBtn");
        f.tap("mainmenu.buttonR");
        EXPECT_TRUE(f.lobby.empty() && f.files.empty()) << c.name;
        EXPECT_EQ(f.scene()->mainMenuUI()->selectedPlayer, "r1") << c.name;
        EXPECT_EQ(f.played("herounlock"), 1) << c.name;
        // Index 1 is r1. Its place in the row stays empty while the celebration shows the fighter,
        // and is filled again at the end.
        EXPECT_FALSE(carousel->scroll_Elements[1].char_->skeleton->group()->isVisible()) << c.name;

        f.rt.runFor(4000);
        // Reset to 0, so the next visit to the menu does not celebrate the same fighter again.
        EXPECT_EQ(f.prefs->getValue("unlockID"), json(0)) << c.name;
        EXPECT_EQ(f.levelUp.shows, c.levelUpShows) << c.name;
        EXPECT_EQ(f.notices, c.notices) << c.name;
        // With points the level-up screen has followed, so the return to a working menu is checked
        // only without them.
        if (c.levelUpShows) continue;
        // Read again from the scene, so the checks do not rely on the pointer taken before the
        // celebration ended.
        carousel = f.scene()->carousel();
        EXPECT_FALSE(carousel->celebrating()) << c.name;
        EXPECT_FALSE(f.find("mainmenu.invisibleArea")) << c.name;
        EXPECT_TRUE(carousel->scroll_Elements[1].char_->skeleton->group()->isVisible()) << c.name;
        EXPECT_FALSE(f.shown("mainmenu.unLockchar")) << c.name;
        EXPECT_EQ(f.scene()->mainMenuUI()->selectedPlayer, "r1") << c.name;
        EXPECT_TRUE(f.tap("mainmenu.startBtn")) << c.name << ": touches reach the menu again";
    }
}

// Covers a string that names no fighter and values that are not strings at all. Each must be reset
// to 0 without stopping the menu from opening on its first fighter.
TEST_F(Carousel, AnUnlockCodeOfNoFighterIsDroppedAndTheMenuWorks) {
    for (const json& bad : {json("zz"), json(7), json::array()}) {
        MainMenuFixture f;
        f.prefs->save({{"unlockID", bad}});
        f.store().setProfileData(json{{"chars", "[\"r2\"]"}, {"exp", 10}});
        // No unlock flag is passed, so the bad code is cleared on an ordinary opening too.
        f.open();
        f.rt.runFor(700);
        ASSERT_TRUE(f.scene()->carousel()) << bad;
        EXPECT_FALSE(f.scene()->carousel()->celebrating()) << bad;
        EXPECT_EQ(f.prefs->getValue("unlockID"), json(0)) << bad;
        EXPECT_EQ(f.scene()->mainMenuUI()->selectedPlayer, "r2") << bad;
    }
}

// Works by counting frame listeners. One left behind after the view is cleared would go on
// advancing skeletons that are gone.
TEST_F(Carousel, AllSkeletonsAdvanceEveryFrameAndClearingEndsTheLoops) {
    openWith("[\"r2\"]");
    const auto before = rt.frameEvents().size();
    EXPECT_GT(before, 0u);
    // The lost lobby connection is used here as the way to clear the view.
    scene()->onLobbyDisconnect();
    EXPECT_LT(rt.frameEvents().size(), before) << "the carousel's loop is gone with the view";
    rt.runFor(100);  // nothing left to touch a removed skeleton
}

TEST_F(Carousel, ARefreshShowsTheStoresListsAsTheyAreNow) {
    // Must come before openWith, so that the locked r3 is in focus and its lock tip is on the
    // screen before the store changes.
    prefs->save({{"lastPlayed", "r3"}});
    openWith("[\"r2\"]");
    ASSERT_TRUE(shown("mainmenu.lockTip"));
    // A sign-in loaded a profile in which Rey is unlocked: the store's own list changed.
    auto s = store();
    s.updateLockedCharList("r3", false);
    // The store change alone is not relied on to redraw anything; this call reads the lists again,
    // on the open menu and with r3 kept in focus.
    scene()->refreshCarousel();
    rt.runFor(700);
    EXPECT_EQ(selected(), "r3");
    EXPECT_FALSE(shown("mainmenu.lockTip"));
    EXPECT_TRUE(shown("mainmenu.startBtn"));
    // Fetched after the refresh, since a reference to an element taken earlier might no longer be
    // valid.
    const auto& e = carousel().scroll_Elements[carousel().centredIndex()];
    EXPECT_FALSE(e.locked->isVisible());
    EXPECT_FLOAT_EQ(e.char_->skeleton->color.r, 1);
}
