// The six generated arenas: they load, have what the match and the stand-in server read, and look
// like an arena when drawn the way the match scene draws them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "engine/core/runtime.h"
#include "engine/display/renderer.h"
#include "engine/display/stage.h"
#include "engine/physics/display_body.h"
#include "engine/tilemap/tilemap.h"

using namespace engine;
using namespace engine::tilemap;

namespace {

const char* const kArenas[] = {"Vexillvl1_v1", "Vexillvl1_v2", "Vexillvl1_v3",
                               "Vexillvl2_v1", "Vexillvl2_v2", "Vexillvl2_v3"};
// Half the height of the fighter's body box, which runs from -115 to 115 around its centre in the
// fixtures below. A spawn point marks that centre, so the feet are at spawn.y + 115, with y
// growing downwards.
constexpr double kFighterHalfHeight = 115;

std::string arenaPath(const std::string& name) { return std::string(KR_ASSET_DIR) + "/data/map/" + name + ".json"; }

// The platform a spawn point stands on: its x within the platform, the body's bottom on its top.
const MapObject* platformUnder(const TileMap& map, const MapObject& spawn) {
    // Both ends of the platform count as on it, and the height must match to within rounding: a
    // platform with its top at y 800 needs a spawn point at y 685. If several platforms fit, the
    // first in the map's order is taken. The pointer returned refers to the map's own object, so
    // the map must outlive it.
    for (const auto& o : map.objects())
        if (o.property("type") == "platform" && spawn.x >= o.x && spawn.x <= o.x + o.width &&
            std::abs(spawn.y + kFighterHalfHeight - o.y) < 1e-9)
            return &o;
    // Null means the spawn point hangs in the air or is sunk into something; the caller asserts on
    // it before reading the name.
    return nullptr;
}

}  // namespace

// The parameter is the bare arena name; arenaPath adds the directory and the extension.
class ArenaAssets : public ::testing::TestWithParam<const char*> {};

TEST_P(ArenaAssets, LoadsWithTypedBodiesWallsSlopeAndTenSpawnPointsOnPlatforms) {
    ManualClock clock;
    Runtime rt{clock};
    physics::World world{rt.dispatcher()};
    // The runFrames call near the end of the test is what moves this world on and brings the
    // contacts about, so the world has to be attached to the runtime first.
    world.attach(rt);
    LoadOptions opts;
    // With a world given, the load also makes the physics bodies checked below. The screenshot
    // test gives none, as it only draws.
    opts.world = &world;
    opts.requiredLayers = {"PlayerLayer"};
    auto map = TileMap::load(arenaPath(GetParam()), opts);
    ASSERT_TRUE(map);
    EXPECT_TRUE(map->layer("PlayerLayer"));
    EXPECT_GT(map->tileCount(), 0u);

    const std::set<std::string> types = {"platform", "ground", "side", "slope"};
    std::map<std::string, int> count;
    std::set<double> levels;
    bool wallLeft = false, wallRight = false;
    std::vector<const MapObject*> spawns;
    for (const auto& o : map->objects()) {
        SCOPED_TRACE(o.name);
        // Spawn points are bare positions, so they are set aside here, before the checks that
        // demand a known type and a body.
        if (o.layer == "SpawnPoints") {
            EXPECT_EQ(o.shape, ObjectShape::Point);
            EXPECT_FALSE(o.body);
            spawns.push_back(&o);
            continue;
        }
        EXPECT_TRUE(types.count(o.property("type"))) << "type \"" << o.property("type") << "\"";
        ASSERT_TRUE(o.body);
        // The type has to be on the body as well as on the map object, because a collision
        // listener is handed the other body and reads the type from there, as the one below does.
        EXPECT_EQ(o.body->property("type"), o.property("type"));
        ++count[o.property("type")];
        // A set of top edges, so platforms side by side at one height count as a single level.
        if (o.property("type") == "platform") levels.insert(o.y);
        if (o.property("type") == "side") {
            // One object per side is enough: it must reach the map's edge or go past it, and be at
            // least as tall as the whole map.
            wallLeft = wallLeft || (o.x <= 0 && o.height >= map->pixelHeight());
            wallRight = wallRight || (o.x + o.width >= map->pixelWidth() && o.height >= map->pixelHeight());
        }
    }
    EXPECT_TRUE(wallLeft && wallRight);
    EXPECT_GE(count["slope"], 1);
    EXPECT_GE(count["ground"], 1);
    EXPECT_GE(levels.size(), 4u) << "a floor and several levels of platforms";

    ASSERT_EQ(spawns.size(), 10u);
    std::set<std::pair<double, double>> places;
    for (std::size_t i = 0; i < spawns.size(); ++i) {
        const MapObject& s = *spawns[i];
        SCOPED_TRACE(s.name);
        // The names count from 1 in the map's order, so index 0 must be "spawn1" and index 9
        // "spawn10".
        EXPECT_EQ(s.name, "spawn" + std::to_string(i + 1));
        const MapObject* p = platformUnder(*map, s);
        ASSERT_TRUE(p);
        EXPECT_EQ(s.property("platform"), p->name);
        // Equal positions collapse in the set, so a size of 10 afterwards proves that no two spawn
        // points coincide.
        places.insert({s.x, s.y});
    }
    EXPECT_EQ(places.size(), 10u);

    // A fighter's feet sensor at each spawn point touches its platform at once.
    std::vector<std::string> touched(spawns.size());
    for (std::size_t i = 0; i < spawns.size(); ++i) {
        // The proxy goes into PlayerLayer so that its position is in the same coordinates as the
        // spawn points. What collides is the boxes in the definition, not the size of this
        // rectangle.
        auto proxy = display::Rect::create(map->layer("PlayerLayer").get(), spawns[i]->x, spawns[i]->y, 50, 115);
        physics::BodyDef def;
        def.fixedRotation = true;
        // The order matters, since the listener tells the fixtures apart by number, counting from
        // 1: the solid body is 1, the feet sensor 2, the head sensor 3. The solid box ends exactly
        // on the platform's top at 115, and the feet sensor reaches 2 units further, into the
        // platform.
        def.fixtures = {physics::FixtureDef{.shape = physics::Box{-50, -115, 50, 115}, .friction = 0.1, .group = -2},
                        physics::FixtureDef{.shape = physics::Box{-50, 115, 50, 117}, .sensor = true},
                        physics::FixtureDef{.shape = physics::Box{-50, -118, 50, -115}, .sensor = true}};
        auto body = physics::addBody(world, proxy, def);
        ASSERT_TRUE(body);
        // The index is captured by value because the listener runs after this loop has ended; the
        // vector is captured by reference and outlives the frames run below.
        body->addCollisionListener([&touched, i](const physics::Collision& c) {
            if (c.phase == physics::CollisionPhase::Began && c.selfElement == 2 &&
                c.other->property("type") == "platform")
                touched[i] = c.other->property("type");
        });
    }
    rt.runFrames(2);
    // An entry is still empty if the feet sensor met no platform, and the failure then names the
    // spawn point.
    for (std::size_t i = 0; i < spawns.size(); ++i) EXPECT_EQ(touched[i], "platform") << spawns[i]->name;
}

INSTANTIATE_TEST_SUITE_P(SixArenas, ArenaAssets, ::testing::ValuesIn(kArenas));

// The match scene's view: the map at 0.6 in a 1920 x 1080 content area, the camera on a spawn point.
TEST(ArenaScreenshot, ArenaAtMatchScaleWithTheCameraOnASpawnPoint) {
    display::Stage stage{display::makeContentArea(1920, 1080, 960, 540)};
    display::RendererOptions ro;
    ro.headless = true;
    ro.pixelWidth = 960;
    ro.pixelHeight = 540;
    auto renderer = display::Renderer::create(stage, ro);
    ASSERT_TRUE(renderer);
    stage.setArea(display::makeContentArea(1920, 1080, 960, 540));

    LoadOptions opts;
    opts.viewWidth = stage.viewableWidth();
    opts.viewHeight = stage.viewableHeight();
    auto map = TileMap::load(arenaPath("Vexillvl1_v1"), opts);
    ASSERT_TRUE(map);
    map->setScale(0.6, 0.6);
    stage.root()->insert(map->group());
    const double vw = stage.viewableWidth(), vh = stage.viewableHeight();
    // The camera's limits lie half a view in from each edge of the map: with a view 1920 wide, x
    // starts at 960. The spawn point chosen has to lie within them, or the camera could not rest
    // exactly on it as expected below.
    map->camera().setBounds(vw / 2, map->pixelWidth() - vw / 2, vh / 2, map->pixelHeight() - vh / 2);

    const MapObject* spawn = map->findObject("spawn8");  // on a ledge in the middle of the arena
    ASSERT_TRUE(spawn);
    // As tall as a fighter, twice 115, and pure red so that the pixel check can tell it from the
    // arena's own colours.
    auto marker = display::Rect::create(map->layer("PlayerLayer").get(), spawn->x, spawn->y, 50, 230);
    marker->setFill({1, 0, 0, 1});
    map->camera().setFocus(marker);
    // At level 1 the camera is on its target after a single updateView, which the exact
    // comparisons below depend on.
    map->camera().setTrackingLevel(1);
    map->updateView();
    EXPECT_DOUBLE_EQ(map->camera().x(), spawn->x);
    EXPECT_DOUBLE_EQ(map->camera().y(), spawn->y);
    // Tiles outside the view must be left out of the drawing.
    EXPECT_LT(map->drawnTileCount(), map->tileCount());

    renderer->render();
    auto frame = renderer->readFrame();
    ASSERT_TRUE(frame);
    const auto dir = std::filesystem::path(KR_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    // Saved before the colours are checked, so a failing run still leaves its picture to look at.
    EXPECT_TRUE(frame->savePng(dir / "arena_Vexillvl1_v1_spawn8.png"));

    // The spawn point is at the centre of the screen.
    const auto centre = frame->at(frame->width / 2, frame->height / 2);
    // A map unit is 0.6 x 0.5 = 0.3 pixels here, so the marker covers about 15 x 69 pixels, and a
    // rounding error of a pixel or so still lands on red.
    EXPECT_EQ(centre.r, 255);
    EXPECT_EQ(centre.g, 0);
    // Sky above, the floor's earth along the bottom: the commonest colour of a row.
    auto commonest = [&](int y) {
        // Counting colours over the whole row lets a ledge or a wall cross it without upsetting
        // the result, as long as the background keeps the largest share.
        std::map<std::tuple<int, int, int>, int> seen;
        for (int x = 0; x < frame->width; ++x) {
            const auto p = frame->at(x, y);
            ++seen[{p.r, p.g, p.b}];
        }
        return std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    };
    EXPECT_EQ(commonest(10), std::make_tuple(38, 44, 70));
    EXPECT_EQ(commonest(frame->height - 20), std::make_tuple(110, 78, 52));
}
