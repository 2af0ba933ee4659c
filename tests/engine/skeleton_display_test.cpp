// Drawing a skeleton into its group: each image covers its attachment's corners, images are made
// once per slot and attachment, stacked in draw order and tinted skeleton colour times slot colour.
#include <gtest/gtest.h>

#include <map>

#include "engine/display/object.h"
#include "engine/skeleton/animation.h"
#include "engine/skeleton/skeleton_display.h"
#include "engine/skeleton/skeleton_json.h"
#include "skeleton_fixture.h"

using namespace engine::skeleton;
namespace display = engine::display;

namespace {

// The skeleton draws into a group under root, using images from a factory that counts how often
// each path is asked for. root and data are declared before sk, so they are destroyed after it.
class SkeletonDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        data = readSkeletonData(skeleton_fixture::kJson, 1);
        ASSERT_TRUE(data);
        sk = std::make_unique<DisplaySkeleton>(data, root.get());
        sk->setImageFactory([this](const RegionAttachment& att) -> std::shared_ptr<display::Object> {
            ++made[att.path];
            // Made 1 by 1 and without a parent: the skeleton is expected to size the image to its
            // attachment and put it into its group itself.
            auto r = display::Rect::create(nullptr, 0, 0, 1, 1);
            r->setName(att.path);
            return r;
        });
        ASSERT_TRUE(sk->setSkin("red"));
        // Places the images for the first time, so tests can ask for them by slot right away.
        sk->updateWorldTransform();
    }
    // Names of the visible images from back to front; hidden ones stay in the group and are left
    // out.
    std::vector<std::string> stack() const {
        std::vector<std::string> out;
        for (auto& c : sk->group()->children())
            if (c->isVisible()) out.push_back(c->name());
        return out;
    }
    // The image's corners, through its display transform, must be the attachment's world corners
    // with y turned downwards.
    void expectCovers(int slot) {
        auto image = sk->imageOf(slot);
        ASSERT_TRUE(image) << slot;
        const Slot& s = sk->slots()[static_cast<std::size_t>(slot)];
        const Quad q = regionWorldQuad(*s.attachment(), s.bone());
        const double w = image->width() / 2, h = image->height() / 2;
        // Display y grows downwards, so (-w, h) is the lower left corner on screen. The order runs
        // from there to lower right, upper right and upper left, and must match the order of the
        // quad.
        const display::Point corners[4] = {{-w, h}, {w, h}, {w, -h}, {-w, -h}};
        for (int i = 0; i < 4; ++i) {
            const display::Point p = image->localTransform().apply(corners[i]);
            EXPECT_NEAR(p.x, q.x[i], 1e-6) << "slot " << slot << " corner " << i;
            EXPECT_NEAR(p.y, -q.y[i], 1e-6) << "slot " << slot << " corner " << i;
        }
    }

    std::shared_ptr<display::Group> root = display::Group::create();
    std::shared_ptr<SkeletonData> data;
    std::unique_ptr<DisplaySkeleton> sk;
    std::map<std::string, int> made;
};

TEST_F(SkeletonDisplay, ImagesCoverTheirAttachmentsInAnyPose) {
    EXPECT_EQ(sk->group()->parent(), root.get());
    EXPECT_EQ(stack(), (std::vector<std::string>{"torso", "red/arm", "glow"}));
    auto arm = sk->imageOf(1);
    ASSERT_TRUE(arm);
    EXPECT_DOUBLE_EQ(arm->width(), 30);
    EXPECT_DOUBLE_EQ(arm->height(), 10);
    EXPECT_NEAR(arm->x(), 60, 1e-9);
    EXPECT_NEAR(arm->y(), -25, 1e-9);
    EXPECT_NEAR(arm->rotation(), -90, 1e-9);  // a quarter turn anticlockwise on screen
    sk->flipX = true;
    sk->updateWorldTransform();
    // A half turn with a mirrored y would cover the same corners, so expectCovers could not tell
    // the two apart; scale and rotation are checked directly.
    EXPECT_NEAR(sk->imageOf(0)->xScale(), -1, 1e-9);  // a flip shows as a mirrored x, not a half turn
    EXPECT_NEAR(sk->imageOf(0)->rotation(), 0, 1e-9);
    auto turn = data->findAnimation("turn");
    for (bool flip : {false, true}) {
        sk->flipX = flip;
        for (double t : {0.0, 0.3, 0.7}) {
            turn->apply(*sk, -1, t, false, nullptr);
            // Set after apply, so the animation cannot overwrite it. At 0.7 this tilts the whole
            // skeleton by 17.5 degrees, which tests the images at angles other than quarter turns.
            sk->findBone("root")->rotation = 25 * t;
            sk->updateWorldTransform();
            for (int slot : {0, 1, 2}) expectCovers(slot);
        }
    }
    // flipX is still true from the last round of the loop, so this checks both flips together.
    sk->flipY = true;
    sk->updateWorldTransform();
    expectCovers(1);
}

TEST_F(SkeletonDisplay, ImagesAreMadeOncePerSlotAndAttachment) {
    auto walk = data->findAnimation("walk");
    // The times repeat and go backwards, so images seen before come up again and must be reused,
    // not made anew.
    const double times[] = {0.1, 0.6, 0.6, 0.8, 0.1, 0.6};
    const std::vector<std::string> stacks[] = {
        {"torso", "red/arm", "glow", "eye1"}, {"red/arm", "glow", "torso", "eye2"},
        {"red/arm", "glow", "torso", "eye2"}, {"red/arm", "glow", "torso"},
        {"torso", "red/arm", "glow", "eye1"}, {"red/arm", "glow", "torso", "eye2"},
    };
    for (int i = 0; i < 6; ++i) {
        walk->apply(*sk, -1, times[i], false, nullptr);
        // Step 4 goes from 0.8 back to 0.1 while the slots are still in the later order. Putting
        // the plain order back by hand lets torso stand at the back again, as expected.
        if (times[i] < 0.5) sk->drawOrder() = {0, 1, 2, 3};
        sk->updateWorldTransform();
        EXPECT_EQ(stack(), stacks[i]) << "step " << i;
    }
    for (auto& [path, count] : made) EXPECT_EQ(count, 1) << path;
    // Five images for four slots: torso, red/arm and glow, plus eye1 and eye2, which take turns in
    // one slot.
    EXPECT_EQ(sk->imagesMade(), 5u);
    // A skin change makes the new skin's image and hides the old one.
    sk->setSkin("blue");
    sk->updateWorldTransform();
    EXPECT_EQ(made["blue/arm-frame"], 1);
    EXPECT_FALSE(sk->group()->findByName("red/arm")->isVisible());
}

TEST_F(SkeletonDisplay, TintIsSkeletonColourTimesSlotColour) {
    auto arm = sk->imageOf(1);
    auto glow = sk->imageOf(2);
    EXPECT_EQ(arm->fill(), (display::Color{1, 0, 0, 1}));
    // The slot's alpha goes to the image's own alpha, while the fill keeps an alpha of 1; applied
    // in both places it would count twice.
    EXPECT_NEAR(arm->alpha(), 128 / 255.0, 1e-6);
    sk->color = {0.5, 0.5, 1, 0.5};
    sk->updateWorldTransform();
    // Each channel is multiplied separately: the slot's pure green times (0.5, 0.5, 1) leaves 0.5
    // green and nothing else.
    EXPECT_EQ(glow->fill(), (display::Color{0, 0.5, 0, 1}));
    EXPECT_NEAR(glow->alpha(), 0.5, 1e-6);
    sk->color = {0, 0, 0, 1};
    sk->updateWorldTransform();
    EXPECT_EQ(arm->fill(), (display::Color{0, 0, 0, 1}));
}

TEST_F(SkeletonDisplay, SurvivesAMissingFactoryImageAndARemovedGroup) {
    DisplaySkeleton bare(data);
    bare.setSkin("red");
    bare.updateWorldTransform();  // no factory: nothing drawn, nothing breaks
    EXPECT_EQ(bare.group()->numChildren(), 0u);
    sk->imageOf(1)->removeSelf();
    sk->updateWorldTransform();
    // An image removed from outside is forgotten and not made again by the update.
    EXPECT_EQ(sk->imageOf(1), nullptr);
    sk->group()->removeSelf();
    // Updating after the group is gone must neither fail nor bring the group back.
    sk->updateWorldTransform();
    EXPECT_TRUE(sk->group()->isRemoved());
}

}  // namespace
