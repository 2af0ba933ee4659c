// The game-over screen from a seeded store: the ranking, the rows revealed one per tick with the
// local player's highlight, the podium, the share card for a top-three place, the buttons' poll,
// Restart through the status file to the lobby port, Menu to the main menu, and the faults it must
// not have (Menu twice, a tick after the view was cleared, a highlight found by name).
#include <gtest/gtest.h>

#include "support/after_match_fixture.h"

using after_match_test::AfterMatchFixture;
using after_match_test::Seat;
using nlohmann::json;
namespace d = engine::display;

namespace {

// The interval is the scene's own, so the waits below move with it. The margins around it are
// plain milliseconds and must stay inside one tick: a check at kTick + 50 has to come before 2 *
// kTick.
constexpr double kTick = screens::GameoverScene::kRevealMs;

struct GameoverTest : ::testing::Test {
    AfterMatchFixture f;
    screens::GameoverScene& scene() { return *f.gameover(); }
    std::vector<std::string> rowNames(int n) {
        std::vector<std::string> out;
        for (int k = 1; k <= n; ++k) out.push_back(f.textOf("gameover.row" + std::to_string(k) + ".name"));
        return out;
    }
    // The row the highlight stands on (0: hidden).
    int highlightedRow(int n) {
        if (!f.shown("gameover.myplayer")) return 0;
        const double y = f.find("gameover.myplayer")->y();
        for (int k = 1; k <= n; ++k)
            if (std::abs(f.find("gameover.row" + std::to_string(k) + ".name")->y() - y) < 1e-6) return k;
        // Rows are matched by height, because two players may share a name. A highlight that is
        // shown but level with none of the n rows gives -1, so a misplaced one is not taken for a
        // hidden one.
        return -1;
    }
    // Opens the screen with the match over and its result in, past the poll's first tick.
    void openWith(const std::vector<Seat>& seats, const std::string& local, bool result = true) {
        // The match goes into the store before the screen opens, because the tests check the
        // podium, the game count and the fighter played right after opening, with no time run.
        // With result false the buttons stay hidden until a test sets the game-over flag or
        // fifteen seconds pass.
        f.seedMatch(seats, local, result);
        f.openGameover();
    }
};

// Ranked by kills and then by fewer deaths, the order is u3 (4 kills), u2 (3 kills, 1 death), u1
// (3 kills, 5 deaths), u4 (0 kills). Choosing the local id therefore chooses the place: u3, u2 and
// u1 get a share card, u4 gets none.
const std::vector<Seat> kFour = {{"u1", "ana", "r1", "r", 3, 5},
                                 {"u2", "bo", "a1", "b", 3, 1},
                                 {"u3", "cy", "h1", "g", 4, 9},
                                 {"u4", "di", "r2", "y", 0, 2}};

}  // namespace

TEST_F(GameoverTest, RankingRowsHighlightShareAndPodiumByPlace) {
    struct Case {
        const char* what;
        std::vector<Seat> seats;
        std::string local;
        std::vector<std::string> names;  // rows from the top
        int sharePlace;                  // 0: no share card
        std::size_t podium;
    };
    const Case cases[] = {
        {"one player", {{"u1", "ana", "r2", "r", 2, 0}}, "u1", {"ana"}, 1, 1},
        {"second of two", {{"u1", "ana", "r2", "r", 1, 0}, {"u2", "bo", "r1", "b", 5, 3}}, "u1", {"bo", "ana"}, 2, 2},
        // Equal kills: fewer deaths first.
        {"fourth", kFour, "u4", {"cy", "bo", "ana", "di"}, 0, 3},
        {"third", kFour, "u1", {"cy", "bo", "ana", "di"}, 3, 3},
    };
    for (const auto& c : cases) {
        AfterMatchFixture fx;
        fx.seedMatch(c.seats, c.local);
        fx.openGameover();
        const int n = static_cast<int>(c.seats.size());
        auto* s = fx.gameover();
        ASSERT_TRUE(s) << c.what;
        EXPECT_EQ(s->ui()->podiumSize(), c.podium) << c.what;
        // Row k appears at tick k, so n rows need n ticks, and the extra 50 ms puts the checks
        // just behind the last one.
        fx.rt.runFor(kTick * n + 50);
        std::vector<std::string> names;
        for (int k = 1; k <= n; ++k) {
            const std::string row = "gameover.row" + std::to_string(k);
            names.push_back(fx.textOf(row + ".name"));
            EXPECT_TRUE(fx.shown(row + ".kills")) << c.what << " row " << k;
            EXPECT_EQ(fx.textOf(row + ".place"), std::to_string(k) + ".") << c.what;
        }
        EXPECT_EQ(names, c.names) << c.what;
        const auto* card = s->ui()->shareCard();
        EXPECT_EQ(card != nullptr, c.sharePlace != 0) << c.what;
        if (card) {
            static const char* badges[] = {"", "first", "second", "third"};
            auto badge = std::dynamic_pointer_cast<d::Image>(fx.find("share.badge"));
            ASSERT_TRUE(badge);
            // The badge is recognised by the piece of the atlas it draws: for place 3 its source
            // corner must be that of the frame "third".
            const auto frame = fx.textures.getTexture("share")->getFrame(badges[c.sharePlace]);
            ASSERT_TRUE(frame);
            EXPECT_EQ(badge->source().x, frame->x) << c.what;
            EXPECT_EQ(badge->source().y, frame->y) << c.what;
            EXPECT_EQ(fx.sharesLogged, 1) << c.what;
        }
    }
}

// The local player u4 ends in row 4 but has the same name as u3 in row 1. A search by name would
// light row 1 at the first tick; the right highlight stays hidden for three ticks and comes with
// the fourth row.
TEST_F(GameoverTest, TheHighlightFindsTheLocalPlayerByIdAtItsTick) {
    // Two players share a name; the local one is fourth.
    std::vector<Seat> seats = kFour;
    seats[3].name = "cy";
    openWith(seats, "u4");
    f.rt.runFor(20);  // each check a little after its tick
    for (int k = 1; k <= 3; ++k) {
        f.rt.runFor(kTick);
        EXPECT_EQ(highlightedRow(4), 0) << "after tick " << k;
    }
    f.rt.runFor(kTick);
    EXPECT_EQ(highlightedRow(4), 4);
    EXPECT_EQ(f.textOf("gameover.row1.name"), "cy");
    EXPECT_EQ(f.textOf("gameover.row4.name"), "cy");
    EXPECT_EQ(f.find("gameover.row1.name")->fill(), (d::Color{0.3f, 1, 0, 1}));  // the player's colour
}

TEST_F(GameoverTest, CountsBeyondAnyWholeNumberAreWrittenAsTheyStandOnTheBoardAndTheCard) {
    openWith({{"u1", "ana", "r2", "r", 1e19, -1e19}, {"u2", "bo", "r1", "b", 2.7, 1}}, "u1");
    f.rt.runFor(kTick * 2 + 50);
    EXPECT_EQ(f.textOf("gameover.row1.kills"), "1e+19");
    EXPECT_EQ(f.textOf("gameover.row1.deaths"), "-1e+19");
    EXPECT_EQ(f.textOf("gameover.row2.kills"), "2") << "the board counts whole kills";
    EXPECT_EQ(f.textOf("share.kills"), "1e+19");
    EXPECT_EQ(f.textOf("share.deaths"), "-1e+19");
}

TEST_F(GameoverTest, RowsAppearOnePerTickAndTheShareCardAtTheFirst) {
    openWith(kFour, "u2");
    // The two waits bracket the first tick: this one ends 50 ms before it, the next one 50 ms
    // after it. Until then find returns nothing for the card, so it must not be built early and
    // merely hidden.
    f.rt.runFor(kTick - 50);
    EXPECT_FALSE(f.shown("gameover.row1.name"));
    EXPECT_FALSE(f.find("share.card"));
    f.rt.runFor(100);
    EXPECT_TRUE(f.shown("gameover.row1.name"));
    EXPECT_FALSE(f.shown("gameover.row2.name"));
    ASSERT_TRUE(f.find("share.card"));
    EXPECT_EQ(f.textOf("share.userName"), "bo");
    EXPECT_EQ(f.textOf("share.fighterName"), "Kat");
    EXPECT_EQ(f.textOf("share.kills"), "3");
    EXPECT_EQ(f.textOf("share.deaths"), "1");
    // The card slides down from above to its place.
    auto card = f.find("share.card");
    EXPECT_LT(card->y(), 0);
    // The time is now kTick + 1150. The slide must have ended by then, and row 2 can be up only if
    // kTick is at most 1150 ms.
    f.rt.runFor(1100);
    EXPECT_NEAR(card->y(), f.stage.contentCenterY(), 1e-6);
    EXPECT_TRUE(f.shown("gameover.row2.name"));
}

TEST_F(GameoverTest, TheButtonsComeWithTheResultOrAfterFifteenSeconds) {
    struct Case {
        bool result;
        double hiddenAt, shownAt;
    };
    // Both cases look shortly before and shortly after the expected moment: 50 and 120 ms with the
    // result in, 14950 and 15020 ms without it. runFor takes a duration, so the second wait is the
    // difference, 70 ms in both.
    for (const Case c : {Case{true, 50, 120}, Case{false, 14950, 15020}}) {
        AfterMatchFixture fx;
        fx.seedMatch({{"u1", "ana", "r2", "r", 0, 0}, {"u2", "bo", "r1", "b", 1, 0}}, "u1", c.result);
        fx.openGameover();
        fx.rt.runFor(c.hiddenAt);
        EXPECT_FALSE(fx.shown("gameover.restart")) << c.result;
        EXPECT_FALSE(fx.shown("gameover.menu")) << c.result;
        fx.rt.runFor(c.shownAt - c.hiddenAt);
        EXPECT_TRUE(fx.shown("gameover.restart")) << c.result;
        EXPECT_TRUE(fx.shown("gameover.menu")) << c.result;
        EXPECT_FALSE(fx.gameover()->polling());
    }
    // A result that comes late shows them at the next poll.
    openWith({{"u1", "ana", "r2", "r", 0, 0}}, "u1", false);
    f.rt.runFor(3000);
    EXPECT_FALSE(f.shown("gameover.menu"));
    // The scene is not told about the flag; it has to find it at its next poll, which must come
    // within 120 ms.
    f.store().setGameOverDataFlag(true);
    f.rt.runFor(120);
    EXPECT_TRUE(f.shown("gameover.menu"));
}

TEST_F(GameoverTest, TheGameIsCountedAndTheFighterRemembered) {
    // Saved before opening, because the screen adds its game to this count as it opens: 6 becomes
    // 7. The store keeps a separate counter, which goes to 1.
    f.prefs->save({{"played", 6}});
    openWith(kFour, "u2");
    EXPECT_EQ(f.pref("played"), json(7));
    EXPECT_EQ(f.pref("lastPlayed"), json("a1"));
    EXPECT_EQ(f.store().getGamesPlayed(), 1);
    EXPECT_EQ(scene().fighterPlayed(), "a1");
}

TEST_F(GameoverTest, RestartOutcomesThroughTheStatusFile) {
    struct Case {
        const char* what;
        long status;
        std::string body;
        bool transportError;
        bool maintenance;
    };
    // Among these answers, the readable status with test true is the one that keeps the player out
    // of the lobby. A transport error, a 404 or a body that is not JSON lets Restart go on, so an
    // outage of the status file does not block play.
    const Case cases[] = {
        {"status file says play", 200, R"({"test":false,"build":1010})", false, false},
        {"unreachable", 0, "", true, false},
        {"not found", 404, "", false, false},
        {"not a status", 200, "<html>", false, false},
        {"maintenance", 200, R"({"test":true,"build":1010})", false, true},
    };
    for (const auto& c : cases) {
        AfterMatchFixture fx;
        fx.seedMatch(kFour, "u3");
        fx.openGameover();
        fx.rt.runFor(200);
        ASSERT_TRUE(fx.tap("gameover.restart")) << c.what;
        EXPECT_TRUE(fx.gameover()->busy());
        // The player table is emptied before the status file is answered. The lobby request below
        // still carries h1, the fighter of u3, so the scene must have kept the code itself and
        // cannot look it up in the store at that point.
        EXPECT_TRUE(fx.store().getPlayerInfoTable().empty()) << "reset at release";
        ASSERT_EQ(fx.files.size(), 1u);
        EXPECT_EQ(fx.files[0].path, "aa/first.txt");
        EXPECT_EQ(fx.sounds.front(), frame::AudioManager::SECONDARY_CLICK);
        fx.answerFile(c.status, c.body, c.transportError);
        if (c.maintenance) {
            EXPECT_EQ(fx.notices, (std::vector<std::string>{"maintenance"})) << c.what;
            EXPECT_TRUE(fx.lobby.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(fx.rids, (std::vector<std::string>{"<none>"})) << c.what;
        ASSERT_EQ(fx.lobby.size(), 1u) << c.what;
        EXPECT_EQ(fx.lobby[0].shortCode, "h1") << c.what;  // the fighter played
        EXPECT_FALSE(fx.lobby[0].reconnect);
        EXPECT_EQ(fx.lobby[0].parent, fx.gameover()->view());
        // Busy: a second Restart or a Menu is not heard until the lobby gives up.
        ASSERT_TRUE(fx.tap("gameover.restart"));
        ASSERT_TRUE(fx.tap("gameover.menu"));
        EXPECT_EQ(fx.files.size(), 1u);
        EXPECT_TRUE(fx.menu.empty());
        // Giving up the lobby has to end the busy state; otherwise the next tap would be dropped
        // like the two above. The second file request shows that Restart begins again from the
        // status file.
        fx.lobby[0].onLeave();
        EXPECT_FALSE(fx.gameover()->busy());
        EXPECT_FALSE(fx.shown("gameover.spinner"));
        ASSERT_TRUE(fx.tap("gameover.restart"));
        EXPECT_EQ(fx.files.size(), 2u) << c.what;
    }
}

TEST_F(GameoverTest, ALostLinkAfterRestartStopsThePollAndTheReveal) {
    openWith(kFour, "u4", false);
    f.rt.runFor(200);
    f.store().setGameOverDataFlag(true);
    f.rt.runFor(100);
    ASSERT_TRUE(f.tap("gameover.restart"));
    f.answerFile(200, R"({"test":false})");
    ASSERT_EQ(f.lobby.size(), 1u);
    f.lobby[0].onLobbyDisconnect();
    EXPECT_TRUE(scene().ui()->isCleared());
    EXPECT_FALSE(scene().polling());
    EXPECT_FALSE(scene().revealing());
    f.rt.runFor(kTick * 5);
    EXPECT_FALSE(f.shown("gameover.row1.name"));
    EXPECT_FALSE(f.find("share.card"));
}

TEST_F(GameoverTest, MenuIsSingleShotAndLeavesAtOnceBeforeTheRowsAreDone) {
    f.store().setPreviousExp(1234);
    openWith(kFour, "u3");  // first place: a share card at the first tick
    f.rt.runFor(200);
    ASSERT_TRUE(f.shown("gameover.menu"));
    auto menu = f.find("gameover.menu");
    // Press and release are sent apart because they do different things: the press shows the
    // spinner, the release empties the player table and starts the way out. The button is held by
    // pointer so that the later tap goes to the same object.
    ASSERT_TRUE(f.touch.press(menu));
    EXPECT_TRUE(f.shown("gameover.spinner"));
    ASSERT_TRUE(f.touch.release(menu));
    f.touch.tap(menu);  // during the fade
    EXPECT_TRUE(f.store().getPlayerInfoTable().empty());
    f.rt.runFor(1000);
    ASSERT_EQ(f.menu.size(), 1u);
    EXPECT_EQ(f.menu[0], (json{{"gameOver", true}, {"previousXP", 1234}}));
    EXPECT_FALSE(f.scenes.exists(frame::keys::GAMEOVER_SCENE));
    // u3 is first, so the first tick would build and log a share card. A reveal timer that
    // outlived the scene would show here as a logged share.
    f.rt.runFor(kTick * 5);
    EXPECT_EQ(f.menu.size(), 1u);
    EXPECT_EQ(f.sharesLogged, 0);
    EXPECT_FALSE(f.find("share.card"));
}

TEST_F(GameoverTest, MenuWithoutAConnectionShowsTheNoticeAndStaysSingleShot) {
    openWith(kFour, "u4");
    f.rt.runFor(200);
    // The link drops after the screen has opened, so the scene must ask about the connection when
    // Menu is tapped.
    f.connected = false;
    ASSERT_TRUE(f.tap("gameover.menu"));
    EXPECT_EQ(f.notices, (std::vector<std::string>{"disconnection"}));
    EXPECT_TRUE(scene().ui()->isCleared());
    EXPECT_FALSE(scene().revealing());
    ASSERT_TRUE(f.tap("gameover.menu"));
    EXPECT_EQ(f.notices.size(), 1u);
    EXPECT_TRUE(f.menu.empty());
}

TEST_F(GameoverTest, ACancelledTouchHidesTheSpinnerAndTheButtonStaysAvailable) {
    openWith(kFour, "u4");
    f.rt.runFor(200);
    auto restart = f.find("gameover.restart");
    const auto c = engine::input::TouchDriver::centreOf(*restart);
    f.touch.began(c.x, c.y);
    EXPECT_TRUE(f.shown("gameover.spinner"));
    // A cancel must undo the press without counting as a release: no status file is requested and
    // the scene does not become busy, so a full tap afterwards still starts the restart.
    f.touch.cancelled(c.x, c.y);
    EXPECT_FALSE(f.shown("gameover.spinner"));
    EXPECT_FALSE(scene().busy());
    EXPECT_TRUE(f.files.empty());
    ASSERT_TRUE(f.tap("gameover.restart"));
    EXPECT_EQ(f.files.size(), 1u);
}

TEST_F(GameoverTest, TouchesDuringTheFadeIntoTheScreenGoNowhere) {
    f.seedMatch(kFour, "u4");
    f.scenes.gotoScene(frame::keys::LOADING_SCENE, {.effect = "", .params = json::object()});
    f.scenes.gotoScene(frame::keys::GAMEOVER_SCENE, "fade", 400, json::object());
    f.rt.runFor(150);
    ASSERT_TRUE(f.scenes.isChanging());
    auto menu = f.find("gameover.menu");
    menu->setVisible(true);  // even a shown button hears nothing while the screens change
    EXPECT_FALSE(f.touch.tap(menu));
    EXPECT_TRUE(f.sounds.empty());
}

TEST_F(GameoverTest, OnePodiumFigureCelebratesEveryHundredFiftyFramesThenIdlesAgain) {
    openWith(kFour, "u4");
    auto* ui = scene().ui();
    ASSERT_EQ(ui->podiumSize(), 3u);
    auto current = [&](std::size_t i) { return ui->podiumState(i)->getCurrent(0)->animation->name(); };
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(current(i), "Idle1");
    // The celebrations are counted in frames, not milliseconds: after 149 frames all three figures
    // still idle, and the next frame starts one.
    f.rt.runFrames(149);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(current(i), "Idle1");
    f.rt.runFrames(1);
    int celebrating = -1;
    for (std::size_t i = 0; i < 3; ++i)
        if (current(i).rfind("Celebration", 0) == 0) celebrating = static_cast<int>(i);
    ASSERT_GE(celebrating, 0);
    EXPECT_FALSE(ui->podiumState(celebrating)->getCurrent(0)->loop);
    // A celebration is shorter than the next one is due: its figure is idle again before then.
    f.rt.runFrames(140);
    // This is frame 290, ten before the next celebration at 300. The entry is fetched again
    // because the track has moved on from the celebration to a looping idle.
    auto* entry = ui->podiumState(celebrating)->getCurrent(0);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->animation->name(), "Idle1");
    EXPECT_TRUE(entry->loop);
}
