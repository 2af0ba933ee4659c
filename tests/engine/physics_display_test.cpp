/*
 * Ties a physics body to a display object and follows the pair frame by frame: physics moves the
 * object, a position set by hand moves the body, and removing the object ends the body.
 */
#include <gtest/gtest.h>

#include "engine/core/runtime.h"
#include "engine/display/object.h"
#include "engine/physics/display_body.h"

using namespace engine;
using namespace engine::physics;

TEST(PhysicsDisplay, BodyFollowsItsObjectAndGoesWithIt) {
    ManualClock clock;
    Runtime rt{clock};
    World world{rt.dispatcher()};
    world.attach(rt);
    auto layer = display::Group::create();
    auto rect = display::Rect::create(layer.get(), 100, 50, 20, 20);
    BodyDef def;
    def.fixedRotation = true;
    def.fixtures = {FixtureDef{.shape = Box{-10, -10, 10, 10}}};
    auto body = addBody(world, rect, def);
    ASSERT_TRUE(body);
    EXPECT_EQ(displayObjectOf(*body), rect);

    rt.runFrames(30);  // physics moves the object
    EXPECT_GT(rect->y(), 50);
    EXPECT_DOUBLE_EQ(rect->x(), 100);
    EXPECT_NEAR(body->pose().y, rect->y(), 1e-3);

    rect->setPosition(-300, 0);  // the game moves the object
    rt.runFrames(1);
    EXPECT_NEAR(body->pose().x, -300, 1e-3);
    // Compared with the object's current y, not 0, because the same frame may also advance the
    // fall.
    EXPECT_NEAR(body->pose().y, rect->y(), 1e-3);

    rect->removeSelf();
    rt.runFrames(1);
    EXPECT_FALSE(body->alive());
    EXPECT_EQ(world.bodyCount(), 0u);
    // The test still holds the body, so it can be queried after leaving the world.
    EXPECT_EQ(displayObjectOf(*body), nullptr);
    EXPECT_EQ(addBody(world, rect, def), nullptr);
    EXPECT_EQ(addBody(world, nullptr, def), nullptr);
}
