// Shots, bullets on the map, hits, the health bar and its flash, deaths and respawns, on the
// manual clock with the physics world running.
#include <gtest/gtest.h>

#include <cmath>

#include "support/match_fixture.h"

using namespace matchtest;
namespace d = engine::display;
using Strings = std::vector<std::string>;

namespace {

// Three fighters with different skins and colours stand on the floor, with "me" local and the loop
// running. Tests make a bullet with fire, or store a hit record and let bulletSet apply it.
struct Shots : MatchFixture {
    std::shared_ptr<match::Fighter> me, bot, heavy;
    void SetUp() override {
        me = addPlayer("me", "r2", 300, 785, "g");
        bot = addPlayer("bot", "s1", 1000, 785, "b");
        heavy = addPlayer("hv", "h1", 600, 785, "r");
        ASSERT_TRUE(me && bot && heavy);
        store.setServerClockOffSet(0);
        players->startRuntime("me");
        // Reading the sounds also empties the list, so each test starts with none and each later
        // check sees only what was played since the previous one.
        sounds();
    }
    // A shot as the receiver applies it: its record first, then the bullet.
    void fire(const std::string& pid, const std::string& number, double a, double x, double y) {
        frame::BulletInfo rec;
        // A bullet's id is the shooter's id followed by the number, so "me" and "01" give "me01".
        // The records and the bullet table share this key.
        rec.id = pid + number;
        rec.ang = a;
        rec.pid = pid;
        rec.sound = true;
        store.setBulletInfoTable(rec, rec.id);
        players->shoot(shot(pid, number, a, x, y));
    }
    // Only stores the record; nothing happens to the bullet until bulletSet runs. A hit differs
    // from a shot by r = 1 and a victim's id. With shotSeen false the record says that the shot's
    // own sound has not been played yet.
    void hit(const std::string& bid, const std::string& pid, const std::string& vid, bool shotSeen) {
        frame::BulletInfo rec;
        rec.id = bid;
        rec.r = 1;
        rec.vid = vid;
        rec.pid = pid;
        rec.sound = shotSeen;
        rec.ts = serverNow();
        store.setBulletInfoTable(rec, bid);
    }
};

}  // namespace

TEST_F(Shots, GeometryByDirectionAndSkin) {
    // Each shot is given at (1000, 300) and the bullet starts ahead of that point. For "me" the
    // offset is 28.5, giving 1028.5 or 971.5. For "hv" it is 100 along and 50 down, giving 1100 or
    // 900 at height 350.
    const struct {
        const char* shooter;
        double a;
        double x, y, xScale;
        char face;
        bool facesRightAfter;
        const char* sound;
    } cases[] = {
        {"me", 0, 1028.5, 300, -1, 'R', false, "shoot_normal_sound@0.9"},  // a shot at 0 leaves the figure alone
        {"me", 180, 971.5, 300, 1, 'L', false, "shoot_normal_sound@0.9"},
        {"hv", 0, 1100, 350, -1, 'R', false, "shoot_heavy_sound@0.5"},
        {"hv", 180, 900, 350, 1, 'L', false, "shoot_heavy_sound@0.5"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.shooter) + " at " + std::to_string(int(c.a)));
        auto shooter = store.getPlayerTable().at(c.shooter);
        auto* f = dynamic_cast<match::Fighter*>(shooter.get());
        // The figure first faces left for a shot at 0 and right for one at 180, and must face left
        // after both. This shows that 180 turns it, while 0 leaves it even when it faces the wrong
        // way.
        f->figure.skeleton->flipX = c.a == 0 ? false : true;
        const std::string number = "0" + std::to_string(n++);
        fire(c.shooter, number, c.a, 1000, 300);
        auto b = players->bullet(c.shooter + number);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->image->parent(), layer().get());
        EXPECT_DOUBLE_EQ(b->x(), c.x);
        EXPECT_DOUBLE_EQ(b->y(), c.y);
        EXPECT_EQ(b->image->xScale(), c.xScale);
        // Either value is allowed here because the turn is left to chance. The next test counts
        // how often it occurs.
        EXPECT_TRUE(b->image->yScale() == 1 || b->image->yScale() == -1);
        EXPECT_EQ(b->shootFace, c.face);
        // The target is counted from the x given with the shot and not from the bullet's offset
        // start: 1000 + 2000 = 3000, or 1000 - 2000 = -1000. It lies level with the bullet, so the
        // flight is horizontal.
        ASSERT_TRUE(b->tPos);
        // No bullet parameters: range and speed 2000; the target is one range from the muzzle.
        EXPECT_DOUBLE_EQ(b->tPos->x, c.face == 'R' ? 3000 : -1000);
        EXPECT_DOUBLE_EQ(b->tPos->y, c.y);
        EXPECT_NEAR(b->body->linearVelocity().x, c.face == 'R' ? 2000 : -2000, 1e-3);
        EXPECT_EQ(b->body->linearVelocity().y, 0);
        EXPECT_TRUE(b->body->isBullet());
        EXPECT_EQ(b->body->gravityScale(), 0);
        EXPECT_EQ(f->figure.skeleton->flipX, c.facesRightAfter);
        // Shooting plays on track 1, which leaves the movement animation on track 0 alone.
        EXPECT_EQ(playing(f->figure, 1), "Shoot");
        EXPECT_EQ(sounds(), Strings{c.sound});
        EXPECT_EQ(store.getBulletInfoTable(c.shooter + number)->sound, true);
        const frame::Color colour = *store.getPlayerColor(c.shooter);
        EXPECT_EQ(b->image->fill(), (d::Color{float(colour.r), float(colour.g), float(colour.b), 1}));
        // The shooter's hit effect waits in its setup pose, in its colour.
        ASSERT_TRUE(f->getHit);
        EXPECT_EQ(f->getHit.skeleton->group()->parent(), layer().get());
        // An empty name means that the track plays nothing. The effect exists from the first shot
        // on but starts only with a hit.
        EXPECT_EQ(playing(f->getHit, 0), "");
        EXPECT_FLOAT_EQ(f->getHit.skeleton->color.r, float(colour.r));
    }
    // The first value is the range and the second the speed, kept per shooter. A shot to the left
    // from 1000 now aims at 1000 - 800 = 200 and flies at -3000.
    store.setBulletList(frame::BulletParams{800, 3000}, "me");
    fire("me", "50", 180, 1000, 300);
    auto b = players->bullet("me50");
    EXPECT_DOUBLE_EQ(b->tPos->x, 200);
    EXPECT_NEAR(b->body->linearVelocity().x, -3000, 1e-3);
}

TEST_F(Shots, HeavyGunnerBulletsAreTurnedOverTwiceInThree) {
    int upright = 0;
    const int shots = 300;
    for (int i = 0; i < shots; ++i) {
        // The numbers run from 10 to 99 and then start over, so the 91st shot reuses the first
        // one's id. Each shot must still give a bullet to look at.
        fire("hv", std::to_string(10 + i % 90), 0, 1000, 300);
        auto b = players->bullet("hv" + std::to_string(10 + i % 90));
        ASSERT_TRUE(b);
        upright += b->image->yScale() == 1 ? 1 : 0;
    }
    // One in three of 300 shots makes 100 upright ones expected. The standard deviation is about
    // 8, so a margin of 35 is more than four of them and a fair draw hardly ever fails.
    EXPECT_GT(upright, shots / 3 - 35);
    EXPECT_LT(upright, shots / 3 + 35);
}

TEST_F(Shots, ABadShotOrOneOfAPlayerNotInTheMatchMakesNoBullet) {
    // Three different refusals: a shooter who is not in the table, a direction of "090", and an x
    // that is not a number. Each must leave neither a bullet nor a sound.
    players->shoot(shot("ghost", "01", 0, 100, 100));
    players->shoot(match::ShotData{"me02", "me", "090", "0", "100", "100"});
    players->shoot(match::ShotData{"me03", "me", "0", "0", "1x0", "100"});
    EXPECT_TRUE(store.getBulletTable().empty());
    EXPECT_TRUE(sounds().empty());
}

TEST_F(Shots, AMapPieceOfEveryKindStopsABulletAndShowsTheHitEffectThere) {
    // From where each bullet flies, right, into one piece; the "side" shot passes the feet sensor
    // of a fighter first, which does nothing.
    const struct {
        const char* type;
        double x, y;
        double hitMinX, hitMaxX;
    } cases[] = {
        {"side", 1700, 416, 1930, 1965},
        {"platform", 650, 610, 770, 805},
        {"ground", 300, 895, 300, 340},
        {"slope", 1300, 850, 1545, 1590},
    };
    // At 300 the bot's feet come to 415, so the "side" shot at 416 passes just under its body,
    // where the feet sensor is. Gravity is switched off for it because it would otherwise fall out
    // of the bullet's path.
    bot->placeProxy(1850, 300);
    bot->body->setGravityScale(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Taking off the 28.5 cancels the muzzle offset, so the bullet starts exactly at the row's
        // x. The id is the same in every row, which works because each bullet is gone before the
        // next is fired.
        fire("me", "77", 0, c.x - 28.5, c.y);
        auto b = players->bullet("me77");
        ASSERT_TRUE(b);
        // At 2000 units a second 600 ms allows 1200 units of flight, while the longest way in the
        // table is about 260.
        rt.runFor(600);
        EXPECT_FALSE(players->bullet("me77"));
        EXPECT_FALSE(store.getBulletInfoTable("me77")) << "its record goes with it";
        EXPECT_TRUE(b->image->isRemoved());
        EXPECT_FALSE(b->body->alive());
        // The shooter has one hit effect, moved to wherever its latest bullet touched. It is read
        // from "me" in each row for that reason.
        const double fx = me->getHit.skeleton->group()->x();
        EXPECT_GE(fx, c.hitMinX);
        EXPECT_LE(fx, c.hitMaxX);
        EXPECT_NEAR(me->getHit.skeleton->group()->y(), c.y, 10) << "where the bullet touched";
        EXPECT_TRUE(me->getHit.skeleton->group()->isVisible());
    }
    // An exact count shows that no bullet has left its body behind in the world.
    EXPECT_EQ(world->bodyCount(), map->objects().size() + 3) << "the map's pieces and three fighters";
}

TEST_F(Shots, ABulletPastItsRangeIsRemovedAndItsShotRecordStays) {
    // With a range of 300 the target lies at 500 and the bullet starts at 228.5. It needs about
    // 136 ms at 2000 units a second, which falls between the checks at 100 and 200 ms.
    store.setBulletList(frame::BulletParams{300, 2000}, "me");
    fire("me", "05", 0, 200, 300);
    auto b = players->bullet("me05");
    rt.runFor(100);
    EXPECT_TRUE(players->bullet("me05")) << "200 units short of its target";
    rt.runFor(100);
    EXPECT_FALSE(players->bullet("me05"));
    EXPECT_TRUE(b->image->isRemoved());
    // Running out of range removes only the bullet. After touching a map piece the record goes
    // too, as the previous test shows.
    EXPECT_TRUE(store.getBulletInfoTable("me05"));
}

TEST_F(Shots, ABulletUnderAReusedIdGoesFirstAndNeverRemovesItsSuccessor) {
    fire("me", "00", 0, 200, 300);
    auto first = players->bullet("me00");
    // Sent into a victim, then the id comes round again before it arrives.
    hit("me00", "me", "bot", true);
    players->bulletSet("me");
    // The flight from (228.5, 300) to the bot at (1000, 785) is about 911 units, or 456 ms at 2000
    // a second. After 50 ms it is well under way, so the id is reused in mid-flight.
    rt.runFor(50);
    fire("me", "00", 0, 200, 500);
    auto second = players->bullet("me00");
    ASSERT_NE(first, second);
    EXPECT_TRUE(first->image->isRemoved());
    EXPECT_FALSE(first->body->alive());
    rt.runFor(500);  // the first one's flight would have ended by now
    // If the end of the first flight removed whatever bullet holds its id, the second one would
    // vanish here together with its record.
    EXPECT_EQ(players->bullet("me00"), second);
    EXPECT_TRUE(store.getBulletInfoTable("me00"));
    rt.runFor(1000);  // into the right wall
    EXPECT_FALSE(players->bullet("me00"));
}

TEST_F(Shots, AHitSendsTheBulletIntoItsVictimAt2000UnitsASecondWhateverItsSpeed) {
    // A speed of 300 would carry the bullet only 57 units in the first 190 ms. Finding it beyond
    // 960 by then proves that the hit has replaced its own speed.
    store.setBulletList(frame::BulletParams{5000, 300}, "me");
    setInfo("bot", serverNow(), 1000, 785);
    fire("me", "01", 0, 571.5, 700);  // the bullet at 600, 400 units from its victim
    // Drops the sound of the shot, so that the check after the hit sees the hit's sound alone.
    sounds();
    hit("me01", "me", "bot", true);
    players->bulletSet("me");
    auto b = players->bullet("me01");
    ASSERT_TRUE(b);
    // The range target is cleared when the hit takes over, so the bullet now ends at its victim
    // and no longer at its range.
    EXPECT_FALSE(b->tPos);
    EXPECT_FALSE(store.getBulletInfoTable("me01")) << "the hit record is applied once";
    EXPECT_EQ(sounds(), Strings{"on_hit@0.5"});
    EXPECT_EQ(playing(me->getHit, 0), "Bullethit");
    // The effect stands at the victim as soon as the hit is applied, while the bullet is still on
    // its way there.
    EXPECT_EQ(me->getHit.skeleton->group()->x(), 1000);
    EXPECT_EQ(me->getHit.skeleton->group()->y(), 785);
    // 400 units at 2000 a second take about 200 ms. The bullet is therefore still close in front
    // of the victim at 190 ms and gone at 230.
    rt.runFor(190);
    ASSERT_EQ(players->bullet("me01"), b);
    EXPECT_GT(b->x(), 960);
    EXPECT_LT(b->x(), 1000);
    rt.runFor(40);
    EXPECT_FALSE(players->bullet("me01"));
    EXPECT_TRUE(b->image->isRemoved());
}

TEST_F(Shots, HitSoundsAndHitsOnPlayersNotInTheMatch) {
    // The local player hit by a bullet whose shot was never seen: the shot sound too, loud.
    hit("bot09", "bot", "me", false);
    // A victim who has left: dropped whole.
    hit("bot10", "bot", "ghost", true);
    players->bulletSet("me");
    // Being hit oneself plays the hit sound at 0.9, against 0.5 when the bot was the victim. The
    // hit on "ghost" adds no sound, but its record is used up all the same.
    EXPECT_EQ(sounds(), (Strings{"on_hit@0.9", "shoot_sniper_sound@0.5"}));
    EXPECT_TRUE(store.getBulletInfoTable().empty());
    // Nothing without the local fighter or a clock offset.
    hit("bot11", "bot", "me", true);
    store.getPlayerTable().erase("me");
    players->bulletSet("me");
    // Without the local fighter the pass does nothing, and the record stays in the table for a
    // later one.
    EXPECT_TRUE(store.getBulletInfoTable("bot11"));
    EXPECT_TRUE(sounds().empty());
}

TEST_F(Shots, ABulletKeepsAtMostThreeRecordsAndGoesWhenAHitIsPushedOut) {
    // A speed of 1 keeps the bullet practically at its start, so neither its range nor a map piece
    // can remove it during the passes.
    store.setBulletList(frame::BulletParams{5000, 1}, "me");
    fire("me", "02", 0, 200, 300);
    auto b = players->bullet("me02");
    // Five passes see the same shot record, and the buffer stops at three. The older entries
    // pushed out on the way are shots and not hits, so the bullet stays.
    for (int i = 0; i < 5; ++i) players->bulletSet("me");
    EXPECT_EQ(b->bullet_Buffer.size(), 3u);
    EXPECT_TRUE(players->bullet("me02")) << "shot records pushed out leave the bullet be";
}

struct Health : Shots {};

TEST_F(Health, ADropMovesTheBarAndFlashesTheFigureRedWhiteRedWhite) {
    setInfo("bot", serverNow(), 1000, 785, "-", 100);
    frames(5);
    EXPECT_EQ(rt.transitions().runningCount(), 0u) << "a full bar at full health is left alone";
    auto* full = bot->healthBar->layer(2).get();
    const double start = full->x(), width = full->width();

    std::vector<d::Color> colours;
    double lastChange = 0;
    std::vector<double> gaps;
    const engine::ListenerId watch = rt.frameEvents().add([&](const engine::FrameEvent& ev) {
        const auto& c = bot->figure.skeleton->color;
        const d::Color now{c.r, c.g, c.b, c.a};
        // Only changes are noted, so the list holds the order of the colours and not one entry a
        // frame. The first colour has no gap before it: five colours give four gaps.
        if (colours.empty() || !(colours.back() == now)) {
            if (!colours.empty()) gaps.push_back(ev.time - lastChange);
            colours.push_back(now);
            lastChange = ev.time;
        }
    });
    setInfo("bot", serverNow(), 1000, 785, "-", 60);
    rt.runFor(300);
    // The listener refers to local variables of this test and must not outlive them. The flashes
    // further down would also add to the list.
    rt.frameEvents().remove(watch);
    EXPECT_EQ(bot->healthBar->getProgress(), 60);
    // A drop from 100 to 60 shifts the full layer by the missing share of its width: 0.4 of it.
    EXPECT_NEAR(full->x(), start + 0.4 * width, 1e-6);
    const d::Color red{1, 0, 0, 1}, white{1, 1, 1, 1};
    EXPECT_EQ(colours, (std::vector<d::Color>{white, red, white, red, white}));
    // Each colour lasts 50 ms, but changes are seen only at frames, so the gap may be off by one
    // frame of about 16.7 ms.
    for (double g : gaps) EXPECT_NEAR(g, 50, 17);
    EXPECT_EQ(rt.transitions().runningCount(), 0u);

    // A second hit during the flash starts it again from white.
    setInfo("bot", serverNow(), 1000, 785, "-", 30);
    // One frame lets the loop notice the lower health and start the flash. After 60 ms more it is
    // in its first red stretch.
    frames(1);
    rt.runFor(60);
    EXPECT_EQ(bot->figure.skeleton->color.g, 0) << "red";
    setInfo("bot", serverNow(), 1000, 785, "-", 10);
    frames(1);
    // About 77 ms into the first flash the figure would still be red, so white at this point can
    // only come from a new start.
    EXPECT_EQ(bot->figure.skeleton->color.g, 1) << "white again";
    rt.runFor(60);
    EXPECT_EQ(bot->figure.skeleton->color.g, 0);
    rt.runFor(300);
    EXPECT_EQ(bot->figure.skeleton->color.g, 1);
    // Back to 100 (a respawn): the bar fills and stays.
    setInfo("bot", serverNow(), 1000, 785, "-", 100);
    rt.runFor(200);
    EXPECT_EQ(bot->healthBar->getProgress(), 100);
    EXPECT_NEAR(full->x(), start, 1e-6);
    EXPECT_EQ(rt.transitions().runningCount(), 0u);
}

struct Deaths : Shots {
    std::shared_ptr<d::Rect> overlay = d::Rect::create(nullptr, 0, 0, 10, 10);
    std::shared_ptr<d::Group> controls = d::Group::create();
    std::shared_ptr<d::Rect> shootButton = d::Rect::create(nullptr, 0, 0, 10, 10);
    void SetUp() override {
        // The base set-up has to run as well, for it builds the fighters and starts the loop that
        // these tests need.
        Shots::SetUp();
        match::ReconnectElements e;
        e.overlay = overlay;
        e.controls = controls;
        e.shootButton = shootButton;
        players->setReconnectElements(e);
    }
    // Runs in steps of 50 ms until track 0 plays nothing. The limit ends the wait for an animation
    // that never finishes, so the next check fails and the test does not hang.
    void runUntilIdle(const match::Fighter& f, double maxMs = 5000) {
        for (double t = 0; t < maxMs && !playing(f.figure, 0).empty(); t += 50) rt.runFor(50);
    }
};

TEST_F(Deaths, DeathOfTheLocalPlayerHidesTheControlsAndThenTheFigure) {
    // The store has to mark the player dead before the call, since dead does nothing for one who
    // still counts as alive.
    players->dead("me", "bot");
    EXPECT_EQ(playing(me->figure, 0), "") << "still marked alive: nothing";
    me->runActive = true;
    me->facing = 'R';
    store.setAlive(false, "me");
    players->dead("me", "bot");
    EXPECT_FALSE(me->runActive);
    EXPECT_EQ(me->facing, '-');
    EXPECT_EQ(playing(me->figure, 0), "Death");
    EXPECT_FALSE(controls->isVisible());
    EXPECT_FALSE(shootButton->isVisible());
    EXPECT_EQ(sounds(), Strings{"death_sound@0.8"});
    // The figure must stay in view while Death plays. Only the end of the animation allows hiding
    // and then hides the group.
    EXPECT_FALSE(me->canHide);
    runUntilIdle(*me);
    EXPECT_TRUE(me->canHide);
    EXPECT_FALSE(me->group->isVisible());
    // Set to another value first, so that the 0.1 after the respawn is known to come from respawn
    // itself.
    overlay->setAlpha(0.6);
    players->respawn("me");
    // Unlike dead, respawn changes the alive mark itself and needs no preparation by the caller.
    EXPECT_EQ(store.getAlive("me"), true);
    EXPECT_EQ(sounds(), Strings{"respawn_sound@0.1"});
    EXPECT_FLOAT_EQ(overlay->alpha(), 0.1f);
    EXPECT_EQ(playing(me->figure, 0), "Spawn");
    EXPECT_TRUE(me->group->isVisible());
    EXPECT_NE(me->blink_timer, 0u);
    // The controls come back when Spawn has finished and not when it starts.
    EXPECT_FALSE(controls->isVisible());
    runUntilIdle(*me);
    EXPECT_TRUE(controls->isVisible());
    EXPECT_TRUE(shootButton->isVisible());
}

TEST_F(Deaths, DeathSoundsBySkinAndNothingForOthersControls) {
    const struct {
        const char* id;
        const char* code;
        const char* sound;
    } cases[] = {{"robo", "r1", "death_sound@0.8"},
                 {"rey", "r3", "death_sound@0.8"},
                 {"bill", "r2", "death_sound@0.8"},
                 {"eye", "s1", "death_soundNew@0.8"},
                 {"joe", "h1", "death_soundNew@0.8"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Each victim is a new fighter other than the local one, so the controls must stay visible
        // through all five deaths.
        addPlayer(c.id, c.code, 1500, 300);
        store.setAlive(false, c.id);
        players->dead(c.id, "me");
        EXPECT_EQ(sounds(), Strings{c.sound});
        EXPECT_TRUE(controls->isVisible());
    }
    players->dead("nobody", "me");
    players->respawn("nobody");
    EXPECT_TRUE(sounds().empty());
}

TEST_F(Deaths, ABlinkFlipsTheFigureAndASecondOneCancelsTheFirst) {
    // The blink switches the skeleton's group and not the fighter's own group, so the health bar
    // and the name are not what is watched here.
    auto& figure = *bot->figure.skeleton->group();
    players->blink("bot", 26);
    rt.runFor(110);
    EXPECT_FALSE(figure.isVisible());
    rt.runFor(100);
    EXPECT_TRUE(figure.isVisible());
    // The flips come about every 100 ms, so after 310 ms the third has just hidden the figure. The
    // second blink therefore begins on a hidden figure and must still end with a visible one.
    rt.runFor(100);
    players->blink("bot", 3);
    rt.runFor(320);
    EXPECT_TRUE(figure.isVisible());
    EXPECT_EQ(bot->blink_timer, 0u);
    // The 26 flips of the first blink would last about 2.6 seconds. Looking every 100 ms for 3
    // seconds would catch it if it were still running.
    for (int i = 0; i < 30; ++i) {
        rt.runFor(100);
        EXPECT_TRUE(figure.isVisible()) << "the first blink no longer runs";
    }
    // clear cancels every fighter's timers and drops the bullet atlas.
    players->blink("bot", 26);
    // The drop to 50 starts the flash timer and the shot loads the bullet atlas, so that clear has
    // a blink, a flash and a texture to put away.
    setInfo("bot", serverNow(), 1000, 785, "-", 50);
    frames(1);
    fire("me", "03", 0, 200, 300);
    EXPECT_TRUE(textures.isCached("bullets"));
    players->clear();
    EXPECT_EQ(bot->blink_timer, 0u);
    EXPECT_EQ(bot->gotHitTimer, 0u);
    EXPECT_FALSE(textures.isCached("bullets"));
    EXPECT_FALSE(players->localId());
    // After clear the number of waiting timers may fall but not grow. A timer chain that was still
    // alive could go on adding new ones.
    const auto pending = rt.timers().pendingCount();
    rt.runFor(500);
    EXPECT_LE(rt.timers().pendingCount(), pending);
}
