// The game's skeleton additions: per-call listener tables, follow-ups from a 1 ms timer, and the
// process-wide tint of "Light" slots at build time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

#include "engine/core/clock.h"
#include "engine/core/runtime.h"
#include "engine/display/image.h"
#include "engine/display/object.h"
#include "engine/display/renderer.h"
#include "engine/display/stage.h"
#include "engine/skeleton_fixture.h"
#include "frame/skeleton_animation.h"

using namespace engine::skeleton;
using frame::ListenerTable;
using frame::SkeletonAnimation;

namespace {

// Each test gets its own temporary asset directory, manual clock, runtime and animation front end.
// The handlers made by recorder() append to the shared log, so one vector shows the order of calls
// across several animations.
class SkeletonAdditions : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run at the same time from deleting
        // each other's files in TearDown.
        dir = std::filesystem::temp_directory_path() / ("skeleton_animation_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "images");
        // The stream is a temporary, destroyed at the end of this statement, so the JSON is
        // flushed and closed before build() reads it.
        std::ofstream(dir / "images" / "fixture.json") << skeleton_fixture::kJson;
        runtime = std::make_unique<engine::Runtime>(clock);
        animation = std::make_unique<SkeletonAnimation>(dir, &runtime->dispatcher());
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Reading and building happen in one call, so a tint set before build() is in force for both
    // steps.
    std::unique_ptr<DisplaySkeleton> build() {
        return animation->newSkeleton(animation->readSkeletonData("images/fixture.json", 1));
    }
    ListenerTable recorder(const std::string& tag) {
        ListenerTable t;
        // The tag is captured by value because the handlers outlive this call, while this refers
        // to the fixture's log. Tag "a" on track 0 gives "a:start0".
        t.onStart = [this, tag](int track) { log.push_back(tag + ":start" + std::to_string(track)); };
        t.onEnd = [this, tag](int track) { log.push_back(tag + ":end" + std::to_string(track)); };
        return t;
    }
    // The per-frame order of the game: advance, apply, world transform.
    void stepEveryFrame(DisplaySkeleton& sk, AnimationState& st, double step) {
        // The skeleton and state are captured by reference and the handler is not removed, so both
        // must stay alive for as long as the test runs frames.
        runtime->frameEvents().add([&sk, &st, step](const engine::FrameEvent&) {
            st.update(step);
            st.apply(sk);
            sk.updateWorldTransform();
        });
    }

    std::filesystem::path dir;
    engine::ManualClock clock;
    // Members are destroyed in reverse order, so the animation goes before the runtime whose
    // dispatcher it was given. Keep this order when adding members.
    std::unique_ptr<engine::Runtime> runtime;
    std::unique_ptr<SkeletonAnimation> animation;
    std::vector<std::string> log;
};

// Replacing an entry calls the old onEnd first and then the new onStart, both before
// setAnimationByName returns. That is why the log can be checked right after each call, with no
// frame run in between.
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
    // The four entries are a:start0, a:end0, b:start0 and b:end0. "spin" has no handlers, so ten
    // updates of 0.1 s add nothing.
    EXPECT_EQ(log.size(), 4u);
    // The first entry can still be read after two replacements: it names "turn" while the track
    // now plays "spin".
    EXPECT_NE(a->animation, st->getCurrent(0)->animation);
    try {
        frame::setAnimationByName(*st, 1, "Dance", false, {});
        FAIL() << "no error for a missing animation";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Animation not found: Dance");
    }
    // The failed lookup throws before anything is placed on track 1, so a wrong name leaves the
    // track empty.
    EXPECT_EQ(st->getCurrent(1), nullptr);
}

TEST_F(SkeletonAdditions, OneShotEndsOnceAndItsFollowUpStartsFromTheTimer) {
    auto sk = build();
    auto st = animation->newAnimationState(*sk);
    stepEveryFrame(*sk, *st, 0.0625);  // exact in binary, so the end falls on a known frame
    int ends = 0;
    // This is true just while the onEnd handler is running. The timer callback checks it to prove
    // that the follow-up was deferred and not run from within the handler.
    bool insideEnd = false;
    ListenerTable first;
    first.onEnd = [&](int track) {
        ++ends;
        insideEnd = true;
        // The track is copied because it is a parameter of a handler that has returned by the time
        // the timer fires. The other captures are test locals or the fixture, which are still
        // alive then.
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
    // The end has been reported, but the follow-up is still waiting on its 1 ms timer, so the
    // recorder has seen no start yet.
    EXPECT_TRUE(log.empty());
    runtime->runFrames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"loop:start0"}));
    runtime->runFrames(100);
    // Another 100 frames are 6.25 s of the looping "walk". The finished one-shot must not report
    // its end again in that time.
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(st->getCurrent(0)->animation->name(), "walk");
}

// The tint is taken when a skeleton is built and stays with it: a and b remain red after the tint
// becomes green, and just c, built later, is green.
TEST_F(SkeletonAdditions, LightSlotsTakeTheTintSetBeforeTheBuild) {
    // The colour is returned by value, so comparisons use a copy. The slot must exist, since the
    // lookup result is dereferenced without a check.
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
    // The file's colour for "lightglow" equals the green tint, so skeleton c alone cannot show
    // whether that slot was tinted. Building with grey separates the two cases.
    animation->setSlotColor(0.2, 0.2, 0.2, 1);
    auto d = build();
    EXPECT_EQ(colourOf(*d, "lightglow"), (Color{0, 1, 0, 1}));
    EXPECT_EQ(colourOf(*d, "body"), (Color{}));
    EXPECT_TRUE(SkeletonAnimation::isLightSlot("Lightchest"));
    // These are the limits of the prefix rule: the bare five letters count, four letters do not,
    // and "Light" later in the name does not.
    EXPECT_TRUE(SkeletonAnimation::isLightSlot("Light"));
    EXPECT_FALSE(SkeletonAnimation::isLightSlot("Ligh"));
    EXPECT_FALSE(SkeletonAnimation::isLightSlot("ArmLight"));
}

// The tint acts as the slot's setup colour. An animation may move the slot away from it, and
// setToSetupPose() brings back the tint rather than the colour in the file.
TEST_F(SkeletonAdditions, TintSurvivesTheSetupPoseAndDrawsThroughTheSkeletonColour) {
    animation->setSlotColor(0, 0, 1, 0.5);
    auto sk = build();
    // Any drawable will do, as the test reads only fill and alpha, so every attachment gets a 1 by
    // 1 rectangle and no atlas is needed.
    sk->setImageFactory([](const RegionAttachment&) { return engine::display::Rect::create(nullptr, 0, 0, 1, 1); });
    sk->setSkin("red");
    auto st = animation->newAnimationState(*sk);
    frame::setAnimationByName(*st, 0, "walk", true, {});
    st->update(0.5);
    st->apply(*sk);  // the colour timeline moves the slot off the tint
    EXPECT_NE(sk->findSlot("Lightarm")->color, (Color{0, 0, 1, 0.5}));
    sk->setToSetupPose();
    // The pose reset changes slot values. This call carries them over to the image, so it has to
    // come before the fill and alpha are read.
    sk->updateWorldTransform();
    auto image = sk->imageOf(sk->findSlotIndex("Lightarm"));
    ASSERT_TRUE(image);
    // The tint (0, 0, 1, 0.5) is split on the image: red, green and blue go to the fill with alpha
    // 1, and 0.5 becomes the image's own alpha.
    EXPECT_EQ(image->fill(), (engine::display::Color{0, 0, 1, 1}));
    EXPECT_NEAR(image->alpha(), 0.5, 1e-6);
    sk->color = {0, 0, 0, 1};
    sk->updateWorldTransform();
    // Slot and skeleton colours multiply: (0, 0, 1) times (0, 0, 0) is black. The same image
    // object is checked again, so the update reaches the existing image.
    EXPECT_EQ(image->fill(), (engine::display::Color{0, 0, 0, 1}));
}

}  // namespace

// --- the generated skeleton files ---------------------------------------------------------------

namespace {

namespace display = engine::display;

// One row of requirements for a skeleton file. Empty skins mean that neither skins nor Light slots
// are required, so a fighter's row must name at least one skin for its colour slots to be checked.
struct SkeletonAsset {
    const char* file;
    const char* atlas;
    std::vector<std::string> skins;
    std::vector<std::string> animations;
    std::vector<std::string> slots;
};

// This list is shared by the fighter rows, so a name added here becomes required in each fighter's
// file. It must stay above kAssets, which copies it during static initialisation in order of
// definition.
const std::vector<std::string> kFighterAnimations = {"Spawn",         "Death",        "Run",         "Idle1_glow",
                                                     "Jump_vertical", "Shoot",        "Idle1",       "Idle2",
                                                     "Celebration",   "Celebration1", "Celebration2"};

// The atlas path is listed rather than derived from the JSON path because the two differ in case
// or in name, such as Heavygunner.json with heavyGunner.png and Bullethit.json with gethit.png.
const SkeletonAsset kAssets[] = {
    {"images/character/Robo.json",
     "images/character/Robo.png",
     {"Robowithoutgun", "Robowith", "LaserRobot"},
     kFighterAnimations,
     {"Head"}},
    {"images/character/Heavygunner.json",
     "images/character/heavyGunner.png",
     {"Heavygunner1"},
     kFighterAnimations,
     {"Head"}},
    {"images/character/Femaleheavy.json",
     "images/character/femaleHeavy.png",
     {"Femaleheavy1"},
     kFighterAnimations,
     {"Head"}},
    {"images/character/Sniper.json", "images/character/sniper.png", {"Sniper"}, kFighterAnimations, {"Head"}},
    {"images/character/Archer.json", "images/character/archer.png", {"Archer1"}, kFighterAnimations, {"Head"}},
    {"images/character/Shotgunner.json",
     "images/character/shotGunner.png",
     {"Shotgunner"},
     kFighterAnimations,
     {"Head"}},
    {"images/character/Tribalgirl.json",
     "images/character/tribalgirl.png",
     {"Tribalgirl"},
     kFighterAnimations,
     {"Head"}},
    {"images/character/Dualgunner.json",
     "images/character/dualgunner.png",
     {"Dualgunner"},
     kFighterAnimations,
     {"Head"}},
    {"images/character/bullets/Bullethit.json",
     "images/character/bullets/gethit.png",
     {},
     {"Bullethit"},
     {"Bullethit"}},
    {"images/ingame/Gamestartend.json", "images/ingame/gameStartEndAnimation.png", {}, {"Gamestart", "Timeup"}, {}},
    {"images/levelup/Levelupeffect.json",
     "images/levelup/levelupanimation.png",
     {},
     {"Levelupstart", "Leveluploop"},
     {}},
    {"images/character/Unlockhero.json", "images/character/unlock.png", {}, {"Unlockhero1", "Unlockhero2"}, {}},
};

TEST(SkeletonAssets, EveryFileHoldsWhatTheGamePlaysAndItsAtlasEveryFrame) {
    SkeletonAnimation animation;
    for (const SkeletonAsset& asset : kAssets) {
        SCOPED_TRACE(asset.file);
        auto data = animation.readSkeletonData(asset.file, 1);
        // A missing file ends the whole test, as the checks below need the data, so later rows are
        // not looked at until it is built.
        ASSERT_TRUE(data) << "missing; build the assets target";
        for (auto& skin : asset.skins) EXPECT_NE(data->findSkin(skin), nullptr) << skin;
        for (auto& name : asset.animations) {
            auto a = data->findAnimation(name);
            ASSERT_TRUE(a) << name;
            // An animation that exists but has no length would pass the lookup, so the duration is
            // checked as well.
            EXPECT_GT(a->duration(), 0) << name;
        }
        for (auto& slot : asset.slots) EXPECT_GE(data->findSlot(slot), 0) << slot;
        if (!asset.skins.empty()) {
            int light = 0;
            for (auto& s : data->slots) light += SkeletonAnimation::isLightSlot(s.name);
            EXPECT_GT(light, 0) << "a fighter without Light slots cannot show its colour";
        }
        auto sheet = display::loadSheetData(display::sheetDataPathFor(asset.atlas));
        ASSERT_TRUE(sheet) << asset.atlas;
        int attachments = 0;
        // This walks the skins in the file, not those listed in the row, so attachments of
        // unlisted skins need atlas frames too, also in files whose row names no skin.
        for (auto& entry : data->skins) {
            const std::string& skinName = entry.first;
            entry.second->forEach([&](int, const std::string&, const RegionAttachment& att) {
                ++attachments;
                EXPECT_TRUE(sheet->frameIndex.count(att.path)) << skinName << ": no frame " << att.path;
            });
        }
        // With no attachments the frame check above would pass without testing anything, so at
        // least one is required.
        EXPECT_GT(attachments, 0);
    }
}

// A stand-in fighter drawn headless in two player colours: only its "Light" parts change.
TEST(SkeletonScreenshot, FighterInTwoTintsChangesOnlyItsLightParts) {
    // The same fighter is captured twice in the same pose with different tints, and the two
    // buffers are compared pixel by pixel. Any difference must lie inside a Light slot, and the
    // changed pixels must lean towards the tint used.
    display::Stage stage;
    display::RendererOptions options;
    options.headless = true;
    auto renderer = display::Renderer::create(stage, options);
    ASSERT_TRUE(renderer);
    const std::string atlas = "images/character/Robo.png";
    auto table = display::loadSheetData(display::sheetDataPathFor(atlas));
    ASSERT_TRUE(table) << "missing; build the assets target";
    auto sheet = display::ImageSheet::load(atlas, *table);
    ASSERT_TRUE(sheet);

    SkeletonAnimation animation;
    struct Shot {
        display::PixelBuffer pixels;
        std::vector<display::Bounds> light;  // capture pixels covered by Light slots
    };
    auto shoot = [&](double r, double g, double b, const char* file) {
        // The tint has to be set before newSkeleton(), because a skeleton keeps the one in force
        // when it was built.
        animation.setSlotColor(r, g, b, 1);
        auto sk =
            animation.newSkeleton(animation.readSkeletonData("images/character/Robo.json", 1), stage.root().get());
        sk->setImageFactory(
            [&](const RegionAttachment& att) { return display::Image::fromSheet(nullptr, sheet, att.path); });
        sk->group()->setPosition(480, 400);
        sk->flipX = true;
        sk->setToSetupPose();
        // EXPECT is used inside this lambda because it returns a Shot: the fatal ASSERT forms
        // expand to a plain return and would not compile here.
        EXPECT_TRUE(sk->setSkin("Robowith"));
        sk->updateWorldTransform();
        Shot shot;
        display::CaptureOptions capture;
        // Without clipping, the capture covers the whole group wherever it stands, so its top left
        // pixel matches the corner of the group's bounds, which the offsets below rely on.
        capture.clipToScreen = false;
        auto pixels = renderer->capture(*sk->group(), capture);
        EXPECT_TRUE(pixels);
        if (pixels) shot.pixels = *pixels;
        const display::Bounds whole = sk->group()->contentBounds();
        for (std::size_t i = 0; i < sk->slots().size(); ++i) {
            auto image = sk->imageOf(static_cast<int>(i));
            if (!image || !SkeletonAnimation::isLightSlot(sk->slots()[i].data().name)) continue;
            display::Bounds bb = image->contentBounds();
            // Stage bounds become capture pixels by subtracting the group's corner, with one pixel
            // of margin for partly covered edges. With whole.xMin at 400, a slot from 430 to 450
            // becomes 29 to 51.
            shot.light.push_back(display::Bounds::of(bb.xMin - whole.xMin - 1, bb.yMin - whole.yMin - 1,
                                                     bb.xMax - whole.xMin + 1, bb.yMax - whole.yMin + 1));
        }
        const auto dir = std::filesystem::path(KR_BINARY_DIR) / "screenshots";
        std::filesystem::create_directories(dir);
        shot.pixels.savePng(dir / file);
        // The group leaves the stage so that the next shot does not share it with this fighter.
        sk->group()->removeSelf();
        return shot;
    };
    const Shot red = shoot(1, 0, 0, "fighter_red.png");
    const Shot blue = shoot(0, 0.3, 1, "fighter_blue.png");
    // The comparison uses one x and y for both buffers, so they must be the same size.
    ASSERT_EQ(red.pixels.width, blue.pixels.width);
    ASSERT_EQ(red.pixels.height, blue.pixels.height);
    ASSERT_FALSE(red.light.empty());

    int changed = 0, same = 0, outside = 0, redder = 0, bluer = 0;
    for (int y = 0; y < red.pixels.height; ++y) {
        for (int x = 0; x < red.pixels.width; ++x) {
            const auto a = red.pixels.at(x, y), b = blue.pixels.at(x, y);
            // Pixels empty in both shots are skipped. Counting the background as unchanged would
            // make the same > changed check pass too easily.
            if (a.a == 0 && b.a == 0) continue;
            if (a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a) {
                ++same;
                continue;
            }
            ++changed;
            bool inLight = false;
            // The pixel's centre is tested, hence the half. The boxes of the red shot serve for
            // both, as pose and position are equal.
            for (auto& l : red.light) inLight = inLight || l.contains({x + 0.5, y + 0.5});
            outside += !inLight;
            // The margin of 100 ignores greyish pixels: red 180 with blue 60 counts, since 180 >
            // 160, but red 150 with blue 60 does not.
            redder += a.r > a.b + 100;
            bluer += b.b > b.r + 100;
        }
    }
    // This minimum keeps the checks below from passing when the tint changed next to nothing.
    EXPECT_GT(changed, 100);
    EXPECT_EQ(outside, 0) << "pixels outside the Light slots changed with the tint";
    EXPECT_GT(same, changed) << "the rest of the body keeps its colours";
    EXPECT_GT(redder, changed / 2);
    EXPECT_GT(bluer, changed / 2);
}

}  // namespace
