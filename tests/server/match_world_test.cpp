#include <gtest/gtest.h>

#include "server/match_world.h"
#include "support/match_fixture.h"

namespace {

using server::Body;

class MatchWorld : public ::testing::Test {
protected:
    // Runs the body at vx for that long; true when a wall stopped it at any step.
    bool run(Body& b, double vx, double seconds, bool jump = false) {
        b.vx = vx;
        if (jump && b.onGround) {
            b.vy = -ph.jumpSpeed;
            b.onGround = false;
        }
        bool blocked = false;
        for (int i = 0; i < static_cast<int>(seconds * 100 + 0.5); ++i)
            blocked = server::moveBody(arena, ph, b, 0.01).blocked || blocked;
        return blocked;
    }
    Body standing(double x, double feet) {
        Body b{x, feet - ph.halfHeight};
        run(b, 0, 0.05);
        EXPECT_TRUE(b.onGround) << x;
        return b;
    }
    double feet(const Body& b) const { return b.y + ph.halfHeight; }

    server::Arena arena = matchtest::fixtureArena();
    server::Physics ph;
};

TEST_F(MatchWorld, AWallOfGroundStopsARunAndAJumpAgainstItGetsOnTop) {
    Body b = standing(1300, 1024);
    EXPECT_TRUE(run(b, 600, 1.0));
    EXPECT_DOUBLE_EQ(b.x, 1600 - ph.halfWidth);
    EXPECT_TRUE(b.onGround);
    EXPECT_DOUBLE_EQ(feet(b), 1024);

    run(b, 300, 0.9, true);  // pressed against the block while rising, then over it
    EXPECT_TRUE(b.onGround);
    EXPECT_DOUBLE_EQ(feet(b), 824);
    EXPECT_GT(b.x, 1600 - ph.halfWidth);
    EXPECT_LT(b.x - ph.halfWidth, 1728);
}

TEST_F(MatchWorld, ARunGoesUpTheSlopeOverThePlateauAndDropsToTheFloorBeyond) {
    Body b = standing(1800, 1024);
    run(b, 600, 0.25);  // the box's right edge is 100 units up the slope
    EXPECT_TRUE(b.onGround);
    EXPECT_NEAR(feet(b), 1024 - (b.x + ph.halfWidth - 1900), 1.0);
    run(b, 600, 0.3);
    EXPECT_TRUE(b.onGround);
    EXPECT_DOUBLE_EQ(feet(b), 896);  // on the plateau
    EXPECT_TRUE(run(b, 600, 1.0));   // off its edge, down to the floor and into the right wall
    EXPECT_TRUE(b.onGround);
    EXPECT_DOUBLE_EQ(feet(b), 1024);
    EXPECT_DOUBLE_EQ(b.x, 2496 - ph.halfWidth);

    EXPECT_TRUE(run(b, -600, 0.5));  // back left: the plateau's side is a wall from the floor
    EXPECT_DOUBLE_EQ(b.x, 2300 + ph.halfWidth);
}

TEST_F(MatchWorld, APlatformIsPassedFromBelowAndLandedOnFromAbove) {
    Body b = standing(896, 1024);
    run(b, 0, 0.2, true);
    EXPECT_FALSE(b.onGround);
    EXPECT_LT(feet(b), 1024);
    run(b, 0, 1.0);
    EXPECT_TRUE(b.onGround);
    EXPECT_DOUBLE_EQ(feet(b), 768);

    run(b, -600, 1.5);  // off the ledge's left end, down the roof's side to the floor
    EXPECT_TRUE(b.onGround);
    EXPECT_DOUBLE_EQ(feet(b), 1024);
    EXPECT_LT(b.x, 640 - ph.halfWidth);
}

TEST_F(MatchWorld, GroundAboveTheHeadEndsAJumpAndItsPeakIsTheJumpHeight) {
    Body b = standing(420, 1024);  // under the roof
    double highest = feet(b);
    b.vy = -ph.jumpSpeed;
    b.onGround = false;
    for (int i = 0; i < 100; ++i) {
        server::moveBody(arena, ph, b, 0.01);
        highest = std::min(highest, feet(b));
    }
    EXPECT_NEAR(highest, 760 + 2 * ph.halfHeight, 0.5);
    EXPECT_TRUE(b.onGround);

    Body free = standing(1000, 768);  // on the ledge, nothing above
    highest = feet(free);
    free.vy = -ph.jumpSpeed;
    free.onGround = false;
    for (int i = 0; i < 150; ++i) {
        server::moveBody(arena, ph, free, 0.01);
        highest = std::min(highest, feet(free));
    }
    const double rise = ph.jumpSpeed * ph.jumpSpeed / (2 * ph.gravity);
    EXPECT_NEAR(768 - highest, rise, 15);  // enough to reach the next level 256 up
    EXPECT_GT(768 - highest, 256);
}

TEST_F(MatchWorld, BulletsStopAtTheFirstMapObjectAndReachFightersAcrossTheirBox) {
    struct Case {
        double x, y;
        int dir;
        double length;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {1400, 950, +1, 2000, 1600 - 10 - 1400.0},   // the block
        {1400, 950, +1, 100, std::nullopt},          // not within the length
        {1400, 950, -1, 2000, 1400 - 64 - 10.0},     // the left wall
        {1750, 1000, +1, 2000, 1914 - 10 - 1750.0},  // the slope, where its surface meets the bullet's lower edge
        {1750, 500, +1, 700, std::nullopt},          // above everything
        {1610, 900, +1, 100, 0.0},                   // inside the block
    };
    for (const Case& c : cases) {
        const auto d = server::bulletContact(arena, ph, c.x, c.y, c.dir, c.length);
        ASSERT_EQ(d.has_value(), c.expected.has_value()) << c.x << "," << c.y << " dir " << c.dir;
        if (d) {
            EXPECT_NEAR(*d, *c.expected, 0.01) << c.x << "," << c.y;
        }
    }

    // A fighter at (1000, 909): its box and the bullet's radius.
    EXPECT_EQ(server::bulletReaches(ph, 500, 909, +1, 1000, 1000, 909), 1000 - 50 - 10 - 500.0);
    EXPECT_EQ(server::bulletReaches(ph, 1500, 1030, -1, 1000, 1000, 909), 1500 - 1000 - 50 - 10.0);
    EXPECT_FALSE(server::bulletReaches(ph, 500, 909 - 126, +1, 1000, 1000, 909));  // over its head
    EXPECT_FALSE(server::bulletReaches(ph, 500, 909, -1, 1000, 1000, 909));        // flying away
    EXPECT_EQ(server::bulletReaches(ph, 1020, 909, -1, 10, 1000, 909), 0.0);       // inside it
}

TEST(MatchFighterParams, EachStatRaisesItsOwnValueAndPassivesBendThem) {
    const server::FighterParams base = server::fighterParams("r2", {});
    EXPECT_EQ(base.bulletSpeed, 2000);
    auto raised = [](int server::Stats::*stat) {
        server::Stats s;
        s.*stat = 30;
        return server::fighterParams("r2", s);
    };
    EXPECT_GT(raised(&server::Stats::speed).runSpeed, base.runSpeed);
    EXPECT_LT(raised(&server::Stats::respawn).fireIntervalMs, base.fireIntervalMs);
    EXPECT_GT(raised(&server::Stats::damage).damage, base.damage);
    EXPECT_GT(raised(&server::Stats::health).toughness, base.toughness);
    EXPECT_GT(raised(&server::Stats::distance).bulletRange, base.bulletRange);
    EXPECT_EQ(raised(&server::Stats::speed).damage, base.damage);  // only its own value moves

    EXPECT_GT(server::fighterParams("r3", {}).runSpeed, base.runSpeed);
    EXPECT_LT(server::fighterParams("f1", {}).runSpeed, base.runSpeed);
    EXPECT_GT(server::fighterParams("f1", {}).toughness, base.toughness);
    EXPECT_GT(server::fighterParams("s1", {}).bulletRange, base.bulletRange);
    EXPECT_LT(server::fighterParams("r1", {}).bulletRange, base.bulletRange);
    const auto lance = server::fighterParams("g1", {});
    EXPECT_GT(lance.damage, base.damage);
    EXPECT_GT(lance.fireIntervalMs, base.fireIntervalMs);
    EXPECT_LE(lance.fireIntervalMs, 2000);  // slowed, never stopped

    server::Stats wild{0, 99, -5, 1000, 31};  // out of the stat range: taken as its nearest end
    const auto clamped = server::fighterParams("zz", wild);
    EXPECT_EQ(clamped.damage, base.damage);
    EXPECT_EQ(clamped.runSpeed, raised(&server::Stats::speed).runSpeed);
    EXPECT_LE(clamped.runSpeed, 1200);
}

}  // namespace
