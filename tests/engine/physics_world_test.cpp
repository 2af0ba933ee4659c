/*
 * Runs a physics world frame by frame on a hand-driven clock and checks where bodies, their
 * attachments and collision listeners end up. The tests describe bodies in pixels, add them to the
 * world, hang listeners on them and then let frames pass; a frame steps the world, carries poses
 * between attachment and body and reports contacts. The tests that need another scale or lifetime
 * build their own world, since the scale is given at construction. Listeners capture test locals
 * by reference, so no frame may run with such a listener in place once those locals are gone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/physics/physics.h"

using namespace engine;
using namespace engine::physics;

namespace {

// Members are built top to bottom and destroyed in reverse, so the world goes while the runtime
// whose dispatcher it was given still exists. The clock comes first because the runtime is built
// on it.
struct PhysicsTest : ::testing::Test {
    ManualClock clock;
    Runtime rt{clock};
    World world{rt.dispatcher()};

    void SetUp() override {
        world.setPositionIterations(16);
        // The fixture tests never call world.step themselves: frames run by rt reach the world
        // through this attachment, and without it time would pass with nothing moving.
        world.attach(rt);
    }

    static std::shared_ptr<PoseAttachment> at(double x, double y) {
        return std::make_shared<PoseAttachment>(Pose{x, y, 0});
    }

    std::shared_ptr<Body> staticBox(double x, double y, double w, double h, const std::string& type) {
        // The box is centred on the body's origin, so x and y name its middle. With y growing
        // downwards, a height of 20 at y 400 puts the top face at 390.
        BodyDef def;
        def.type = BodyType::Static;
        def.fixtures = {FixtureDef{.shape = Box{-w / 2, -h / 2, w / 2, h / 2}}};
        def.properties = {{"type", type}};
        return world.addBody(at(x, y), def);
    }

    // The fighter's three parts: body, feet sensor, head sensor.
    std::shared_ptr<Body> fighter(double x, double y) {
        // The order of the fixtures gives the element numbers that collisions report, counted from
        // 1: body 1, feet 2, head 3. The feet strip begins at 115, where the body ends, and
        // reaches 2 px lower. Rotation is fixed so that the strip stays underneath.
        BodyDef def;
        def.fixedRotation = true;
        def.fixtures = {
            FixtureDef{.shape = Box{-50, -115, 50, 115}, .density = 1, .friction = 0.1, .bounce = 0, .group = -2},
            FixtureDef{.shape = Box{-50, 115, 50, 117}, .sensor = true},
            FixtureDef{.shape = Box{-50, -118, 50, -115}, .sensor = true},
        };
        return world.addBody(at(x, y), def);
    }

    // With no gravity, friction or bounce the flight is a straight line at vx until something is
    // hit. The group is the fighter's, -2, so bullets and fighters pass through each other and
    // through their own kind.
    std::shared_ptr<Body> bullet(double x, double y, double vx, bool ccd = true) {
        BodyDef def;
        def.fixedRotation = true;
        def.bullet = ccd;
        def.gravityScale = 0;
        def.linearVelocity = {vx, 0};
        def.fixtures = {FixtureDef{.shape = Circle{10}, .density = 1, .friction = 0, .bounce = 0, .group = -2}};
        return world.addBody(at(x, y), def);
    }
};

}  // namespace

TEST_F(PhysicsTest, WorldHasDefaultGravityAndStepsWithTheFrameDuration) {
    EXPECT_EQ(world.gravity().x, 0);
    EXPECT_NEAR(world.gravity().y, kDefaultGravity, 1e-6);
    auto thing = at(0, 0);
    BodyDef def;
    def.fixtures = {FixtureDef{.shape = Box{-5, -5, 5, 5}}};
    auto falling = world.addBody(thing, def);
    // Changing the definition after the first addBody must affect the second body only; the first
    // is still expected to fall below.
    def.gravityScale = 0;
    auto floating = world.addBody(at(100, 0), def);
    ASSERT_TRUE(falling && floating);

    rt.runFor(1000);
    // Free fall for one second: v = g t, s = g t^2 / 2 (semi-implicit Euler is slightly ahead).
    const double g = kDefaultGravity * kPixelsPerMetre;
    EXPECT_NEAR(falling->linearVelocity().y, g, 1.0);
    // At 60 steps a second the semi-implicit sum is g/2 * (1 + 1/60), about 0.008 g beyond the
    // exact g/2, so a margin of 0.03 g leaves room for it.
    EXPECT_NEAR(thing->pose().y, g / 2, g * 0.03);
    EXPECT_DOUBLE_EQ(floating->pose().y, 0);
}

TEST_F(PhysicsTest, BodyAndAttachmentFollowEachOther) {
    auto thing = at(10, 20);
    BodyDef def;
    def.gravityScale = 0;
    def.linearVelocity = {60, 0};
    def.fixtures = {FixtureDef{.shape = Box{-5, -5, 5, 5}}};
    auto body = world.addBody(thing, def);
    ASSERT_TRUE(body);

    rt.runFor(500);  // physics moves the object
    // Started at 10 and moved at 60 px/s for half a second: 10 + 30 = 40.
    EXPECT_NEAR(thing->pose().x, 40, 0.5);
    EXPECT_NEAR(thing->pose().y, 20, 1e-3);

    thing->setPose({300, -40, 0});  // the object is moved: the body follows, keeping its velocity
    rt.runFrames(1);
    // The frame first takes over the new pose and then steps: 300 plus 60/60 px gives 301. A
    // result near 41 would mean the body had overwritten the move with its own old position.
    EXPECT_NEAR(body->pose().x, 301, 0.1);
    EXPECT_NEAR(body->pose().y, -40, 1e-3);
    EXPECT_NEAR(thing->pose().x, 301, 0.1);
}

// Only two fixtures sharing the same negative group ignore each other. Zero, a shared positive
// group and two different negative groups all collide, and the table has one row for each of
// these.
TEST_F(PhysicsTest, NegativeGroupMembersPassThroughEachOther) {
    struct Case {
        int groupA, groupB;
        bool passes;
    };
    const Case cases[] = {{-2, -2, true}, {0, 0, false}, {2, 2, false}, {-2, -3, false}, {-2, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("groups " + std::to_string(c.groupA) + " and " + std::to_string(c.groupB));
        auto make = [&](double x, double vx, int group) {
            BodyDef def;
            def.gravityScale = 0;
            def.linearVelocity = {vx, 0};
            def.fixtures = {FixtureDef{.shape = Box{-20, -20, 20, 20}, .group = group}};
            return world.addBody(at(x, 0), def);
        };
        // The facing sides start 160 px apart and close at 600 px/s, so they meet after about 0.27
        // s. If they pass, the boxes have swapped sides after one second, at 200 and -200; if they
        // collide, left stays left.
        auto left = make(-100, 300, c.groupA);
        auto right = make(100, -300, c.groupB);
        int contacts = 0;
        left->addCollisionListener([&](const Collision&) { ++contacts; });
        rt.runFor(1000);
        EXPECT_EQ(left->pose().x > right->pose().x, c.passes);
        EXPECT_EQ(contacts == 0, c.passes);
        // Both go before the next row, which starts its boxes at the same places. The listener on
        // left also refers to contacts, which ends with this pass of the loop.
        world.removeBody(left);
        world.removeBody(right);
    }
}

TEST_F(PhysicsTest, FeetSensorOnPlatformReportsItsElementAndTheObjectType) {
    auto platform = staticBox(0, 400, 600, 20, "platform");
    // The wall's near face is at x 390 and the fighter reaches only to 50, so no contact with it
    // may turn up among the events.
    auto wall = staticBox(400, 0, 20, 600, "side");
    auto proxy = fighter(0, 200);
    ASSERT_TRUE(platform && wall && proxy);
    EXPECT_TRUE(proxy->isSensor(2));
    EXPECT_FALSE(proxy->isSensor(1));

    struct Seen {
        CollisionPhase phase;
        int self, other;
        std::string type;
    };
    std::vector<Seen> seen;
    // Events are copied out as plain values, since the checks run after the frames. The self side
    // must be the body the listener was added to, whichever way round the physics engine pairs the
    // fixtures.
    proxy->addCollisionListener([&](const Collision& c) {
        EXPECT_EQ(c.self, proxy);
        seen.push_back({c.phase, c.selfElement, c.otherElement, c.other->property("type")});
    });
    std::vector<WorldCollision> global;
    world.addCollisionListener([&](const WorldCollision& c) { global.push_back(c); });

    // The feet strip starts at 317 and the platform's top is at 390, so the sensor falls 73 px to
    // its contact and the body 75 px. That gap fixes the order of the first two events.
    rt.runFor(1500);
    ASSERT_GE(seen.size(), 2u);
    // The feet sensor reaches below the body, so it touches the platform first.
    EXPECT_EQ(seen[0].phase, CollisionPhase::Began);
    EXPECT_EQ(seen[0].self, 2);
    EXPECT_EQ(seen[0].other, 1);
    EXPECT_EQ(seen[0].type, "platform");
    EXPECT_EQ(seen[1].self, 1);
    EXPECT_EQ(seen[1].type, "platform");
    // The world's listener names both sides, each with its own element number.
    ASSERT_EQ(global.size(), seen.size());
    const auto& g = global[0];
    // Which body comes as object1 is not fixed, so the test finds the proxy's side first and reads
    // the element number from that same side.
    const bool proxyFirst = g.object1 == proxy;
    EXPECT_EQ(proxyFirst ? g.element1 : g.element2, 2);
    EXPECT_EQ((proxyFirst ? g.object2 : g.object1)->property("type"), "platform");
    // Standing: the body rests on the platform's top (390) with its bottom at 115 below its origin.
    EXPECT_NEAR(proxy->pose().y, 390 - 115, 1.0);

    // Moved off the platform: the sensor's contact ends.
    seen.clear();
    // At y -400 the feet strip lies near -285, far above the platform. A move made through the
    // attachment must end the contact within one frame, just as a fall or a jump would.
    proxy->attachment()->setPose({0, -400, 0});
    rt.runFrames(1);
    bool feetEnded = false;
    for (auto& s : seen) feetEnded = feetEnded || (s.phase == CollisionPhase::Ended && s.self == 2);
    EXPECT_TRUE(feetEnded);
}

// A body removed inside a listener is dead at once for its callers, while the contacts already
// collected for that step go on being handed out. Those that involve a removed body are skipped,
// which is what the contact counts below check.
TEST_F(PhysicsTest, BodyRemovedInsideAListenerGoesAfterTheDispatch) {
    // Two overlapping walls: the bullet touches both in one step.
    auto wallA = staticBox(100, 0, 10, 200, "side");
    auto wallB = staticBox(104, 0, 10, 200, "side");
    auto shot = bullet(101, 0, 2000);  // already inside both
    // This pair flies 300 px lower, clear of the two walls above, which end at y 100. Its contact
    // comes when the circle's edge reaches x 99, after 89 px or about 0.045 s, so in a later frame
    // than the first shot's.
    auto bystander = bullet(0, 300, 2000);
    auto doomedLater = staticBox(104, 300, 10, 200, "side");
    ASSERT_TRUE(wallA && wallB && shot && bystander && doomedLater);
    const std::size_t before = world.bodyCount();

    int shotContacts = 0, bystanderContacts = 0;
    bool aliveInside = true;
    shot->addCollisionListener([&](const Collision& c) {
        ++shotContacts;
        world.removeBody(c.self);
        world.removeBody(c.self);  // twice is harmless
        // Read inside the callback on purpose: the removed body must already report itself dead
        // here, not only after the dispatch has finished.
        aliveInside = c.self->alive();
        c.self->setLinearVelocity({-5000, 0});  // inert by now
    });
    std::shared_ptr<Body> spawned;
    bystander->addCollisionListener([&](const Collision& c) {
        ++bystanderContacts;
        world.removeBody(c.other);  // the wall it hit
        world.removeBody(c.self);
        // The pose is read after c.self was removed, so this also relies on the last pose staying
        // readable. At y 600 with no speed the new body touches nothing.
        spawned = bullet(c.self->pose().x, 600, 0);  // the world is unlocked: bodies can be made here
    });

    rt.runFor(200);
    EXPECT_EQ(shotContacts, 1);  // the second wall's contact was dropped with the body
    EXPECT_EQ(bystanderContacts, 1);
    EXPECT_FALSE(aliveInside);
    EXPECT_FALSE(shot->alive());
    EXPECT_FALSE(doomedLater->alive());
    ASSERT_TRUE(spawned);
    EXPECT_TRUE(spawned->alive());
    // Five bodies at the start, less the shot, the bystander and the wall it hit, plus the spawned
    // one: 3.
    EXPECT_EQ(world.bodyCount(), before - 3 + 1);
    // The shot started at 101 and was removed in its first contact. At 2000 px/s over 200 ms it
    // would have gone some 400 px further had it lived on.
    EXPECT_LT(shot->pose().x, 120);  // the last known pose stays readable
}

// The attachment's owner can end it without telling the world. The world notices at its next step
// and drops the body, and it refuses to build a new one on a dead attachment.
TEST_F(PhysicsTest, BodyOfAGoneAttachmentIsRemovedAtTheNextStep) {
    auto thing = at(0, 0);
    BodyDef def;
    def.fixtures = {FixtureDef{.shape = Circle{5}}};
    auto body = world.addBody(thing, def);
    ASSERT_TRUE(body);
    thing->kill();
    rt.runFrames(1);
    EXPECT_FALSE(body->alive());
    EXPECT_EQ(world.bodyCount(), 0u);
    EXPECT_EQ(world.addBody(thing, def), nullptr);
}

TEST_F(PhysicsTest, FastBulletDoesNotTunnelThroughAThinWall) {
    // 2000 px/s moves a bullet 33 px per 60 Hz frame, far more than the wall is thick.
    const double frameMs[] = {1000.0 / 60, 1000.0 / 30, 100, 250};
    // The clock is advanced by hand here because the length of the frame is what varies; at 250 ms
    // one frame alone covers 500 px, the whole way to the wall.
    for (double ms : frameMs) {
        SCOPED_TRACE("frames of " + std::to_string(ms) + " ms");
        auto wall = staticBox(500, 0, 4, 400, "side");
        auto shot = bullet(0, 0, 2000);
        bool hit = false;
        shot->addCollisionListener([&](const Collision& c) { hit = hit || c.other->property("type") == "side"; });
        // Twenty of the shortest frames are a third of a second, 667 px of free flight, so the
        // bullet has time to reach the wall at 500 in each case.
        for (int i = 0; i < 20; ++i) {
            clock.advance(ms);
            rt.stepFrame();
        }
        EXPECT_TRUE(hit);
        // Being hit is not enough: a bullet that reported the contact and still came out on the
        // far side would fail here.
        EXPECT_LT(shot->pose().x, 500);
        world.removeBody(wall);
        world.removeBody(shot);
    }
}

// Box2D moves nothing more than 2 metres per step and slows what would: at the default scale a
// body faster than 3000 px/s loses speed for good; a world scaled for that speed keeps it.
TEST(PhysicsScale, AWorldScaledForASpeedCarriesItInFullOnTheLongestSubStep) {
    const double speed = 9000;
    struct Case {
        const char* what;
        WorldOptions options;
        bool keeps;
    };
    // The longest sub-step is 20 ms, so 9000 px/s means 180 px in one step. To keep that within 2
    // metres a metre must be at least 90 px, while the default scale gives out at 3000 px/s, or 60
    // px a step.
    const Case cases[] = {
        {"default scale", WorldOptions{}, false},
        {"scaled for the speed", WorldOptions::forSpeed(speed), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ManualClock clock;
        Runtime rt{clock};
        World world{rt.dispatcher(), c.options};
        world.attach(rt);
        EXPECT_EQ(world.speedLimit() >= speed, c.keeps);
        auto thing = std::make_shared<PoseAttachment>(Pose{0, 0, 0});
        BodyDef def;
        def.gravityScale = 0;
        def.bullet = true;
        def.linearVelocity = {speed, 0};
        def.fixtures = {FixtureDef{.shape = Circle{10}}};
        auto body = world.addBody(thing, def);
        ASSERT_TRUE(body);
        // Frames of exactly one longest sub-step: 25 of them make half a second.
        auto frames = [&](int n) {
            for (int i = 0; i < n; ++i) {
                clock.advance(World::kMaxSubStepSeconds * 1000);
                rt.stepFrame();
            }
        };
        // Distance is measured from here, so that whatever the first frames do to the speed or the
        // start does not count.
        frames(2);
        const double from = thing->pose().x;
        frames(25);
        const double moved = thing->pose().x - from;
        if (c.keeps) {
            EXPECT_NEAR(body->linearVelocity().x, speed, speed * 1e-4);
            // Half a second at 9000 px/s is 4500 px, with 9 px allowed either way.
            EXPECT_NEAR(moved, speed / 2, speed * 1e-3);
        } else {
            EXPECT_LT(body->linearVelocity().x, speed * 0.5);
            // Held to 60 px a step, 25 steps make about 1500 px, well under this bound of 2250.
            EXPECT_LT(moved, speed / 2 * 0.5);
        }
    }
    // Never below the default scale; a scale that is not a number falls back to it.
    EXPECT_EQ(WorldOptions::forSpeed(100).pixelsPerMetre, kPixelsPerMetre);
    Dispatcher d;
    EXPECT_EQ(World(d, WorldOptions{std::nan("")}).pixelsPerMetre(), kPixelsPerMetre);
}

// Shapes, poses and speeds are given in pixels whatever the scale.
TEST(PhysicsScale, PixelsInAndOutAtAnyScale) {
    // The same pixel numbers go in at both scales and the same must come out; a conversion missed
    // in one place would be off by a different factor in each round.
    for (double ppm : {30.0, 120.0}) {
        SCOPED_TRACE(ppm);
        ManualClock clock;
        Runtime rt{clock};
        World world{rt.dispatcher(), WorldOptions{ppm}};
        world.attach(rt);
        BodyDef wall;
        wall.type = BodyType::Static;
        wall.fixtures = {FixtureDef{.shape = Box{-2, -200, 2, 200}}};
        wall.properties = {{"type", "side"}};
        world.addBody(std::make_shared<PoseAttachment>(Pose{500, 0, 0}), wall);
        auto thing = std::make_shared<PoseAttachment>(Pose{100, 0, 0});
        BodyDef def;
        def.gravityScale = 0;
        def.bullet = true;
        def.linearVelocity = {1200, 0};
        def.fixtures = {FixtureDef{.shape = Circle{10}}};
        auto body = world.addBody(thing, def);
        ASSERT_TRUE(body);
        double hitAt = 0;
        body->addCollisionListener([&](const Collision& c) {
            // Keeps the place of the first touch only; zero stands for no touch yet, which works
            // because the flight starts at 100 and runs to the right.
            if (c.phase == CollisionPhase::Began && c.other->property("type") == "side" && hitAt == 0)
                hitAt = thing->pose().x;
        });
        rt.runFrames(6);  // 0.1 s
        EXPECT_NEAR(body->linearVelocity().x, 1200, 1);
        // 100 plus 1200 px/s for 0.1 s gives 220, well short of the wall, so this checks free
        // flight.
        EXPECT_NEAR(thing->pose().x, 220, 1);
        rt.runFrames(30);
        // The circle's edge meets the wall's face at x 498.
        EXPECT_NEAR(hitAt, 488, 25);
    }
}

TEST_F(PhysicsTest, ListenerExceptionIsReportedAndOthersStillRun) {
    auto floor = staticBox(0, 100, 400, 20, "ground");
    BodyDef def;
    def.fixtures = {FixtureDef{.shape = Box{-10, -10, 10, 10}}};
    // The box's bottom edge is at 80 + 10 = 90, exactly the floor's top, so they touch right away
    // and stay together. One lasting contact means one event for each listener.
    auto box = world.addBody(at(0, 80), def);
    std::vector<std::string> errors;
    rt.dispatcher().addErrorListener([&](const UnhandledError& e) {
        errors.push_back(e.where);
        return true;
    });
    int later = 0;
    box->addCollisionListener([](const Collision&) { throw std::runtime_error("listener failed"); });
    world.addCollisionListener([&](const WorldCollision&) { ++later; });
    rt.runFrames(5);
    EXPECT_EQ(errors, std::vector<std::string>{"collision"});
    // The exception came from the body's own listener; the world's listener must still get the
    // same contact.
    EXPECT_EQ(later, 1);
}

TEST_F(PhysicsTest, UnbuildableBodiesAreRefused) {
    const double nan = std::nan("");
    struct Case {
        const char* what;
        BodyDef def;
    };
    auto with = [](Shape s, BodyType type = BodyType::Dynamic) {
        BodyDef d;
        d.type = type;
        d.fixtures = {FixtureDef{.shape = std::move(s)}};
        return d;
    };
    BodyDef good = with(Box{-1, -1, 1, 1});
    // The first fixture is fine and the second is not: the body must be refused as a whole, not
    // built with the part that works.
    BodyDef badSecond = good;
    badSecond.fixtures.push_back(FixtureDef{.shape = Circle{0}});
    BodyDef badDensity = good;
    badDensity.fixtures[0].density = nan;
    BodyDef badVelocity = good;
    badVelocity.linearVelocity = {nan, 0};
    // The points of the star turn the same way at every corner, yet its edges cross, so a check of
    // corner directions alone would take it for convex. The nine-point polygon goes over Box2D's
    // usual limit of eight.
    const Case cases[] = {
        {"no fixtures", BodyDef{}},
        {"flat box", with(Box{0, 0, 10, 0})},
        {"nan corner", with(Box{0, 0, nan, 5})},
        {"huge box", with(Box{0, 0, 1e9, 5})},
        {"zero circle", with(Circle{0})},
        {"two-point polygon", with(Polygon{{{0, 0}, {10, 0}}})},
        {"nine-point polygon",
         with(Polygon{{{0, 0}, {1, 0}, {2, 0.1}, {3, 1}, {3, 2}, {2, 3}, {1, 3}, {0, 2}, {-1, 1}}})},
        {"concave polygon", with(Polygon{{{0, 0}, {10, 0}, {5, 2}, {10, 10}, {0, 10}}})},
        {"collinear polygon", with(Polygon{{{0, 0}, {5, 0}, {10, 0}}})},
        {"star polygon", with(Polygon{{{0, 0}, {10, 5}, {0, 10}, {5, -3}, {5, 13}}})},
        {"dynamic chain", with(Chain{{{0, 0}, {10, 0}, {10, 10}}})},
        {"chain with repeated point", with(Chain{{{0, 0}, {0, 0}, {10, 10}}}, BodyType::Static)},
        {"bad second fixture", badSecond},
        {"nan density", badDensity},
        {"nan velocity", badVelocity},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(world.addBody(at(0, 0), c.def), nullptr);
    }
    // A refusal leaves nothing half-built behind in the world.
    EXPECT_EQ(world.bodyCount(), 0u);
    // Without these accepted bodies the table above would also pass in a world that refused
    // everything. The chain differs from the refused dynamic one in being static.
    EXPECT_NE(world.addBody(at(0, 0), good), nullptr);
    EXPECT_NE(world.addBody(at(0, 0), with(Polygon{{{0, 0}, {10, 0}, {10, 10}}})), nullptr);
    EXPECT_NE(world.addBody(at(0, 0), with(Chain{{{0, 0}, {10, 0}, {5, 10}, {0, 10}}, true}, BodyType::Static)),
              nullptr);
    EXPECT_EQ(world.addBody(nullptr, good), nullptr);
}

// The caller's shared pointer keeps the Body object after its world is gone. Setters then do
// nothing and the last pose can still be read; only x is compared, since gravity has moved y
// during the step.
TEST(PhysicsWorldLifetime, BodiesOutlivingTheirWorldAreInert) {
    Dispatcher d;
    std::shared_ptr<Body> body;
    {
        World world(d);
        BodyDef def;
        def.fixtures = {FixtureDef{.shape = Circle{5}}};
        body = world.addBody(std::make_shared<PoseAttachment>(Pose{7, 8, 0}), def);
        ASSERT_TRUE(body);
        world.step(0.1);
    }
    EXPECT_FALSE(body->alive());
    body->setLinearVelocity({1, 2});
    body->setGravityScale(0);
    EXPECT_NEAR(body->pose().x, 7, 1e-3);
}
