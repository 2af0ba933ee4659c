// The game's skeleton additions: per-call listener tables, follow-ups from a 1 ms timer, and the
// process-wide tint of "Light" slots at build time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

#include "engine/core/clock.h"
#include "engine/core/runtime.h"
#include "engine/display/object.h"
#include "engine/skeleton_fixture.h"
#include "frame/skeleton_animation.h"

using namespace engine::skeleton;
using frame::ListenerTable;
using frame::SkeletonAnimation;

namespace {

class SkeletonAdditions : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("skeleton_animation_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "images");
        std::ofstream(dir / "images" / "fixture.json") << skeleton_fixture::kJson;
        runtime = std::make_unique<engine::Runtime>(clock);
        animation = std::make_unique<SkeletonAnimation>(dir, &runtime->dispatcher());
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::unique_ptr<DisplaySkeleton> build() {
        return animation->newSkeleton(animation->readSkeletonData("images/fixture.json", 1));
    }
    ListenerTable recorder(const std::string& tag) {
        ListenerTable t;
        t.onStart = [this, tag](int track) { log.push_back(tag + ":start" + std::to_string(track)); };
        t.onEnd = [this, tag](int track) { log.push_back(tag + ":end" + std::to_string(track)); };
        return t;
    }
    // The per-frame order of the game: advance, apply, world transform.
    void stepEveryFrame(DisplaySkeleton& sk, AnimationState& st, double step) {
        runtime->frameEvents().add([&sk, &st, step](const engine::FrameEvent&) {
            st.update(step);
            st.apply(sk);
            sk.updateWorldTransform();
        });
    }

    std::filesystem::path dir;
    engine::ManualClock clock;
    std::unique_ptr<engine::Runtime> runtime;
    std::unique_ptr<SkeletonAnimation> animation;
    std::vector<std::string> log;
};

TEST_F(SkeletonAdditions, ListenersRunInOrderInsideTheCall) {
    auto sk = build();
    auto st = animation->newAnimationState(*sk);
    auto a = frame::setAnimationByName(*st, 0, "turn", true, recorder("a"));
    EXPECT_EQ(log, (std::vector<std::string>{"a:start0"}));
    ListenerTable table = recorder("b");
    frame::setAnimationByName(*st, 0, "walk", true, table);
    EXPECT_EQ(log, (std::vector<std::string>{"a:start0", "a:end0", "b:start0"}));
    // The entry holds copies: changing the table afterwards reaches nothing.
    table.onEnd = [this](int) { log.push_back("changed"); };
    frame::setAnimationByName(*st, 0, "spin", true, ListenerTable{});
    EXPECT_EQ(log.back(), "b:end0");
    // An empty table: the animation plays and nothing is called.
    for (int i = 0; i < 10; ++i) {
        st->update(0.1);
        st->apply(*sk);
    }
    EXPECT_EQ(log.size(), 4u);
    EXPECT_NE(a->animation, st->getCurrent(0)->animation);
    try {
        frame::setAnimationByName(*st, 1, "Dance", false, {});
        FAIL() << "no error for a missing animation";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Animation not found: Dance");
    }
    EXPECT_EQ(st->getCurrent(1), nullptr);
}

TEST_F(SkeletonAdditions, OneShotEndsOnceAndItsFollowUpStartsFromTheTimer) {
    auto sk = build();
    auto st = animation->newAnimationState(*sk);
    stepEveryFrame(*sk, *st, 0.0625);  // exact in binary, so the end falls on a known frame
    int ends = 0;
    bool insideEnd = false;
    ListenerTable first;
    first.onEnd = [&](int track) {
        ++ends;
        insideEnd = true;
        runtime->timers().after(1, [&, track] {
            EXPECT_FALSE(insideEnd);
            frame::setAnimationByName(*st, track, "walk", true, recorder("loop"));
        });
        insideEnd = false;
    };
    frame::setAnimationByName(*st, 0, "once", false, first);
    runtime->runFrames(16);  // the 16th apply reaches the end of the 1 s animation
    EXPECT_EQ(ends, 0);
    ASSERT_NE(st->getCurrent(0), nullptr);
    runtime->runFrames(1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(st->getCurrent(0), nullptr);
    EXPECT_TRUE(log.empty());
    runtime->runFrames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"loop:start0"}));
    runtime->runFrames(100);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(st->getCurrent(0)->animation->name(), "walk");
}

TEST_F(SkeletonAdditions, LightSlotsTakeTheTintSetBeforeTheBuild) {
    auto colourOf = [](DisplaySkeleton& sk, const char* slot) { return sk.findSlot(slot)->color; };
    const Color red{1, 0, 0, 1}, green{0, 1, 0, 1};
    animation->setSlotColor(1, 0, 0, 1);
    auto a = build();
    auto b = build();  // no call in between: the last tint holds
    animation->setSlotColor(0, 1, 0, 1);
    auto c = build();
    EXPECT_EQ(colourOf(*a, "Lightarm"), red);
    EXPECT_EQ(colourOf(*b, "Lightarm"), red);
    EXPECT_EQ(colourOf(*c, "Lightarm"), green);
    // Only names that begin with "Light", capital L, are tinted.
    EXPECT_EQ(colourOf(*c, "lightglow"), (Color{0, 1, 0, 1}));  // its own colour from the file
    animation->setSlotColor(0.2, 0.2, 0.2, 1);
    auto d = build();
    EXPECT_EQ(colourOf(*d, "lightglow"), (Color{0, 1, 0, 1}));
    EXPECT_EQ(colourOf(*d, "body"), (Color{}));
    EXPECT_TRUE(SkeletonAnimation::isLightSlot("Lightchest"));
    EXPECT_TRUE(SkeletonAnimation::isLightSlot("Light"));
    EXPECT_FALSE(SkeletonAnimation::isLightSlot("Ligh"));
    EXPECT_FALSE(SkeletonAnimation::isLightSlot("ArmLight"));
}

TEST_F(SkeletonAdditions, TintSurvivesTheSetupPoseAndDrawsThroughTheSkeletonColour) {
    animation->setSlotColor(0, 0, 1, 0.5);
    auto sk = build();
    sk->setImageFactory([](const RegionAttachment&) { return engine::display::Rect::create(nullptr, 0, 0, 1, 1); });
    sk->setSkin("red");
    auto st = animation->newAnimationState(*sk);
    frame::setAnimationByName(*st, 0, "walk", true, {});
    st->update(0.5);
    st->apply(*sk);  // the colour timeline moves the slot off the tint
    EXPECT_NE(sk->findSlot("Lightarm")->color, (Color{0, 0, 1, 0.5}));
    sk->setToSetupPose();
    sk->updateWorldTransform();
    auto image = sk->imageOf(sk->findSlotIndex("Lightarm"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->fill(), (engine::display::Color{0, 0, 1, 1}));
    EXPECT_NEAR(image->alpha(), 0.5, 1e-6);
    sk->color = {0, 0, 0, 1};
    sk->updateWorldTransform();
    EXPECT_EQ(image->fill(), (engine::display::Color{0, 0, 0, 1}));
}

}  // namespace
