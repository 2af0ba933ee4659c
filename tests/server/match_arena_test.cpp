/*
 * Checks how a map in JSON becomes an arena and whether fighters can stand in it. The first tests
 * edit a fresh fixture map and parse it, so that one change at a time decides the outcome; a
 * failure is expected as an empty result plus an error text. The last test loads map files by id
 * from the asset directory and ties the loader to the physics, by finding the surface under a
 * spawn point and then letting a body rest there.
 */
#include <gtest/gtest.h>

#include "server/match_world.h"
#include "support/match_fixture.h"

namespace {

using matchtest::json;
using server::Arena;
using server::SolidKind;

TEST(MatchArena, ReadsTypedObjectsAndSpawnPointsInMapUnits) {
    const Arena a = matchtest::fixtureArena();
    EXPECT_EQ(a.width(), 2560);
    EXPECT_EQ(a.height(), 1280);
    ASSERT_EQ(a.solids().size(), 9u);  // the object of an unknown type is left out
    const auto& slope = a.solids()[7];
    EXPECT_EQ(slope.kind, SolidKind::Slope);
    ASSERT_EQ(slope.polygon.size(), 3u);
    EXPECT_EQ(slope.polygon[2].x, 2028);
    EXPECT_EQ(slope.polygon[2].y, 896);
    EXPECT_EQ(slope.left, 1900);
    EXPECT_EQ(slope.top, 896);
    EXPECT_EQ(a.solids()[0].kind, SolidKind::Side);
    EXPECT_EQ(a.solids()[2].kind, SolidKind::Platform);
    EXPECT_EQ(a.solids()[3].kind, SolidKind::Ground);
    ASSERT_EQ(a.spawns().size(), 3u);
    EXPECT_EQ(a.spawns()[1].x, 896);
    EXPECT_EQ(a.spawns()[1].y, 653);
}

TEST(MatchArena, TheTypeIsReadFromEitherPropertyFormAndTheObjectsOwnField) {
    const json forms[] = {
        {{"properties", json::array({{{"name", "type"}, {"type", "string"}, {"value", "platform"}}})}},
        {{"properties", {{"type", "platform"}}}},
        {{"type", "platform"}},
        {{"class", "platform"}},
    };
    for (const json& form : forms) {
        json map = matchtest::fixtureMap();
        json obj = {{"x", 10}, {"y", 20}, {"width", 30}, {"height", 40}};
        // The forms carry the type in different places; merging each into the same rectangle
        // leaves that as the sole difference between the runs.
        obj.update(form);
        map["layers"][1]["objects"] = json::array({obj});
        std::string error;
        auto a = Arena::fromJson(map, error);
        ASSERT_TRUE(a) << error << " " << form;
        ASSERT_EQ(a->solids().size(), 1u) << form;
        EXPECT_EQ(a->solids()[0].kind, SolidKind::Platform) << form;
        // x 10 plus width 30 gives the right edge.
        EXPECT_EQ(a->solids()[0].right, 40) << form;
    }
}

TEST(MatchArena, AMapItCannotPlayOnIsAnError) {
    json noSpawns = matchtest::fixtureMap();
    noSpawns["layers"][2]["objects"] = json::array();
    json nothingToStand = matchtest::fixtureMap();
    nothingToStand["layers"][1]["objects"] = json::array();
    json noSize = matchtest::fixtureMap();
    noSize.erase("tilewidth");
    // Four separate causes: no spawn points, no solids, no tile width, and a root that is an array
    // instead of an object.
    for (const json& map : {noSpawns, nothingToStand, noSize, json::array()}) {
        std::string error;
        EXPECT_FALSE(Arena::fromJson(map, error));
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    EXPECT_FALSE(Arena::loadMap(KR_ASSET_DIR, "M7", error));
    EXPECT_NE(error.find("M7"), std::string::npos);
    EXPECT_FALSE(Arena::loadFile("/nonexistent/map.json", error));
}

// The stand-in arenas the client draws: each of the six loads, and a fighter put at any of its spawn
// points stands there (feet exactly on a surface) without falling.
TEST(MatchArena, EverySpawnPointOfTheSixArenasStandsOnSomething) {
    const server::Physics ph;
    for (const char* id : {"M1", "M2", "M3", "M4", "M5", "M6"}) {
        std::string error;
        auto a = Arena::loadMap(KR_ASSET_DIR, id, error);
        ASSERT_TRUE(a) << error;
        EXPECT_EQ(a->name(), id);
        EXPECT_EQ(a->spawns().size(), 10u) << id;
        for (const auto& p : a->spawns()) {
            // A spawn point gives the body's centre, so half the height is added to reach the
            // feet; the search spans the body's full width and one unit either side of the feet.
            const double feet = p.y + ph.halfHeight;
            const auto s = server::surfaceBetween(*a, p.x - ph.halfWidth, p.x + ph.halfWidth, feet - 1, feet + 1);
            ASSERT_TRUE(s) << id << " spawn " << p.x << "," << p.y;
            EXPECT_DOUBLE_EQ(*s, feet) << id;
            server::Body b{p.x, p.y};
            // A hundred steps of 0.01 make one second of physics, long enough for a body without
            // support to drop visibly.
            for (int i = 0; i < 100; ++i) server::moveBody(*a, ph, b, 0.01);
            EXPECT_TRUE(b.onGround) << id;
            EXPECT_DOUBLE_EQ(b.y, p.y) << id;
        }
    }
}

}  // namespace
