// Reading skeleton files: malformed input is dropped piece by piece, never crashes, and file
// copies are independent.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/skeleton/animation.h"
#include "engine/skeleton/skeleton_json.h"
#include "skeleton_fixture.h"

using namespace engine::skeleton;

namespace {

TEST(SkeletonJsonRead, RejectsWhatIsNotASkeleton) {
    // A hundred nested arrays are well-formed JSON, and the case that uses them puts a usable bone
    // in front, so the nesting depth alone has to cause the refusal.
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"not json", "{bones: ["},
        {"no bones", R"({"slots": []})"},
        {"array root", "[1, 2]"},
        {"bones all unusable", R"({"bones": [{"x": 1}, 5]})"},
        {"too deep", R"({"bones": [{"name": "root"}], "x": )" + deep + "}"},
    };
    for (auto& c : cases) {
        std::string error;
        // A refusal has two halves, a null result and a non-empty message, and both are checked
        // for each case.
        EXPECT_EQ(readSkeletonData(c.text, 1, &error), nullptr) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    engine::JsonLimits small = kSkeletonLimits;
    // The same fixture loads under the default limits, so the ten-byte cap must be what stops it.
    // The null error pointer shows that the message is optional.
    small.maxBytes = 10;
    EXPECT_EQ(readSkeletonData(skeleton_fixture::kJson, 1, nullptr, small), nullptr);
}

TEST(SkeletonJsonRead, DropsBadPiecesAndKeepsTheRest) {
    const char* text = R"({
      "bones": [{"name": "root"}, {"name": "orphan", "parent": "nobody"}, {"name": "root"},
                {"name": "a", "parent": "root", "x": "wide", "rotation": 30}],
      "slots": [{"name": "s", "bone": "a", "color": "zzzzzzzz", "attachment": "img"},
                {"name": "t", "bone": "orphan"}, {"bone": "a"}],
      "skins": {"default": {"s": {"img": {"width": 10, "height": 10}, "mesh": {"type": "mesh"}},
                            "ghost": {"x": {}}}},
      "animations": {
        "bad": {
          "bones": {"a": {"rotate": [{"time": 1, "angle": 5}, {"time": 0.5, "angle": 9}, {"time": 2, "angle": 7,
                                                                                     "curve": [1, 2]}],
                          "shear": [{"time": 0}]},
                    "orphan": {"rotate": [{"time": 0, "angle": 1}]}},
          "slots": {"s": {"attachment": [{"time": 0, "name": "img"}, {"time": 0, "name": null}]}},
          "events": [{"time": 0, "name": "undeclared"}],
          "drawOrder": [{"time": 0, "offsets": [{"slot": "s", "offset": 5}]}]
        }
      }
    })";
    auto d = readSkeletonData(text, 1);
    ASSERT_TRUE(d);
    // Four entries leave two: "orphan" names an unknown parent and the second "root" repeats a
    // name. That moves "a" to index 1.
    ASSERT_EQ(d->bones.size(), 2u);
    EXPECT_EQ(d->bones[1].name, "a");
    EXPECT_DOUBLE_EQ(d->bones[1].x, 0);  // not a number: the default
    // Slot "t" goes with its dropped bone and the third has no name, so "s" is slot 0, the index
    // the skin lookups below pass.
    ASSERT_EQ(d->slots.size(), 1u);
    EXPECT_EQ(d->slots[0].color, Color{});
    ASSERT_TRUE(d->defaultSkin);
    EXPECT_NE(d->defaultSkin->find(0, "img"), nullptr);
    EXPECT_EQ(d->defaultSkin->find(0, "mesh"), nullptr);
    auto bad = d->findAnimation("bad");
    ASSERT_TRUE(bad);
    // The key at 2 sets this value, so it is kept although its curve has two numbers instead of
    // four.
    EXPECT_DOUBLE_EQ(bad->duration(), 2);  // the out-of-order key went, the rest stayed
}

TEST(SkeletonJsonFile, ReadsOnceAndHandsOutIndependentCopies) {
    // The process id in the name keeps test processes that run at once out of each other's
    // directory.
    const auto dir = std::filesystem::temp_directory_path() / ("skeleton_json_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "images");
    { std::ofstream(dir / "images" / "fixture.json") << skeleton_fixture::kJson; }
    SkeletonJson reader(dir);
    auto a = reader.readFile("images/fixture.json", 1);
    ASSERT_TRUE(a);
    a->slots[1].color = {0, 0, 1, 1};
    // The file is parsed once: a changed file goes unseen, and the first copy's change too.
    { std::ofstream(dir / "images" / "fixture.json") << "{}"; }
    auto b = reader.readFile("images/fixture.json", 1);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->slots[1].color, (Color{1, 0, 0, 128 / 255.f}));
    EXPECT_EQ(a->findAnimation("turn"), b->findAnimation("turn"));  // animations are shared
    EXPECT_EQ(reader.readFile("images/missing.json", 1), nullptr);
    // The file now holds {}, which has no bones. A null result therefore proves that scale 2 was
    // not served from the data kept for scale 1.
    EXPECT_EQ(reader.readFile("images/fixture.json", 2), nullptr);  // another scale reads anew
    std::filesystem::remove_all(dir);
}

}  // namespace
