// Poses of the fixture skeleton: setup, keys, between keys (linear, Bezier, stepped), loops,
// flips, skins, and the slot timelines.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/skeleton/animation.h"
#include "engine/skeleton/skeleton.h"
#include "engine/skeleton/skeleton_json.h"
#include "skeleton_fixture.h"

using namespace engine::skeleton;

namespace {

// Each test gets a new skeleton at scale 1 with its world transforms computed. pose() applies over
// whatever the skeleton holds and does not return to the setup pose first, so values that an
// animation has no key for carry over between calls.
class SkeletonPose : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        data = readSkeletonData(skeleton_fixture::kJson, 1, &error);
        ASSERT_TRUE(data) << error;
        sk = std::make_unique<Skeleton>(data);
        sk->updateWorldTransform();
    }
    // Dereferences unchecked, so the name must be a bone of the fixture.
    Bone& bone(const char* name) { return *sk->findBone(name); }
    // The default lastTime of -1 lies before the key at 0, so an event there counts as passed. A
    // failed ASSERT leaves only this helper; the calling test runs on.
    void pose(const char* animation, double time, bool loop = false, double lastTime = -1) {
        events.clear();
        auto a = data->findAnimation(animation);
        ASSERT_TRUE(a) << animation;
        a->apply(*sk, lastTime, time, loop, &events);
        sk->updateWorldTransform();
    }

    std::shared_ptr<SkeletonData> data;
    std::unique_ptr<Skeleton> sk;
    std::vector<Event> events;
};

TEST_F(SkeletonPose, SetupWorldTransformFollowsTheBoneChain) {
    EXPECT_NEAR(bone("body").worldX, 10, 1e-9);
    EXPECT_NEAR(bone("body").worldY, 20, 1e-9);
    EXPECT_NEAR(bone("arm").worldX, 60, 1e-9);
    EXPECT_NEAR(bone("arm").worldY, 20, 1e-9);
    EXPECT_NEAR(bone("arm").worldRotation, 90, 1e-9);
    // The arm's x axis points up: one unit along it is (0, 1).
    EXPECT_NEAR(bone("arm").m00, 0, 1e-9);
    EXPECT_NEAR(bone("arm").m10, 1, 1e-9);
    // A bone that inherits neither scale nor rotation keeps its own.
    bone("body").scaleX = 3;
    bone("body").rotation = 45;
    sk->updateWorldTransform();
    EXPECT_NEAR(bone("free").worldScaleX, 2, 1e-9);
    EXPECT_NEAR(bone("free").worldRotation, 10, 1e-9);
    // Position still follows the parent: the offset 5 is scaled by 3 to 15 and turned 45 degrees,
    // giving 10 + 10.61.
    EXPECT_NEAR(bone("free").worldX, 10 + 5 * 3 * std::cos(M_PI / 4), 1e-9);
}

TEST_F(SkeletonPose, RotateAtKeysAndBetweenThem) {
    // Key angles add to the setup rotation of 90: at 0.25 the angle is 22.5, so 112.5. At 3, past
    // the last key, the value stays at 90 + 90.
    struct Case {
        double time, rotation;
    } cases[] = {{0, 90}, {0.5, 135}, {0.25, 112.5}, {1, 180}, {3, 180}};
    for (auto c : cases) {
        pose("turn", c.time);
        EXPECT_NEAR(bone("arm").rotation, c.rotation, 1e-9) << "t=" << c.time;
    }
}

TEST_F(SkeletonPose, BezierCurveEasesTranslation) {
    // Control points (1/3, 0) and (2/3, 0) make the eased fraction the cube of the linear one.
    for (double t : {0.0, 0.2, 0.5, 0.9, 1.0}) {
        pose("turn", t);
        // At t = 0.5 the fraction is 0.125, so x is 10 + 10 = 20 and y is 20 + 5 = 25; both axes
        // share one curve.
        EXPECT_NEAR(bone("body").x, 10 + 80 * t * t * t, 1e-6) << "t=" << t;
        EXPECT_NEAR(bone("body").y, 20 + 40 * t * t * t, 1e-6) << "t=" << t;
    }
}

TEST_F(SkeletonPose, SteppedCurveHoldsUntilTheNextKey) {
    pose("turn", 0.49);
    EXPECT_DOUBLE_EQ(bone("body").scaleX, 1);
    pose("turn", 0.5);
    EXPECT_DOUBLE_EQ(bone("body").scaleX, 2);
    EXPECT_DOUBLE_EQ(bone("body").scaleY, 3);
    // The child inherits the scale into its position.
    EXPECT_NEAR(bone("arm").worldX, bone("body").worldX + 100, 1e-9);
}

TEST_F(SkeletonPose, RotationTurnsTheShortWayRound) {
    pose("spin", 0.5);  // 170 -> -170 passes through 180, not through 0
    // The short way is +20 degrees, so halfway is 180 on top of the setup 90. The remainder
    // compares modulo 360, so 270 and -90 pass alike.
    EXPECT_NEAR(std::remainder(bone("arm").rotation - (90 + 180), 360), 0, 1e-9);
}

TEST_F(SkeletonPose, LoopWrapsAtTheDuration) {
    pose("turn", 0.25);
    const double at = bone("arm").rotation;
    // The animation lasts 1 second, so 2.25 loops to 0.25; without looping the same time holds the
    // last key.
    pose("turn", 2.25, true);
    EXPECT_NEAR(bone("arm").rotation, at, 1e-9);
    pose("turn", 2.25, false);
    EXPECT_NEAR(bone("arm").rotation, 180, 1e-9);
}

TEST_F(SkeletonPose, FlipMirrorsAboutTheOrigin) {
    const Quad before = regionWorldQuad(*sk->slots()[0].attachment(), bone("body"));
    sk->flipX = true;
    // The flip flags are read when world transforms are computed, so this call must come between
    // setting one and reading a bone.
    sk->updateWorldTransform();
    EXPECT_NEAR(bone("body").worldX, -10, 1e-9);
    EXPECT_NEAR(bone("arm").worldX, -60, 1e-9);
    EXPECT_NEAR(bone("arm").worldY, 20, 1e-9);
    const Quad after = regionWorldQuad(*sk->slots()[0].attachment(), bone("body"));
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(after.x[i], -before.x[i], 1e-9);
        EXPECT_NEAR(after.y[i], before.y[i], 1e-9);
    }
    sk->flipX = false;
    sk->flipY = true;
    sk->updateWorldTransform();
    // Back at 60, not -60: the update starts from the flags as they stand, and the earlier flip
    // leaves nothing behind.
    EXPECT_NEAR(bone("arm").worldX, 60, 1e-9);
    EXPECT_NEAR(bone("arm").worldY, -20, 1e-9);
}

TEST_F(SkeletonPose, SkinsSwapTheAttachmentsTheyShare) {
    Slot& arm = *sk->findSlot("Lightarm");
    EXPECT_EQ(arm.attachment(), nullptr);  // no skin yet, and the default skin has no "arm"
    ASSERT_TRUE(sk->setSkin("red"));
    ASSERT_NE(arm.attachment(), nullptr);
    // The slot asks for "arm", the key within the skin; the attachment found there carries its own
    // name.
    EXPECT_EQ(arm.attachment()->name, "red/arm");
    ASSERT_TRUE(sk->setSkin("blue"));
    EXPECT_EQ(arm.attachment()->name, "blue/arm");
    EXPECT_EQ(arm.attachment()->path, "blue/arm-frame");
    EXPECT_FALSE(sk->setSkin("green"));
    EXPECT_EQ(sk->skin()->name(), "blue");
    // Default-skin attachments stay; the setup pose keeps the skin.
    EXPECT_EQ(sk->findSlot("body")->attachment()->name, "torso");
    arm.setAttachment(nullptr);
    sk->setToSetupPose();
    EXPECT_EQ(arm.attachment()->name, "blue/arm");
    const Quad q = regionWorldQuad(*arm.attachment(), bone("arm"));
    // Centre 5 along the upward arm from (60, 20).
    EXPECT_NEAR((q.x[0] + q.x[2]) / 2, 60, 1e-9);
    EXPECT_NEAR((q.y[0] + q.y[2]) / 2, 25, 1e-9);
}

TEST_F(SkeletonPose, SlotTimelinesAndSetupPose) {
    Slot& arm = *sk->findSlot("Lightarm");
    Slot& eye = *sk->findSlot("eye");
    EXPECT_EQ(arm.color, (Color{1, 0, 0, 128 / 255.f}));
    pose("walk", 0.5);
    EXPECT_NEAR(arm.color.r, 0.5, 1e-6);
    EXPECT_NEAR(arm.color.a, 0.5, 1e-6);
    ASSERT_NE(eye.attachment(), nullptr);
    EXPECT_EQ(eye.attachment()->name, "eye2");
    // Offset 2 moves slot 0 from place 0 to place 2, and the others close up in their own order:
    // 1, 2, 0, 3.
    EXPECT_EQ(sk->drawOrder(), (std::vector<int>{1, 2, 0, 3}));
    pose("walk", 0.8);
    EXPECT_EQ(eye.attachment(), nullptr);
    // The key at 0.9 lists no offsets, which restores the setup order.
    pose("walk", 0.95);
    EXPECT_EQ(sk->drawOrder(), (std::vector<int>{0, 1, 2, 3}));
    // Leaves the setup state again, so that the reset has something to undo.
    pose("walk", 0.5);
    sk->setToSetupPose();
    EXPECT_EQ(arm.color, (Color{1, 0, 0, 128 / 255.f}));
    EXPECT_EQ(eye.attachment(), nullptr);
    EXPECT_EQ(sk->drawOrder(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(SkeletonPose, EventsFireOncePerPassAndAcrossTheWrap) {
    pose("walk", 0.1, true, -1);  // the key at 0 fires on the first apply
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].intValue, 1);
    EXPECT_EQ(events[0].stringValue, "foot");
    EXPECT_DOUBLE_EQ(events[0].floatValue, 0.5);
    // No key lies between 0.1 and 0.4, so the one at 0 must not repeat.
    pose("walk", 0.4, true, 0.1);
    EXPECT_TRUE(events.empty());
    pose("walk", 0.6, true, 0.4);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].intValue, 7);
    EXPECT_EQ(events[0].stringValue, "other");
    // The color key at 1 sets the duration, so 1.05 is 0.05 into the second pass. The key at 0.5
    // lies before 0.6 and stays silent.
    pose("walk", 1.05, true, 0.6);  // wraps: the key at 0 of the next pass
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].intValue, 1);
}

TEST(SkeletonCurve, BezierIsMonotonicAndHitsItsEnds) {
    const Curve c = Curve::bezier(0.25, 0.1, 0.25, 1);
    double last = -1;
    for (int i = 0; i <= 100; ++i) {
        const double v = c.apply(i / 100.0);
        EXPECT_GE(v, last);
        last = v;
    }
    EXPECT_NEAR(c.apply(0), 0, 1e-9);
    EXPECT_NEAR(c.apply(1), 1, 1e-9);
    EXPECT_DOUBLE_EQ(Curve::stepped().apply(0.99), 0);
    EXPECT_DOUBLE_EQ(Curve::linear().apply(0.3), 0.3);
}

TEST(SkeletonScale, ReadScaleMultipliesLengthsPositionsAndSizes) {
    auto d = readSkeletonData(skeleton_fixture::kJson, 2);
    ASSERT_TRUE(d);
    Skeleton sk(d);
    sk.updateWorldTransform();
    EXPECT_NEAR(sk.findBone("arm")->worldX, 120, 1e-9);
    EXPECT_DOUBLE_EQ(d->bones[1].length, 100);
    EXPECT_DOUBLE_EQ(sk.findSlot("body")->attachment()->height, 80);
    d->findAnimation("turn")->apply(sk, -1, 1, false, nullptr);
    // Both the setup x of 10 and the key's 80 are doubled.
    EXPECT_NEAR(sk.findBone("body")->x, 20 + 160, 1e-9);  // translations scale
    EXPECT_NEAR(sk.findBone("body")->scaleX, 2, 1e-9);    // scale keys do not
}

}  // namespace
