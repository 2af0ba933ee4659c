// The match classes the registries hold but no match calls: the collision rules, the stick figure
// and its animations, the particle burst and the trajectory formulas.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/core/runtime.h"
#include "engine/display/image.h"
#include "frame/pex.h"
#include "match/animation_class.h"
#include "match/collision_handler_class.h"
#include "match/particle_manager.h"
#include "match/trajectory_class.h"

using namespace match;
using engine::physics::CollisionPhase;

// Exercises classes directly, without a running match, by comparing their results with tables of
// expected values. The collision table gives a fighter's state and one contact, applies one of two
// rules and compares the state afterwards. The sheet test fixes the order and the rectangles of
// the stick figure's frames, and the animation test relies on the same frame names when it plays
// them on a manual clock. The particle test checks which file values are overridden and how long a
// burst lasts. The trajectory test works out velocities and flight times where a larger y lies
// lower on the screen.
TEST(CollisionHandler, FeetHeadAndBodyRules) {
    const auto began = CollisionPhase::Began, ended = CollisionPhase::Ended;
    struct Case {
        const char* what;
        ColliderSubject before;
        ColliderContact contact;
        // Selects the rule: 1 runs playerCollider1, which also takes a stop callback, and 2 runs
        // playerCollider2.
        int rule;
        ColliderSubject after;
        // How often the stop callback must have run. In these rows it runs once when the feet
        // leave an UpGround, even during a jump, where no fall is started.
        int stops;
    };
    ColliderSubject side;
    side.sideCollisionWithUpGround = true;
    ColliderSubject airborne;
    airborne.jumpPhase = true;
    airborne.falling = "fallR";
    ColliderSubject facingLeft;
    facingLeft.facing = 'L';
    ColliderSubject jumping;
    jumping.jumpPhase = true;
    // Takes the subject by value and returns the changed copy, so shared starting states such as
    // facingLeft stay as they are for the other rows.
    auto with = [](ColliderSubject s, auto&& change) {
        change(s);
        return s;
    };
    // A contact gives the phase, the part of the fighter (1 body, 2 feet, 3 head) and two names,
    // the platform's and the ground's. For example, {ended, 2, "", "UpGround"} means the feet have
    // left an UpGround: facing right this sets falling to "fallR" and stops once.
    const Case cases[] = {
        {"feet on a plateform",
         {},
         {began, 2, "plateform", ""},
         1,
         with(ColliderSubject{}, [](auto& s) { s.canJump = 0; }),
         0},
        {"feet on a plateform1",
         with(ColliderSubject{}, [](auto& s) { s.canJump = 1; }),
         {began, 2, "plateform1", ""},
         1,
         {},
         0},
        {"feet on a platform of today's maps: nothing",
         with(ColliderSubject{}, [](auto& s) { s.canJump = 1; }),
         {began, 2, "platform", ""},
         1,
         with(ColliderSubject{}, [](auto& s) { s.canJump = 1; }),
         0},
        {"side contact pending: only cleared", side, {began, 2, "", "UpGround"}, 1, {}, 0},
        {"feet land on an UpGround", airborne, {began, 2, "", "UpGround"}, 1, {}, 0},
        {"feet leave an UpGround facing right",
         {},
         {ended, 2, "", "UpGround"},
         1,
         with(ColliderSubject{}, [](auto& s) { s.falling = "fallR"; }),
         1},
        {"feet leave an UpGround facing left",
         facingLeft,
         {ended, 2, "", "UpGround"},
         1,
         with(facingLeft, [](auto& s) { s.falling = "fallL"; }),
         1},
        {"feet leave while jumping: no fall", jumping, {ended, 2, "", "UpGround"}, 1, jumping, 1},
        {"head hits an UpGround", jumping, {began, 3, "", "UpGround"}, 1, {}, 0},
        {"body lands on Ground",
         {},
         {began, 1, "", "Ground"},
         2,
         with(ColliderSubject{}, [](auto& s) { s.canJump = 1, s.firstTime = 1; }),
         0},
        {"body leaves an UpGround",
         {},
         {ended, 1, "", "UpGround"},
         2,
         with(ColliderSubject{}, [](auto& s) { s.canJump = -1; }),
         0},
        {"feet on Ground: not the body rule", {}, {began, 2, "", "Ground"}, 2, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each row, because valueOnCollision() reports what the object remembers
        // from its contacts and must not see an earlier row's landing.
        CollisionHandlerClass rules;
        ColliderSubject f = c.before;
        int stops = 0;
        if (c.rule == 1) rules.playerCollider1(f, c.contact, [&](ColliderSubject&) { ++stops; });
        else rules.playerCollider2(f, c.contact);
        EXPECT_EQ(f.canJump, c.after.canJump);
        EXPECT_EQ(f.sideCollisionWithUpGround, c.after.sideCollisionWithUpGround);
        EXPECT_EQ(f.falling, c.after.falling);
        EXPECT_EQ(f.jumpPhase, c.after.jumpPhase);
        EXPECT_EQ(f.firstTime, c.after.firstTime);
        EXPECT_EQ(stops, c.stops);
        // The rules object's own value has to follow the fighter's firstTime; the row where the
        // body lands on Ground expects 1 for both.
        EXPECT_EQ(rules.valueOnCollision(), c.after.firstTime);
    }
}

TEST(Stickman, FiftyThreeFramesOfFourRunsPackedInsideTheImage) {
    const Stickman s;
    const auto& sheet = s.getSheet();
    // 15 slide, 15 vertical jump, 14 side jump and 9 run frames add up to 53.
    ASSERT_EQ(sheet.frames.size(), 53u);
    EXPECT_EQ(sheet.sheetContentWidth, 1074);
    EXPECT_EQ(sheet.sheetContentHeight, 910);
    const struct {
        const char* prefix;
        int count, w, h;
    } runs[] = {{"Slide/Stickman-Slide2_", 15, 132, 144},
                {"JumpVertical/Stickman-Jump_vertical2_", 15, 114, 149},
                {"JumpSide/Stickman-Jump_side2_", 14, 115, 150},
                {"Run/Stickman-Run2_", 9, 105, 154}};
    int position = 0;
    for (const auto& r : runs) {
        for (int i = 0; i < r.count; ++i) {
            const std::string name = r.prefix + std::to_string(i);
            SCOPED_TRACE(name);
            // Frame indices start at 1 while the vector starts at 0, hence the position - 1 below.
            // The increment inside the macro is sound because GoogleTest evaluates each argument
            // once. Since position runs on across the four runs, the check also fixes their order.
            ASSERT_EQ(s.getFrameIndex(name), ++position) << "the sheet's order";
            const auto& f = sheet.frames[static_cast<std::size_t>(position - 1)];
            EXPECT_EQ(f.width, r.w);
            EXPECT_EQ(f.height, r.h);
            EXPECT_GE(f.x, 0);
            EXPECT_LE(f.x + f.width, 1074);
            EXPECT_LE(f.y + f.height, 910);
        }
    }
    // The nine run frames are numbered 0 to 8, so 9 is the first name that must give no index.
    EXPECT_FALSE(s.getFrameIndex("Run/Stickman-Run2_9"));
    const auto& run0 = sheet.frames[*s.getFrameIndex("Run/Stickman-Run2_0") - 1];
    const auto& run8 = sheet.frames[*s.getFrameIndex("Run/Stickman-Run2_8") - 1];
    EXPECT_EQ(std::tie(run0.x, run0.y), std::tie(run8.x, run8.y)) << "one rectangle for both";
    // The other 52 rectangles do not overlap.
    for (std::size_t a = 0; a + 1 < 52; ++a)
        for (std::size_t b = a + 1; b < 52; ++b) {
            // The loops stop at 52 because the 53rd frame, the last of the run, shares its
            // rectangle with the run's first and would count as an overlap.
            const auto &p = sheet.frames[a], &q = sheet.frames[b];
            // Two rectangles are apart if one ends where the other begins, or earlier, along x or
            // along y. Touching edges are allowed, so the frames may be packed without gaps.
            const bool apart =
                p.x + p.width <= q.x || q.x + q.width <= p.x || p.y + p.height <= q.y || q.y + q.height <= p.y;
            EXPECT_TRUE(apart) << a << " and " << b;
        }
}

TEST(AnimationClass, FiveSequencesPlayedOnceOnTheGeneratedSheet) {
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    auto stickman = std::make_shared<Stickman>();
    AnimationClass anim(rt.timers(), stickman);
    const auto seqs = anim.sequences();
    // Walking has 8 frames, not 9, because it starts at run frame 1; frame 0 has the same picture
    // as frame 8. Idle is a single frame and therefore has no time.
    const struct {
        const char* name;
        std::size_t frames;
        std::optional<double> time;
        const char* first;
    } expected[] = {{"idle", 1, std::nullopt, "JumpVertical/Stickman-Jump_vertical2_0"},
                    {"walking", 8, 445, "Run/Stickman-Run2_1"},
                    {"jumpV", 15, 990, "JumpVertical/Stickman-Jump_vertical2_0"},
                    {"jumpS", 14, 990, "JumpSide/Stickman-Jump_side2_0"},
                    {"slide", 15, 500, "Slide/Stickman-Slide2_0"}};
    ASSERT_EQ(seqs.size(), std::size(expected));
    for (std::size_t i = 0; i < seqs.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(seqs[i].name, expected[i].name);
        EXPECT_EQ(seqs[i].frames.size(), expected[i].frames);
        EXPECT_EQ(seqs[i].time, expected[i].time);
        EXPECT_EQ(seqs[i].loopCount, 1);
        EXPECT_EQ(seqs[i].frames.front(), *stickman->getFrameIndex(expected[i].first));
    }

    auto setup = anim.spriteSheetSetup();
    ASSERT_TRUE(setup.sheet) << "the generated stick-figure sheet";
    EXPECT_EQ(setup.sheet->bitmap()->width(), 1074);
    EXPECT_EQ(setup.sheet->bitmap()->height(), 910);
    // Every frame shows something drawn.
    const auto* surface = setup.sheet->bitmap()->surface();
    for (const auto& f : stickman->getSheet().frames) {
        // Counts the pixels whose top byte, the alpha, is not zero. The pitch is in bytes and a
        // pixel takes four, so pitch / 4 is the step from one row to the next; the width could be
        // wrong if rows are padded.
        int ink = 0;
        for (int y = f.y; y < f.y + f.height; ++y)
            for (int x = f.x; x < f.x + f.width; ++x)
                ink += (static_cast<const std::uint32_t*>(surface->pixels)[y * surface->pitch / 4 + x] >> 24) != 0;
        // A low bar compared with the frame sizes, as a slide frame alone has 132 * 144 = 19008
        // pixels. It catches frames left empty, not poor drawing.
        EXPECT_GT(ink, 100);
    }

    auto sprite = anim.newSprite(nullptr);
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->sequence(), "idle");
    anim.animation(sprite.get(), "walking");
    EXPECT_EQ(sprite->frame(), *stickman->getFrameIndex("Run/Stickman-Run2_1"));
    // Half of walking's 445 ms, so the sprite must still be playing. The next step brings the
    // total to 667.5 ms, where a repeating sequence would be in its second round.
    rt.runFor(445 / 2.0);
    EXPECT_TRUE(sprite->isPlaying());
    rt.runFor(445);
    EXPECT_FALSE(sprite->isPlaying()) << "played once";
    // After the single pass the sprite rests on the last frame and does not jump back to the
    // first.
    EXPECT_EQ(sprite->frame(), *stickman->getFrameIndex("Run/Stickman-Run2_8"));
    // An unknown name must leave the current sequence alone. The call with a null sprite below has
    // no check of its own; it passes by returning.
    anim.animation(sprite.get(), "dance");
    EXPECT_EQ(sprite->sequence(), "walking");
    anim.animation(nullptr, "idle");
}

TEST(ParticleManager, PlayerDestroyBurstsForHalfASecondWithItsOwnValuesForTheFilesParameters) {
    // A tag's "value" is stored under the tag's name, while x and y are appended to it, which is
    // how gravity becomes gravityx and gravityy.
    frame::PexParams p = frame::Pex::parse(R"(<speed value="5"/><gravity x="1" y="2"/><maxParticles value="9"/>)");
    ParticleManager::tune(p);
    EXPECT_EQ(p.get("speed"), 150);
    EXPECT_EQ(p.get("gravityx"), -35.5);
    EXPECT_EQ(p.get("gravityy"), -24.4);
    // The file's own 9 survives, as tune replaces a chosen set of values: speed goes from 5 to 150
    // and gravity from 1 and 2 to -35.5 and -24.4.
    EXPECT_EQ(p.get("maxParticles"), 9);
    EXPECT_FALSE(p.has("maxRadius")) << "only those the file has";

    engine::ManualClock clock;
    engine::Runtime rt{clock};
    const frame::Pex pex{KR_ASSET_DIR};
    auto layer = engine::display::Group::create();
    ParticleManager pm({&rt, &pex, [&] { return layer.get(); }});
    auto e = pm.playerDestroy(300, 400);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->group()->parent(), layer.get());
    EXPECT_EQ(e->group()->x(), 300);
    EXPECT_EQ(e->group()->y(), 400);
    rt.runFor(250);
    EXPECT_TRUE(e->emitting());
    EXPECT_GT(e->liveParticles(), 0u);
    // 250 + 300 = 550 ms, just past the half second for which the burst emits. Only the emitting
    // is checked here, since particles already released may live longer.
    rt.runFor(300);
    EXPECT_FALSE(e->emitting());

    const frame::Pex nowhere{"/nonexistent"};
    // Neither particle files nor a layer function are available here, and playerDestroy has to
    // answer with an empty result.
    ParticleManager broken({&rt, &nowhere, nullptr});
    EXPECT_FALSE(broken.playerDestroy(0, 0));
}

TEST(Trajectory, FormulasAndTheJumpBetweenTwoPoints) {
    using T = TrajectoryClass;
    // Rising by 10 under 9.8 takes the square root of 2 * 9.8 * 10 = 196, which is 14. The next
    // line uses this 14 for a level flight: 28 / 9.8, about 2.86.
    EXPECT_DOUBLE_EQ(T::Vy_Given_h(10), std::sqrt(196.0));
    EXPECT_DOUBLE_EQ(T::t_Given_Vy_pB_pE(14, {0, 0}, {0, 0}), 28 / 9.8);
    EXPECT_DOUBLE_EQ(T::Vx_Given_t_pB_pE(2, {10, 0}, {30, 0}), 10);
    EXPECT_DOUBLE_EQ(T::x_Given_vx_t(3, 4), 12);
    // An upward speed of 10 for a time of 2 gives 20, from which gravity takes 19.6, leaving 0.4.
    EXPECT_DOUBLE_EQ(T::y_Given_vy_t(10, 2), 20 - 9.8 * 2);

    // Since y grows downwards, an end at 95 lies 5 above a start at 100. The peak then rises from
    // 10 to 15, Vy is the root of 294, about 17.15, and the time is (17.15 + 14) / 9.8, about
    // 3.18. For the end at 120 Vy stays 14, but the fall is longer: (14 + 24.25) / 9.8, about
    // 3.90.
    const struct {
        const char* what;
        TrajectoryPoint b, e;
        double height;
        double vy, time;
    } cases[] = {
        // Level: up and down again.
        {"level", {0, 100}, {50, 100}, 10, std::sqrt(196.0), 2 * std::sqrt(196.0) / 9.8},
        // The end 5 higher: the height grows by 5, the flight ends 5 above the start.
        {"end higher",
         {0, 100},
         {50, 95},
         10,
         std::sqrt(2 * 9.8 * 15),
         (std::sqrt(2 * 9.8 * 15) + std::sqrt(2 * 9.8 * 15 - 2 * 9.8 * 5)) / 9.8},
        // The end lower (larger y): the height stays.
        {"end lower",
         {0, 100},
         {50, 120},
         10,
         std::sqrt(196.0),
         (std::sqrt(196.0) + std::sqrt(196.0 + 2 * 9.8 * 20)) / 9.8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = T::calculate(c.b, c.e, c.height);
        ASSERT_TRUE(t);
        EXPECT_NEAR(t->Vy, c.vy, 1e-9);
        EXPECT_NEAR(t->time, c.time, 1e-9);
        // All three cases span 50 horizontally, so Vx follows from the time alone; the level
        // flight gives 50 / 2.857 = 17.5.
        EXPECT_NEAR(t->Vx, 50 / c.time, 1e-9);
    }
    // A negative height would need the root of a negative number. With height 0 and level ends the
    // flight time is 0, and Vx would be a division by zero. Both must come back empty.
    EXPECT_FALSE(T::calculate({0, 0}, {10, 0}, -5)) << "no such flight";
    EXPECT_FALSE(T::calculate({0, 0}, {10, 0}, 0)) << "a flight of no time";
}
