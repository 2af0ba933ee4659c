// The heads-up display: the ranking rows of both boards, the kill feed on the manual clock, the
// banners' frame-step table, the controls and hidden places the match scene relies on, the full
// board's movements, and that unchanged texts are left alone frame after frame.
#include <gtest/gtest.h>

#include <map>

#include "engine/input/touch_driver.h"
#include "support/hud_fixture.h"

using hudtest::HudFixture;
using match::GameEnvironmentUIClass;
namespace d = engine::display;

namespace {

// Checks the heads-up display by building it over a seeded state store, changing the store,
// calling the update methods and reading back texts, colours, places and pending timers. The
// builders run before the updates that fill their elements, while the kill feed and the banners
// need no builder and are handed the view when called. Time passes when a test moves the runtime
// or its clock, so a delay can be checked just before and just after it ends. Several tests end
// with clear, which must stop timers and movements but leave what was built in the view.
struct Score {
    const char* id;
    double kills, deaths;
};

// One ranking and the rows it must produce. players and local go to seed, where local is the
// number of the local player, so 5 means p5. scores may name fewer players than were seeded; the
// remaining rows then show placeholders.
struct RankingCase {
    const char* what;
    int players;
    int local;
    std::vector<Score> scores;
    std::vector<std::string> board;  // "rank name kills deaths", row by row
    std::vector<std::string> mini;
};

// Places go by kills, then by fewer deaths: p2 with 3 and 1 comes before p1 with 3 and 5. Players
// equal in both keep the order p1, p2 and so on in these cases. The mini ranking shows the first
// three places, but a local player placed lower takes row 3 with the true place number, as in "5
// name5 5 3". In the last case the local player is second, so row 3 stays a placeholder.
const RankingCase kRankingCases[] = {
    {"more kills first, equal kills fewer deaths first",
     3,
     2,
     {{"p1", 3, 5}, {"p2", 3, 1}, {"p3", 4, 9}},
     {"1 name3 4 9", "2 name2 3 1", "3 name1 3 5"},
     {"1 name3 4 9", "2 name2 3 1", "3 name1 3 5"}},
    {"two players: the mini ranking has two rows and no third",
     2,
     1,
     {{"p1", 0, 2}, {"p2", 1, 0}},
     {"1 name2 1 0", "2 name1 0 2"},
     {"1 name2 1 0", "2 name1 0 2"}},
    {"eight players, the local player fifth: mini row 3 shows place 5",
     8,
     5,
     {{"p1", 9, 0}, {"p2", 8, 0}, {"p3", 7, 0}, {"p4", 6, 0}, {"p5", 5, 3}, {"p6", 4, 0}, {"p7", 3, 0}, {"p8", 2, 0}},
     {"1 name1 9 0", "2 name2 8 0", "3 name3 7 0", "4 name4 6 0", "5 name5 5 3", "6 name6 4 0", "7 name7 3 0",
      "8 name8 2 0"},
     {"1 name1 9 0", "2 name2 8 0", "5 name5 5 3"}},
    {"the local player fourth takes row 3",
     6,
     4,
     {{"p1", 9, 0}, {"p2", 8, 0}, {"p3", 7, 0}, {"p4", 6, 2}, {"p5", 5, 0}, {"p6", 4, 0}},
     {"1 name1 9 0", "2 name2 8 0", "3 name3 7 0", "4 name4 6 2", "5 name5 5 0", "6 name6 4 0"},
     {"1 name1 9 0", "2 name2 8 0", "4 name4 6 2"}},
    {"the local player third keeps place 3 in row 3",
     5,
     3,
     {{"p1", 9, 0}, {"p2", 8, 0}, {"p3", 7, 0}, {"p4", 6, 0}, {"p5", 5, 0}},
     {"1 name1 9 0", "2 name2 8 0", "3 name3 7 0", "4 name4 6 0", "5 name5 5 0"},
     {"1 name1 9 0", "2 name2 8 0", "3 name3 7 0"}},
    {"the local player last of ten",
     10,
     10,
     {{"p1", 1, 0},
      {"p2", 1, 0},
      {"p3", 1, 0},
      {"p4", 1, 0},
      {"p5", 1, 0},
      {"p6", 1, 0},
      {"p7", 1, 0},
      {"p8", 1, 0},
      {"p9", 1, 0},
      {"p10", 0, 7}},
     {"1 name1 1 0", "2 name2 1 0", "3 name3 1 0", "4 name4 1 0", "5 name5 1 0", "6 name6 1 0", "7 name7 1 0",
      "8 name8 1 0", "9 name9 1 0", "10 name10 0 7"},
     {"1 name1 1 0", "2 name2 1 0", "10 name10 0 7"}},
    {"rows without a ranking entry keep their placeholders",
     4,
     4,
     {{"p2", 1, 0}, {"p4", 0, 0}},
     {"1 name2 1 0", "2 name4 0 0", "3. PLAYERNAME 0 0", "4. PLAYERNAME 0 0"},
     {"1 name2 1 0", "2 name4 0 0", "3. PLAYERNAME 0 0"}},
};

}  // namespace

TEST_F(HudFixture, RankingFillsBothBoards) {
    for (const auto& c : kRankingCases) {
        SCOPED_TRACE(c.what);
        // The store outlives the loop body, so the scores and players of the previous case have to
        // go before the next seed.
        store.reset();
        seed(c.players, c.local);
        makeHud();
        auto board = hud->createScoreBoard(*view);
        auto title = hud->createTitleArea(*view);
        for (const auto& s : c.scores) score(s.id, s.kills, s.deaths);
        // One call fills both boards, so both builders have to come before it.
        hud->showScore();
        std::vector<std::string> rows, mini;
        for (const auto& r : board.scores) rows.push_back(rowOf(r));
        for (const auto& r : title.miniPlayerInfo) mini.push_back(rowOf(r));
        // Comparing whole lists checks the number of rows too: two players must give a mini
        // ranking of two.
        EXPECT_EQ(rows, c.board);
        EXPECT_EQ(mini, c.mini);
        // The display goes first, then the view it built into. A new group under the same root
        // gives the next case an empty view.
        hud.reset();
        view->removeSelf();
        view = d::Group::create(stage.root().get());
    }
}

TEST_F(HudFixture, RowsFollowTheRankingInThePlayersColours) {
    seed(3, 1);
    makeHud();
    auto board = hud->createScoreBoard(*view);
    auto title = hud->createTitleArea(*view);
    score("p1", 0, 0);
    score("p2", 2, 0);
    score("p3", 1, 0);
    hud->showScore();
    EXPECT_EQ(rowOf(board.scores[0]), "1 name2 2 0");

    // p1 overtakes both: the rows are rewritten, each in its new player's colour.
    score("p1", 5, 1);
    hud->showScore();
    EXPECT_EQ(rowOf(board.scores[0]), "1 name1 5 1");
    EXPECT_EQ(rowOf(board.scores[1]), "2 name2 2 0");
    EXPECT_EQ(rowOf(title.miniPlayerInfo[2]), "3 name3 1 0");
    // Red is p1's colour and orange is p2's. They belong to the player and not to the row, so
    // after the overtaking red must be in row 1 and orange must have moved to row 2 with p2.
    const auto red = d::Color{1, 0, 0, 1}, orange = d::Color{1, 0.51f, 0, 1};
    for (const auto& t : {board.scores[0].rank, board.scores[0].name, board.scores[0].kills, board.scores[0].deaths})
        EXPECT_EQ(t->fill(), red);
    EXPECT_EQ(board.scores[1].name->fill(), orange);
    EXPECT_EQ(title.miniPlayerInfo[0].deaths->fill(), red);
}

TEST_F(HudFixture, UnchangedTextsAreNotRasterisedAgain) {
    seed(10, 7);
    makeHud();
    auto board = hud->createScoreBoard(*view);
    auto title = hud->createTitleArea(*view);
    auto bottom = hud->createBottomArea(*view);
    // Kills run from 19 for p1 down to 10 for p10, so the ranking has no ties and row i holds
    // player i.
    for (int i = 1; i <= 10; ++i) score("p" + std::to_string(i), 20 - i, i);
    // The order of this list fixes the indexes used below: 0 is the timer, 1 the respawn number, 2
    // to 41 the ten board rows of four texts each, and 42 to 53 the three mini rows.
    std::vector<match::TextPtr> texts{title.timer, bottom.respawnTime};
    for (const auto& rows : {board.scores, title.miniPlayerInfo})
        for (const auto& r : rows) texts.insert(texts.end(), {r.rank, r.name, r.kills, r.deaths});
    auto frame = [&] {
        hud->showScore();
        hud->updateKillFeed(*view);
        // The extra 0.4 is a change in the value but not in the text: 125.4 seconds still read
        // 02:05, so the timer must not be rasterised again.
        hud->showRoundTime(store.getRoundTime() + 0.4);
        hud->showRespawnTime(5.5);
        for (const auto& t : texts) t->raster();  // as drawing the frame does
    };
    auto counts = [&] {
        std::vector<std::uint64_t> out;
        for (const auto& t : texts) out.push_back(t->rasterCount());
        return out;
    };
    store.setRoundTime(125);
    // The first frame replaces the placeholders and does rasterise, so the counts to compare with
    // are taken after it.
    frame();
    const auto before = counts();
    for (int i = 0; i < 100; ++i) frame();
    EXPECT_EQ(counts(), before) << "a hundred frames without a change";

    // One more kill for the leader: its kills text on the full board and in mini row 1, nothing else.
    score("p1", 20, 1);
    frame();
    const auto after = counts();
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (after[i] != before[i]) changed.push_back(i);
    // Within a row the order is rank, name, kills, deaths, so kills is offset 2. The board
    // leader's kills are at 2 + 2 = 4. The mini rows start after the 40 board texts, which puts
    // the leader's kills there at 2 + 40 + 2 = 44.
    const std::size_t boardLeaderKills = 2 + 2, miniLeaderKills = 2 + 4 * 10 + 2;
    EXPECT_EQ(changed, (std::vector<std::size_t>{boardLeaderKills, miniLeaderKills}));
    EXPECT_EQ(textOf(title.timer), "02:05");
    EXPECT_EQ(textOf(bottom.respawnTime), "  05  ");
}

TEST_F(HudFixture, TimerAndRespawnNumberTexts) {
    seed(2);
    makeHud();
    auto title = hud->createTitleArea(*view);
    auto bottom = hud->createBottomArea(*view);
    // The timer's first text is padded with spaces, but showRoundTime writes it without them. The
    // respawn number keeps its padding in both.
    EXPECT_EQ(textOf(title.timer), "  05:00  ");
    EXPECT_EQ(textOf(bottom.respawnText), "  Respawn  in :  ");
    EXPECT_EQ(textOf(bottom.respawnTime), "  05  ");
    // Parts of a second are cut off, not rounded: 9.9 shows 00:09.
    const std::pair<double, const char*> rounds[] = {{300, "05:00"}, {65, "01:05"}, {9.9, "00:09"}, {0, "00:00"}};
    for (auto [seconds, shown] : rounds) {
        hud->showRoundTime(seconds);
        EXPECT_EQ(textOf(title.timer), shown) << seconds;
    }
    // Cut off in the same way, so 5.5 shows 05 and the last half second already shows 00.
    const std::pair<double, const char*> respawns[] = {{6, "  06  "}, {5.5, "  05  "}, {0.5, "  00  "}, {0, "  00  "}};
    for (auto [countdown, shown] : respawns) {
        hud->showRespawnTime(countdown);
        EXPECT_EQ(textOf(bottom.respawnTime), shown) << countdown;
    }
}

// ---- kill feed ----------------------------------------------------------------------------

struct KillFeed : HudFixture {
    void SetUp() override {
        seed(8);
        makeHud();
    }
    // The store takes the victim first and the shooter second, the reverse of this helper.
    // Updating after each kill makes the lines arrive one at a time, as they would from frame to
    // frame.
    void kill(const std::string& shooter, const std::string& victim) {
        store.setShooterVictimList(victim, shooter);
        hud->updateKillFeed(*view);
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& e : hud->killFeed()) out.push_back(textOf(e.shooterName) + ">" + textOf(e.victimName));
        return out;
    }
};

TEST_F(KillFeed, SixKillsShowTheLastFiveNewestOnTop) {
    // Weak pointers, so that the test itself does not keep a dropped line alive.
    std::vector<std::weak_ptr<d::Group>> groups;
    for (int i = 1; i <= 6; ++i) {
        kill("p" + std::to_string(i), "p" + std::to_string(i + 1));
        groups.push_back(hud->killFeed().front().group);
        // Six kills take 3 seconds in all, less than the 5 seconds a line lasts. The first line
        // can therefore have gone only because the sixth pushed it out, and the other five must
        // still be opaque.
        rt.runFor(500);
    }
    EXPECT_EQ(lines(),
              (std::vector<std::string>{"name6>name7", "name5>name6", "name4>name5", "name3>name4", "name2>name3"}));
    const auto feed = hud->killFeed();
    for (std::size_t k = 1; k < feed.size(); ++k)
        EXPECT_DOUBLE_EQ(feed[k].group->y() - feed[0].group->y(), 50.0 * k) << "row " << k + 1;
    // A dropped line may be destroyed, taken out of the view or hidden; each of these counts as
    // gone.
    auto first = groups.front().lock();
    EXPECT_TRUE(!first || first->isRemoved() || !first->isVisible()) << "the first kill is gone";
    for (const auto& e : feed) EXPECT_DOUBLE_EQ(e.group->alpha(), 1);

    // Each entry of the list was shown once and is marked so.
    for (const auto& e : *store.getShooterVictimList()) EXPECT_EQ(e, (frame::ShooterVictimEntry{"0", "0"}));
    // The entries are now all marked as shown, so another update must not add their lines again.
    hud->updateKillFeed(*view);
    EXPECT_EQ(hud->killFeed().size(), 5u);
}

TEST_F(KillFeed, ALineLooksLikeShooterIconVictimInTheirColours) {
    kill("p1", "p2");
    auto e = hud->killFeed().front();
    ASSERT_TRUE(e.gunIcon && e.shooterName && e.victimName);
    const auto icon = e.gunIcon->contentBounds(), shooter = e.shooterName->contentBounds(),
               victim = e.victimName->contentBounds();
    // The names are placed from the icon's centre: the shooter's text ends 50 units to its left
    // and the victim's begins 50 units to its right, whatever the length of the names.
    const double iconX = (icon.xMin + icon.xMax) / 2;
    EXPECT_NEAR(shooter.xMax, iconX - 50, 0.5);
    EXPECT_NEAR(victim.xMin, iconX + 50, 0.5);
    EXPECT_GT(icon.xMin, stage.contentCenterX()) << "near the top right";
    EXPECT_LT(icon.yMax, stage.contentHeight() / 4);
    EXPECT_EQ(e.shooterName->fill(), (d::Color{1, 0, 0, 1}));
    EXPECT_EQ(e.victimName->fill(), (d::Color{1, 0.51f, 0, 1}));
}

TEST_F(KillFeed, EachLineFadesFiveSecondsAfterItCame) {
    kill("p1", "p2");
    // The group is taken right away because the next kill puts another line at the front.
    auto first = hud->killFeed().front().group;
    rt.runFor(1000);
    kill("p3", "p4");
    auto second = hud->killFeed().front().group;
    rt.runFor(2000);
    kill("p5", "p6");
    rt.runFor(1980);  // 4.98 s after the first
    EXPECT_DOUBLE_EQ(first->alpha(), 1);
    // Now at 5.02 s. The first line is past its 5 seconds, while the second, which came at 1 s, is
    // 4.02 s old and must still be opaque.
    rt.runFor(40);
    EXPECT_DOUBLE_EQ(first->alpha(), 0) << "at second 5, whatever came in between";
    EXPECT_DOUBLE_EQ(second->alpha(), 1);
    // At 6.02 s the second line is 5.02 s old. The third kill at 3 s must not have delayed either
    // fade.
    rt.runFor(1000);
    EXPECT_DOUBLE_EQ(second->alpha(), 0);
}

TEST_F(KillFeed, ClearCancelsTheFades) {
    // The number pending beforehand is the baseline, so timers that have nothing to do with the
    // feed do not disturb the count.
    const auto timersBefore = rt.timers().pendingCount();
    kill("p1", "p2");
    kill("p2", "p3");
    auto line = hud->killFeed().front().group;
    // One fade timer for each line on show.
    EXPECT_EQ(rt.timers().pendingCount(), timersBefore + 2);
    hud->clear();
    EXPECT_EQ(rt.timers().pendingCount(), timersBefore);
    // Six seconds is beyond both fades, so a timer that survived clear would show up as a changed
    // alpha.
    rt.runFor(6000);
    EXPECT_DOUBLE_EQ(line->alpha(), 1);
    EXPECT_FALSE(line->isRemoved()) << "what was built stays in the view";
    // The kill still reaches the store, but no line is made. The size stays 2 because clear keeps
    // the two old lines in the list.
    kill("p3", "p4");
    EXPECT_EQ(hud->killFeed().size(), 2u) << "nothing more after clear";
}

TEST_F(KillFeed, EntriesWithAZeroSideAreLeftAlone) {
    // "0" is what a shown entry is marked with, so an entry with "0" on one side is no kill to
    // show. It must also stay as it was: the first one keeps p2 and is not overwritten with two
    // zeros.
    store.setShooterVictimList("p2", "0");
    store.setShooterVictimList("0", "p1");
    hud->updateKillFeed(*view);
    EXPECT_TRUE(hud->killFeed().empty());
    EXPECT_EQ((*store.getShooterVictimList())[0], (frame::ShooterVictimEntry{"p2", "0"}));
}

// ---- banners ------------------------------------------------------------------------------

TEST(HudFrameStep, StepTable) {
    // The step depends on the band the rate falls in, with edges at 50, 40, 30, 20 and 10. Zero
    // and negative rates get the same 0.016 as fast ones. The steps do not simply grow as the rate
    // falls: 35 fps gives 0.036 but 25 fps gives 0.032.
    const std::pair<long long, double> cases[] = {
        {65, 0.016}, {51, 0.016}, {50, 0.016}, {66, 0.016}, {1000, 0.016}, {0, 0.016},  {-3, 0.016},
        {49, 0.026}, {40, 0.026}, {39, 0.036}, {35, 0.036}, {30, 0.036},   {29, 0.032}, {25, 0.032},
        {20, 0.032}, {19, 0.046}, {10, 0.046}, {9, 0.056},  {1, 0.056},
    };
    for (auto [fps, step] : cases) EXPECT_DOUBLE_EQ(GameEnvironmentUIClass::frameStep(fps), step) << fps << " fps";
    // The rate is 1000 / ms with the fraction cut off. A gap of 1000.0 / 60 divides back to
    // slightly under 60 in floating point and so gives 59, and 1001 ms gives 0. Gaps of zero or
    // less give 0 as well.
    const std::pair<double, long long> rates[] = {{20, 50}, {1000.0 / 60, 59}, {40, 25}, {1000, 1}, {1001, 0}, {0, 0},
                                                  {-5, 0}};
    for (auto [ms, fps] : rates) EXPECT_EQ(GameEnvironmentUIClass::measuredFrameRate(ms), fps) << ms << " ms";
}

TEST_F(HudFixture, GamestartStepsByTheMeasuredRateAndStopsAtItsEnd) {
    seed(2);
    makeHud();
    // Counted before the banner starts, to show later that its frame listener has been taken off
    // again.
    const auto listeners = rt.frameEvents().size();
    hud->GamestartAnimation(*view);
    ASSERT_TRUE(hud->isFrameStepRunning());
    auto* state = hud->currentAnimationState();
    ASSERT_TRUE(state && state->getCurrent(0));
    auto* entry = state->getCurrent(0);
    EXPECT_EQ(entry->animation->name(), "Gamestart");
    auto group = hud->currentAnimation()->group();
    EXPECT_EQ(group->parent(), view.get());
    EXPECT_DOUBLE_EQ(group->x(), stage.contentCenterX());
    EXPECT_DOUBLE_EQ(group->y(), stage.contentCenterY());

    // Frame gaps of 40, 28.6 and 20 ms measure 25, 35 and 50 frames per second.
    double expected = 0;
    // The gaps select 0.032, 0.036 and 0.016, so the track time must read 0.032, 0.068 and 0.084.
    // The animation moves by the table's step and not by the real time elapsed.
    for (auto [gap, step] : {std::pair{40.0, 0.032}, {1000.0 / 35, 0.036}, {20.0, 0.016}}) {
        // The clock moves before the frame is stepped, because the gap between two frames is what
        // the rate is measured from.
        clock.advance(gap);
        rt.stepFrame();
        expected += step;
        EXPECT_NEAR(entry->time, expected, 1e-9) << gap << " ms";
    }
    rt.runFor(5000);
    EXPECT_FALSE(hud->isFrameStepRunning()) << "stopped when Gamestart ended";
    EXPECT_EQ(rt.frameEvents().size(), listeners);
    EXPECT_FALSE(state->getCurrent(0));
    EXPECT_FALSE(group->isRemoved()) << "the finished banner stays in the view";
}

TEST_F(HudFixture, TimeupPlaysTheSoundAndStepsUntilClear) {
    seed(2);
    makeHud();
    // Marks where the recorded calls stand now, so that the search below sees just those made by
    // GameEndAnimation.
    const auto calls = fake.calls().size();
    hud->GameEndAnimation(*view);
    std::vector<std::string> played(fake.calls().begin() + static_cast<std::ptrdiff_t>(calls), fake.calls().end());
    const auto& file = frame::AudioManager::SOUND_FILES.find(frame::AudioManager::GAME_OVER)->second;
    EXPECT_NE(std::find_if(
                  played.begin(), played.end(),
                  [&](const std::string& c) { return c.find("playSound") == 0 && c.find(file) != std::string::npos; }),
              played.end());
    EXPECT_NE(
        std::find_if(played.begin(), played.end(),
                     [](const std::string& c) { return c.find("volume") == 0 && c.find(" 0.5") != std::string::npos; }),
        played.end());
    EXPECT_EQ(hud->currentAnimationState()->getCurrent(0)->animation->name(), "Timeup");
    // Kept before clear, after which currentAnimation returns nothing and the group could no
    // longer be reached that way.
    auto group = hud->currentAnimation()->group();
    // Ten seconds is twice the time in which Gamestart ends by itself; Timeup must still be
    // stepping and needs clear to stop it.
    rt.runFor(10000);
    EXPECT_TRUE(hud->isFrameStepRunning()) << "Timeup keeps the step running";
    // Checked before clear as well, so that the atlas missing from the cache afterwards is clear's
    // doing.
    EXPECT_TRUE(textures.isCached("ingame"));
    hud->clear();
    EXPECT_FALSE(hud->isFrameStepRunning());
    EXPECT_FALSE(hud->currentAnimation());
    EXPECT_FALSE(textures.isCached("ingame"));
    EXPECT_TRUE(textures.isCached("gameStartEndAnimation")) << "the banner atlas stays cached";
    EXPECT_FALSE(hud->Ingame_texture || hud->sheet_INGAME);
    EXPECT_FALSE(group->isRemoved());
}

// ---- elements and movements ---------------------------------------------------------------

TEST_F(HudFixture, ControlsTakeTouchesWhereThePlayerReachesForThem) {
    seed(2);
    makeHud();
    std::vector<std::string> jumps;
    auto c = hud->createControls(
        *view, [&](const engine::widget::ButtonEvent& e) { jumps.push_back(d::touchPhaseName(e.phase)); });
    ASSERT_TRUE(c.shootbtn && c.pressed && c.jumpbtn && c.moveArea && c.dpadBase && c.dpad && c.group);
    EXPECT_FALSE(c.dpadBase->isVisible() || c.dpad->isVisible() || c.pressed->isVisible());
    // The move area is invisible from the start and still has to take touches, as the taps below
    // show.
    EXPECT_FALSE(c.moveArea->isVisible());
    // The shoot button and the move area lie directly in the view and the jump button in the
    // group. Hiding the group therefore does not hide the shoot button, which has to be hidden
    // separately.
    EXPECT_EQ(c.shootbtn->parent(), view.get());
    EXPECT_EQ(c.moveArea->parent(), view.get());
    EXPECT_EQ(c.jumpbtn->parent(), c.group.get());
    EXPECT_GT(c.jumpbtn->x(), c.shootbtn->x()) << "jump nearer the edge";

    int moves = 0, shots = 0;
    c.moveArea->addTouchListener([&](const d::TouchEvent&) { return ++moves, true; });
    c.shootbtn->addTouchListener([&](const d::TouchEvent&) { return ++shots, true; });
    engine::input::TouchDriver touch(input);
    const double w = stage.contentWidth(), h = stage.contentHeight();
    struct Tap {
        double x, y;
        int moves;
    };
    // The move area is the left half of the screen from a quarter of its height downwards. The
    // first two points lie 10 units inside its top and right edges, the other two 10 units outside
    // them.
    for (auto t :
         {Tap{10, h / 4 + 10, 1}, Tap{w / 2 - 10, h - 10, 1}, Tap{10, h / 4 - 10, 0}, Tap{w / 2 + 10, h - 10, 0}}) {
        moves = 0;
        touch.tap(t.x, t.y);
        // A tap can deliver more than one event, so the count is reduced to touched or not
        // touched.
        EXPECT_EQ(moves > 0 ? 1 : 0, t.moves) << t.x << ", " << t.y;
    }
    c.group->setVisible(false);
    c.shootbtn->setVisible(false);  // as when the local fighter dies
    touch.tap(c.shootbtn);
    EXPECT_GT(shots, 0) << "the hidden shoot button still takes touches";
    c.group->setVisible(true);
    touch.press(c.jumpbtn);
    touch.release(c.jumpbtn);
    EXPECT_EQ(jumps.front(), "began");
}

TEST_F(HudFixture, ElementsStartInTheirPlaces) {
    seed(6);
    makeHud();
    auto board = hud->createScoreBoard(*view);
    auto title = hud->createTitleArea(*view);
    auto plate = hud->createReconnectionArea(*view);
    auto bottom = hud->createBottomArea(*view);
    const double h = stage.contentHeight(), w = stage.contentWidth();

    EXPECT_EQ(board.scores.size(), 6u);
    EXPECT_EQ(title.miniPlayerInfo.size(), 3u);
    EXPECT_DOUBLE_EQ(board.group->y(), -700);
    EXPECT_LT(board.scoreBoardFrame->contentBounds().yMax, 0) << "out of sight";
    EXPECT_DOUBLE_EQ(board.scores[1].rank->y() - board.scores[0].rank->y(), 60);
    // The placeholder rank has a dot, "1.", which a filled row drops.
    EXPECT_EQ(textOf(board.scores[0].rank), "1.");

    EXPECT_DOUBLE_EQ(plate.group->y(), 100);
    // The plate is hidden by position and not by visibility: with its group at y = 100 each part
    // starts at or below the bottom edge, and y = 0 brings it into sight.
    for (const auto& o : std::initializer_list<std::shared_ptr<d::Object>>{plate.frame, plate.spinner, plate.text})
        EXPECT_GE(o->contentBounds().yMin, h) << o->name() << " below the screen";
    plate.spinner->setRotation(45);  // wherever the turning spinner stopped
    EXPECT_GE(plate.spinner->contentBounds().yMin, h);
    EXPECT_EQ(textOf(plate.text), "  Trying To Reconnect...  ");
    plate.group->setY(0);
    EXPECT_NEAR(plate.frame->contentBounds().yMax, h, 0.5) << "shown on the bottom edge";
    EXPECT_NEAR(plate.frame->x(), w / 2, 0.5);
    EXPECT_LT(plate.spinner->x(), plate.text->x()) << "the spinner on the left, the text right of it";

    EXPECT_FALSE(bottom.group->isVisible());
    // The bar is twice as wide as the content area.
    EXPECT_DOUBLE_EQ(bottom.bottomBar->width(), 2 * w);
    EXPECT_NEAR(bottom.bottomBar->contentBounds().yMax, h, 0.5);
    EXPECT_GT(bottom.respawnTime->x(), bottom.respawnText->x() - bottom.respawnText->width());

    EXPECT_NEAR(title.timerFrame->x(), w / 2, 0.5);
    EXPECT_LT(title.timerFrame->y(), h / 4);
    EXPECT_LT(title.group->x(), w / 2) << "the mini ranking at the top left";
}

TEST_F(HudFixture, TheFullBoardSlidesInAndOut) {
    seed(4);
    makeHud();
    auto board = hud->createScoreBoard(*view);
    auto title = hud->createTitleArea(*view);
    auto& button = title.showFullScoreBtn;
    // Noted before the first movement, since hiding the board has to bring the button back to
    // exactly this height.
    const double home = button->y();

    EXPECT_FALSE(hud->hideFullBoard()) << "already hidden";
    ASSERT_TRUE(hud->showFullBoard());
    // Partway through the slide, so the board must be strictly between its hidden place at -700
    // and its shown place at 0.
    rt.runFor(300);
    EXPECT_GT(board.group->y(), -700);
    EXPECT_LT(board.group->y(), 0);
    // A call during a movement is refused and returns false, so two slides never run against each
    // other here.
    EXPECT_FALSE(hud->hideFullBoard()) << "still on its way down";
    // 700 ms after the start the slide is over. The mini ranking has faded out and the button has
    // turned and moved below the board.
    rt.runFor(400);
    EXPECT_DOUBLE_EQ(board.group->y(), 0);
    EXPECT_DOUBLE_EQ(title.group->alpha(), 0);
    EXPECT_DOUBLE_EQ(button->rotation(), 90);
    EXPECT_GT(button->contentBounds().yMin, board.scoreBoardFrame->contentBounds().yMax) << "below the board";
    EXPECT_FALSE(hud->showFullBoard()) << "already shown";

    ASSERT_TRUE(hud->hideFullBoard());
    rt.runFor(1100);
    EXPECT_DOUBLE_EQ(board.group->y(), -700);
    EXPECT_DOUBLE_EQ(title.group->alpha(), 1);
    EXPECT_DOUBLE_EQ(button->y(), home);
    EXPECT_DOUBLE_EQ(button->rotation(), 0);

    // clear stops a movement where it is.
    ASSERT_TRUE(hud->showFullBoard());
    rt.runFor(300);
    hud->clear();
    // The position at the moment of clear; a second later it must be the same.
    const double stopped = board.group->y();
    rt.runFor(1000);
    EXPECT_DOUBLE_EQ(board.group->y(), stopped);
    // After clear the board can no longer be shown, even though it stopped short of its place.
    EXPECT_FALSE(hud->showFullBoard());
}

TEST_F(HudFixture, BoardsSizeThemselvesFromThePlayerCount) {
    // The board has as many rows as the count, kept between 0 and 10, and the mini ranking at most
    // three of them. 500 gives 10 and 3, and -2 gives none. A given count wins over the players
    // actually seeded, so 500 with two players still makes ten rows. Without a count the five skin
    // entries decide.
    struct Case {
        std::optional<int> count;  // nothing: the start data gave none
        int players;
        std::size_t rows, mini;
    };
    for (auto c :
         {Case{1, 1, 1, 1}, Case{10, 10, 10, 3}, Case{std::nullopt, 5, 5, 3}, Case{500, 2, 10, 3}, Case{-2, 2, 0, 0}}) {
        SCOPED_TRACE(c.count ? std::to_string(*c.count) : "no count");
        store.reset();
        if (c.count) seed(c.players, 1, *c.count);
        else {
            seed(c.players);
            store.reset();  // unsets the count, and empties the skin list: seed it again without one
            for (int i = 1; i <= c.players; ++i)
                store.setSkinList(false, frame::SkinRecord{"r2", "r", 0.0, 0.0}, "p" + std::to_string(i));
        }
        // Each case gets a new display, which reads the count just seeded. The view is not
        // replaced, since just the numbers of returned rows matter here.
        makeHud();
        EXPECT_EQ(hud->createScoreBoard(*view).scores.size(), c.rows);
        EXPECT_EQ(hud->createTitleArea(*view).miniPlayerInfo.size(), c.mini);
    }
}
