// The waiting-room pop-up as the lobby connector drives it: the two layouts and the switch between
// them, players added and removed, the countdown's texts and the Leave button's lock, the start of
// the match, the Leave button, the minimum that carries over, and destroy.
#include <gtest/gtest.h>

#include <cmath>

#include "support/lobby_fixture.h"

using lobby_test::LobbyFixture;
namespace d = engine::display;

namespace {

// Adds to the shared lobby fixture one pop-up that make() has built but not yet put on the screen,
// so each test chooses when create() attaches it. Close operations handed over by Leave collect in
// leaves, where a test counts them or runs one to close the pop-up.
struct LobbyTest : ::testing::Test, LobbyFixture {
    std::unique_ptr<screens::Lobby> lobby = make();
    std::vector<net::LobbyPopupPort::Close> leaves;

    void create() {
        // The Close is stored and not run, so the pop-up stays in its leaving state until a test
        // calls the stored operation itself.
        lobby->create(screen, [this](net::LobbyPopupPort::Close close) { leaves.push_back(std::move(close)); });
    }
    void addPlayers(int n, int from = 1) {
        // A failed ASSERT_TRUE returns from this helper only, and the calling test goes on. The
        // ids start at from: addPlayers(7, 4) adds p4 to p10.
        for (int i = from; i < from + n; ++i) ASSERT_TRUE(lobby->add("p" + std::to_string(i), "r1"));
    }
    // Asks for all ten slot names whatever the layout, so the count tells five slots from ten
    // without relying on isTenSlotLayout().
    int visibleSlots() const {
        int n = 0;
        for (int i = 1; i <= 10; ++i) n += visible("lobby.slot" + std::to_string(i));
        return n;
    }
    // Counted apart from the slots because frames follow the players: six players in the ten-slot
    // layout show 10 slots but 6 slot frames.
    int visibleSlotFrames() const {
        int n = 0;
        for (int i = 1; i <= 10; ++i) n += visible("lobby.slotframe" + std::to_string(i));
        return n;
    }
    d::Point avatarAt(const std::string& id) const { return centre(find("lobby.avatar." + id)); }
    d::Point slotAt(int slot) const { return centre(find("lobby.slot" + std::to_string(slot))); }
    // Compares centres, so the avatar and the slot may differ in size.
    void expectAvatarInSlot(const std::string& id, int slot) const {
        const auto a = avatarAt(id), s = slotAt(slot);
        EXPECT_NEAR(a.x, s.x, 0.01) << id << " in slot " << slot;
        EXPECT_NEAR(a.y, s.y, 0.01) << id << " in slot " << slot;
    }
};

}  // namespace

TEST_F(LobbyTest, CreateBuildsTheCompactLayoutOverADimmedScreenThatTakesEveryTouch) {
    create();
    EXPECT_TRUE(lobby->isShowing());
    EXPECT_EQ(lobby->group()->parent(), screen.get());
    EXPECT_EQ(status(), "Waiting for more players..");
    EXPECT_EQ(countdown(), "");
    EXPECT_FALSE(lobby->isTenSlotLayout());
    EXPECT_EQ(visibleSlots(), 5);
    EXPECT_EQ(visibleSlotFrames(), 0);
    EXPECT_TRUE(visible("lobby.leave"));
    EXPECT_EQ(lobby->getPlayerCount(), 0);

    // The group is centred; the frame is half as tall as in the ten-slot layout.
    const auto c = centre(find("lobby.frame"));
    EXPECT_NEAR(c.x, stage.contentCenterX(), 0.01);
    EXPECT_NEAR(c.y, stage.contentCenterY(), 0.01);
    // Taken while the compact layout is up; the last check of the test needs it after the layout
    // has switched.
    const double compactHeight = find("lobby.frame")->height();
    // The spinner sits just left of the status text.
    const auto spinner = find("lobby.spinner")->contentBounds(), text = find("lobby.status")->contentBounds();
    EXPECT_LT(spinner.xMax, text.xMin);
    // The spinner's right edge must fall in the 40 units before the text: with the text starting
    // at 200, between 160 and 200.
    EXPECT_GT(spinner.xMax, text.xMin - 40);

    bool below = false;
    // Sits on the screen under the pop-up, so below turns true only if the tap gets past the
    // backdrop. The assignment's value, true, is also what the listener returns.
    find("screen.background")->addTouchListener([&](const d::TouchEvent&) { return below = true; });
    touch.tap(60, 60);
    EXPECT_FALSE(below) << "the backdrop takes the touch";

    // Six is the smallest number of players that opens the ten-slot layout, whose frame is twice
    // as high.
    addPlayers(6);
    EXPECT_NEAR(find("lobby.frame")->height(), compactHeight * 2, 0.01);
}

TEST_F(LobbyTest, TheSixthPlayerOpensTenSlotsAndARemovalOfOneOfSixClosesThemAgain) {
    create();
    addPlayers(5);
    EXPECT_FALSE(lobby->isTenSlotLayout());
    // Saved before the sixth player comes, because slotAt() reads where the slot is at the time of
    // the call.
    const d::Point compactSlot1 = slotAt(1);
    ASSERT_TRUE(lobby->add("p6", "h1"));
    EXPECT_TRUE(lobby->isTenSlotLayout());
    EXPECT_EQ(visibleSlots(), 10);
    EXPECT_EQ(visibleSlotFrames(), 6);
    expectAvatarInSlot("p6", 6);
    // Slot 1 itself has moved with the layout, so this shows that avatars already placed move with
    // their slots.
    expectAvatarInSlot("p1", 1);
    // The ten-slot rows sit higher than the compact row.
    EXPECT_NEAR(slotAt(1).y, compactSlot1.y - 90, 0.01);
    EXPECT_NEAR(slotAt(6).x, slotAt(1).x, 0.01) << "slot 6 starts the second row";
    EXPECT_GT(slotAt(6).y, slotAt(1).y);
    // Holds the Leave button's centre while ten slots are open. Back in the compact layout the
    // button must sit 120 units higher.
    const double tenSlotCountdownY = centre(find("lobby.leave")).y;

    // A player from the middle is taken out so that the later ones have to close the gap: p3 goes
    // from slot 3 to slot 2, p6 from slot 6 to slot 5.
    lobby->remove("p2");
    EXPECT_FALSE(lobby->isTenSlotLayout());
    EXPECT_EQ(visibleSlots(), 5);
    EXPECT_EQ(visibleSlotFrames(), 5);
    EXPECT_EQ(find("lobby.avatar.p2"), nullptr);
    const char* order[] = {"p1", "p3", "p4", "p5", "p6"};
    for (int i = 0; i < 5; ++i) expectAvatarInSlot(order[i], i + 1);
    EXPECT_NEAR(centre(find("lobby.leave")).y, tenSlotCountdownY - 120, 0.01);

    lobby->remove("p1");
    EXPECT_EQ(visibleSlotFrames(), 4) << "the frame behind the last player goes";
    // With p1 gone order[0] is skipped and order[i] belongs in slot i: p3 in slot 1, p6 in slot 4.
    for (int i = 1; i < 5; ++i) expectAvatarInSlot(order[i], i);
}

TEST_F(LobbyTest, APlayerIsShownOnceAndAtMostTenAreShown) {
    create();
    EXPECT_FALSE(lobby->add("", "r1")) << "no id";
    addPlayers(3);
    EXPECT_FALSE(lobby->add("p2", "r3")) << "already shown";
    EXPECT_EQ(lobby->getPlayerCount(), 3);
    // Counts the display objects, so a second avatar under the same name would show up even if the
    // player count stayed at 3.
    EXPECT_EQ(stage.root()->findAllByName("lobby.avatar.p2").size(), 1u);
    // Removing an unknown id must leave the count as it is.
    lobby->remove("nobody");
    EXPECT_EQ(lobby->getPlayerCount(), 3);
    addPlayers(7, 4);
    EXPECT_FALSE(lobby->add("p11", "r1")) << "the eleventh";
    EXPECT_EQ(lobby->getPlayerCount(), 10);
    EXPECT_EQ(find("lobby.avatar.p11"), nullptr);
}

// Each row gets a new pop-up, brings the players, the minimum and the Leave button to a known
// state, sends a single count and compares the texts and the button.
TEST_F(LobbyTest, CountdownTextsAndTheLeaveLock) {
    struct Case {
        const char* name;
        int players, minimum;
        // Some counts leave the button as it was, so the row with one player at five seconds comes
        // twice, once from each state.
        bool leaveShownBefore;
        double seconds;
        const char* countdown;
        const char* status;  // nullptr: unchanged
        bool leaveShownAfter;
    };
    // Above 5 seconds the button is shown and the status counts the missing players: 2 of 5 at 9.7
    // seconds gives "00:09" and 3 more. At 5 or below the status stays, and the button is locked
    // once the minimum is met, except for a lone player.
    const Case cases[] = {
        {"sixSecondsThreeOfFive", 3, 5, false, 6, "00:06", "Waiting for 2 more players..", true},
        {"sixSecondsFiveOfFive", 5, 5, false, 6, "00:06", "  Finding match..", true},
        {"fiveSecondsOnePlayerKeepsItShown", 1, 1, true, 5, "00:05", nullptr, true},
        {"fiveSecondsOnePlayerKeepsItHidden", 1, 1, false, 5, "00:05", nullptr, false},
        {"fiveSecondsTwoOfFiveKeepsIt", 2, 5, true, 5, "00:05", nullptr, true},
        {"fiveSecondsFiveOfFiveLocks", 5, 5, true, 5, "00:05", nullptr, false},
        {"zero", 3, 3, true, 0, "00:00", nullptr, false},
        {"sixtyFive", 0, 5, false, 65, "01:05", "Waiting for 5 more players..", true},
        {"tenMinutes", 7, 5, false, 600, "10:00", "  Finding match..", true},
        {"fractionsAreWholeSeconds", 2, 5, true, 9.7, "00:09", "Waiting for 3 more players..", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lobby = make();
        create();
        // The minimum outlives a pop-up, so each row sets its own and doesn't inherit the previous
        // row's.
        lobby->updateMin(c.minimum);
        addPlayers(c.players);
        if (!c.leaveShownBefore) {
            lobby->setTimeCount(std::string("Starting.."));  // hides it
            // Runs past the ready status that comes a second after the start, so nothing of the
            // start is still pending when the count is sent.
            rt.runFor(1100);
        }
        // A known text makes an unchanged status visible: rows with nullptr expect to find
        // "before" again.
        lobby->updateText(std::string("before"));
        lobby->setTimeCount(c.seconds);
        EXPECT_EQ(countdown(), c.countdown);
        EXPECT_EQ(status(), c.status ? c.status : "before");
        EXPECT_EQ(visible("lobby.leave"), c.leaveShownAfter);
        EXPECT_EQ(leave()->isEnabled(), c.leaveShownAfter);
        // Takes this row's parts off the stage before the next row looks parts up by the same
        // names.
        lobby->destroy();
    }
}

TEST_F(LobbyTest, ACountdownBeyondTwoDigitMinutesIsHeldTo9959BesideLeave) {
    create();
    lobby->updateMin(5);
    addPlayers(2);
    for (double seconds : {5999.0, 6000.0, 1e10, 1e19, 1e308}) {
        SCOPED_TRACE(seconds);
        lobby->setTimeCount(seconds);
        EXPECT_EQ(countdown(), "99:59");
        EXPECT_LT(find("lobby.countdown")->contentBounds().xMax, find("lobby.leave")->contentBounds().xMin);
        EXPECT_EQ(status(), "Waiting for 3 more players..");
        EXPECT_TRUE(visible("lobby.leave"));
    }
}

TEST_F(LobbyTest, TheStartOfTheMatchLocksLeaveAndGetsReadyASecondLater) {
    create();
    addPlayers(2);
    lobby->setTimeCount(12);
    EXPECT_EQ(countdown(), "00:12");
    // A text in place of a number marks the start: the countdown empties and Leave is locked at
    // once, while the ready status waits a second.
    lobby->setTimeCount(std::string("Starting.."));
    EXPECT_EQ(countdown(), "");
    EXPECT_EQ(status(), "  Finding match..");
    EXPECT_FALSE(visible("lobby.leave"));
    EXPECT_FALSE(leave()->isEnabled());
    // 990 ms stays just short of the second and the next 30 ms pass it, which pins the delay
    // between 990 and 1020 ms.
    rt.runFor(990);
    EXPECT_EQ(status(), "  Finding match..");
    rt.runFor(30);
    EXPECT_EQ(status(), "Getting Krandors Ready!");
    // A count of 5 or less doesn't bring back a hidden button when 2 of 5 players are in.
    lobby->setTimeCount(4);
    EXPECT_FALSE(visible("lobby.leave")) << "until a number above 5 comes";
    lobby->setTimeCount(6);
    EXPECT_TRUE(visible("lobby.leave"));
    lobby->updateText(std::string("STARTING..."));
    EXPECT_EQ(status(), "STARTING...");
    // An absent text leaves the status as it is.
    lobby->updateText(std::nullopt);
    EXPECT_EQ(status(), "STARTING...");
}

// The delayed status has to cope with two endings: a pop-up that was destroyed but still exists,
// and an instance deleted without destroy() while its delay is running.
TEST_F(LobbyTest, TheDelayedReadyStatusLeavesADestroyedPopUpAlone) {
    create();
    lobby->setTimeCount(std::string("Starting.."));
    lobby->destroy();
    rt.runFor(1500);
    lobby.reset();  // and an instance that is gone altogether
    auto other = make();
    other->create(screen, nullptr);
    other->setTimeCount(std::string("Starting.."));
    other.reset();
    rt.runFor(1500);
    // Holds for the second pop-up too, so deleting the instance takes its group off the stage.
    EXPECT_EQ(find("lobby"), nullptr);
}

TEST_F(LobbyTest, LeaveClicksOnTouchAndOnReleaseLeavesOnceWithItsCloseOperation) {
    create();
    addPlayers(2);
    // Press and release are sent apart because they do different things: the press plays the
    // click, the release leaves.
    ASSERT_TRUE(touch.press(find("lobby.leave")));
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].key, frame::AudioManager::COMMON_CLICK);
    EXPECT_EQ(sounds[0].options.volume, 0.8);
    EXPECT_EQ(sounds[0].options.loops, 0);
    EXPECT_TRUE(leaves.empty()) << "nothing until the release";
    ASSERT_TRUE(touch.release(find("lobby.leave")));
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_TRUE(lobby->isLeaving());
    EXPECT_FALSE(visible("lobby.leave"));
    EXPECT_EQ(status(), "Leaving room please wait..");

    // While leaving: no countdown, no players; the status still takes a text.
    lobby->setTimeCount(20);
    EXPECT_EQ(countdown(), "");
    EXPECT_FALSE(lobby->add("p9", "r1"));
    EXPECT_EQ(lobby->getPlayerCount(), 2);
    lobby->updateText(std::string("Connecting to the server.."));
    EXPECT_EQ(status(), "Connecting to the server..");
    touch.tap(find("lobby.leave"));
    EXPECT_EQ(leaves.size(), 1u) << "the hidden button leaves no second time";

    // Leave alone keeps the pop-up up with its leaving status; running the handed-over operation
    // is what takes it away.
    leaves[0]();
    EXPECT_FALSE(lobby->isShowing());
    EXPECT_EQ(find("lobby"), nullptr);
    leaves[0]();  // a second close does nothing
}

TEST_F(LobbyTest, TheMinimumTheServerSentCarriesOverToTheNextPopUp) {
    create();
    lobby->updateMin(3);
    // An absent minimum must not overwrite the 3 set just before.
    lobby->updateMin(std::nullopt);
    lobby->destroy();
    auto next = make();
    next->create(screen, nullptr);
    ASSERT_TRUE(next->add("p1", "r2"));
    next->setTimeCount(30);
    // One player of the carried-over 3 leaves 2 missing; with the default of 5 it would be 4.
    EXPECT_EQ(status(), "Waiting for 2 more players..");
}

TEST_F(LobbyTest, TheSpinnerTurnsUntilThePopUpIsDestroyed) {
    create();
    auto spinner = find("lobby.spinner");
    const std::size_t timersBefore = rt.timers().pendingCount();
    rt.runFor(300);
    // fmod keeps the sign, so full turns drop out and the backward rotation stays negative. The
    // tolerance of 20 allows 8 to 12 steps.
    EXPECT_NEAR(std::fmod(spinner->rotation(), 360), -100, 20) << "about ten steps of -10 degrees";
    lobby->destroy();
    EXPECT_LT(rt.timers().pendingCount(), timersBefore);
}

TEST_F(LobbyTest, AfterDestroyEveryOperationDoesNothing) {
    create();
    addPlayers(3);
    // Makes sure the atlas was loaded, or the check after destroy() would prove nothing.
    ASSERT_TRUE(textures.isCached("lobby"));
    lobby->destroy();
    EXPECT_FALSE(textures.isCached("lobby")) << "the atlas is dropped";
    EXPECT_EQ(find("lobby"), nullptr);
    EXPECT_EQ(screen->numChildren(), 1u);
    EXPECT_FALSE(lobby->isShowing());
    EXPECT_EQ(lobby->getPlayerCount(), 0);
    EXPECT_FALSE(lobby->add("p7", "r1"));
    lobby->remove("p1");
    lobby->setTimeCount(30);
    lobby->setTimeCount(std::string("Starting.."));
    lobby->updateText(std::string("x"));
    lobby->reposition();
    lobby->updateMin(9);
    // The minimum is shared through the module, so a destroyed pop-up must not change it for the
    // next one.
    EXPECT_EQ(module->minimumPlayers, 5);
    lobby->destroy();
    // Longer than the one-second delay, so a ready status started after destroy() would have had
    // its turn.
    rt.runFor(1200);
    EXPECT_EQ(find("lobby"), nullptr);
}

// The screen is removed from outside, without destroy(). The pop-up has to notice this by itself,
// refuse players and still accept a later destroy().
TEST_F(LobbyTest, APopUpWhoseScreenWentAwayStopsShowing) {
    create();
    screen->removeSelf();
    EXPECT_FALSE(lobby->isShowing());
    EXPECT_FALSE(lobby->add("p1", "r1"));
    lobby->destroy();
}

TEST_F(LobbyTest, AnotherPopUpsDestroyLeavesThisOneItsAtlas) {
    auto first = make();
    first->create(screen, nullptr);
    create();
    first->destroy();  // drops the shared atlas
    // The avatar is made after the atlas was dropped, so adding a player must not depend on the
    // atlas still being cached from create().
    ASSERT_TRUE(lobby->add("p1", "d1"));
    EXPECT_NE(find("lobby.avatar.p1"), nullptr);
}
