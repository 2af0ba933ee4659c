/*
 * Tests loading, drawing, camera and teardown of tile maps against one small map built in code.
 * fixtureMap() returns the map as JSON, the fixture class supplies a physics world and a folder
 * with the tileset image, and build() joins them through TileMap::fromJson(). Tests then inspect
 * the map, or alter the JSON first to see it refused with a fitting message. The numbers they
 * expect follow from the fixture's sizes, tile pattern and layer order, so a change there has to
 * be carried through the tests.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/runtime.h"
#include "engine/display/image.h"
#include "engine/physics/display_body.h"
#include "engine/tilemap/tilemap.h"

using namespace engine;
using namespace engine::tilemap;
using nlohmann::json;

namespace {

// A 10 x 6 map of 32 px tiles: a tile layer, a group holding a collision layer, and "PlayerLayer".
json fixtureMap() {
    // Cells run row by row, so i / 10 is the row and i % 10 the column. Row 5 is filled with tile
    // 1; above it every seventh cell holds tile 2 and the rest are empty (0).
    json bg = json::array();
    for (int i = 0; i < 60; ++i) bg.push_back(i / 10 == 5 ? 1 : (i % 7 == 0 ? 2 : 0));
    // Index 9, the last column of row 0, would be empty by the pattern, as 9 % 7 is 2. This adds
    // one more tile, whose id carries a flag in its top bit that the loader has to separate from
    // the tile number.
    bg[9] = 2u | 0x80000000u;  // flipped horizontally
    // Tests reach into this record by position: layers 0, 1 and 2 are "Background", "World" and
    // "PlayerLayer", and objects 0 and 1 of "Collision" are the floor and the ramp. The floor
    // object starts at y 160, which is 5 * 32, and is 320 wide, so it covers the filled tile row
    // exactly.
    return {
        {"type", "map"},
        {"orientation", "orthogonal"},
        {"width", 10},
        {"height", 6},
        {"tilewidth", 32},
        {"tileheight", 32},
        {"infinite", false},
        {"properties", json::array({{{"name", "title"}, {"type", "string"}, {"value", "fixture"}}})},
        {"tilesets", json::array({{{"firstgid", 1},
                                   {"name", "tiles"},
                                   {"image", "tiles.png"},
                                   {"imagewidth", 64},
                                   {"imageheight", 32},
                                   {"tilewidth", 32},
                                   {"tileheight", 32},
                                   {"columns", 2},
                                   {"tilecount", 2},
                                   {"margin", 0},
                                   {"spacing", 0}}})},
        {"layers",
         json::array({
             {{"type", "tilelayer"}, {"name", "Background"}, {"width", 10}, {"height", 6}, {"data", bg}},
             {{"type", "group"},
              {"name", "World"},
              {"properties", json::array({{{"name", "theme"}, {"type", "string"}, {"value", "night"}}})},
              {"layers",
               json::array(
                   {{{"type", "objectgroup"},
                     {"name", "Collision"},
                     {"properties", json::array({{{"name", "bodyType"}, {"type", "string"}, {"value", "static"}}})},
                     {"objects",
                      json::array({
                          {{"id", 1},
                           {"name", "floor"},
                           {"x", 0},
                           {"y", 160},
                           {"width", 320},
                           {"height", 32},
                           {"properties", json::array({{{"name", "type"}, {"type", "string"}, {"value", "platform"}},
                                                       {{"name", "friction"}, {"type", "float"}, {"value", 0.5}}})}},
                          {{"id", 2},
                           {"name", "ramp"},
                           {"x", 200},
                           {"y", 160},
                           {"polygon",
                            json::array({{{"x", 0}, {"y", 0}}, {{"x", 64}, {"y", 0}}, {{"x", 64}, {"y", -32}}})},
                           {"properties", {{"type", "slope"}}}},  // the older record form
                          {{"id", 3},
                           {"name", "ledge"},
                           {"x", 32},
                           {"y", 32},
                           {"type", "ground"},
                           {"polygon", json::array({{{"x", 0}, {"y", 0}},
                                                    {{"x", 64}, {"y", 0}},
                                                    {{"x", 64}, {"y", 16}},
                                                    {{"x", 16}, {"y", 16}},
                                                    {{"x", 16}, {"y", 48}},
                                                    {{"x", 0}, {"y", 48}}})}},
                          {{"id", 4}, {"name", "spawn1"}, {"x", 48}, {"y", 160}, {"point", true}},
                      })}}})}},
             {{"type", "objectgroup"}, {"name", "PlayerLayer"}, {"objects", json::array()}},
         })},
    };
}

// Common ground for the tests. The member order matters: the runtime is built on the clock and the
// world on the runtime's dispatcher, so each is constructed after what it uses and destroyed
// before it.
struct TileMapTest : ::testing::Test {
    ManualClock clock;
    Runtime rt{clock};
    physics::World world{rt.dispatcher()};
    std::filesystem::path dir;

    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folder.
        dir = std::filesystem::temp_directory_path() / ("tilemap_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // 64 x 32 pixels of four bytes each, the size the fixture's tileset declares: two tiles of
        // 32 px side by side.
        display::PixelBuffer px{64, 32, std::vector<std::uint8_t>(64 * 32 * 4, 255)};
        ASSERT_TRUE(px.savePng(dir / "tiles.png"));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    LoadOptions options() {
        LoadOptions o;
        o.world = &world;
        // The fixture has this layer, so a normal load passes; the test of malformed maps removes
        // it to see the load refused.
        o.requiredLayers = {"PlayerLayer"};
        o.assetRoot = dir;
        // The view is 5 x 3 tiles, smaller than the 10 x 6 map, so that some tiles can lie out of
        // view. Its centre, (80, 48), is used by the camera tests.
        o.viewWidth = 160;
        o.viewHeight = 96;
        return o;
    }
    // Loads a JSON document with the standard options. The result is null when the map is refused,
    // and the reason goes to error if one is given.
    std::unique_ptr<TileMap> build(const json& doc, std::string* error = nullptr) {
        return TileMap::fromJson(doc, dir, options(), error);
    }
};

}  // namespace

// Checks what a good map offers after loading: its size, layers at both levels, objects with
// inherited properties, and the bodies made for them.
TEST_F(TileMapTest, LayersObjectsPropertiesAndSize) {
    auto map = build(fixtureMap());
    ASSERT_TRUE(map);
    // 10 columns and 6 rows of 32 px give 320 x 192.
    EXPECT_EQ(map->pixelWidth(), 320);
    EXPECT_EQ(map->pixelHeight(), 192);
    EXPECT_EQ(map->properties()["title"], "fixture");

    // Layers by name, nested ones included; their groups are the map's, in drawing order.
    for (const char* name : {"Background", "World", "Collision", "PlayerLayer"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(map->layer(name));
        EXPECT_EQ(map->layer(name)->name(), name);
    }
    EXPECT_EQ(map->layer("Nope"), nullptr);
    EXPECT_EQ(map->layer("Collision")->parent(), map->layer("World").get());
    // "Collision" sits inside "World", so the top level has three children and index 2 is the last
    // of them, "PlayerLayer".
    EXPECT_EQ(map->group()->child(2), map->layer("PlayerLayer"));
    // The floor row has 10 tiles. Above it are 9: the multiples of seven from 0 to 49 make 8, and
    // the flipped tile at index 9 is the other.
    EXPECT_EQ(map->tileCount(), 10u + 9u);

    // Properties: the object's own over its layers', the object's type field when no property names one.
    const MapObject* floor = map->findObject("floor");
    const MapObject* ramp = map->findObject("ramp");
    const MapObject* ledge = map->findObject("ledge");
    const MapObject* spawn = map->findObject("spawn1");
    ASSERT_TRUE(floor && ramp && ledge && spawn);
    EXPECT_EQ(floor->property("type"), "platform");
    EXPECT_EQ(floor->properties["friction"], 0.5);
    // "theme" is set on "World", two levels above the object, so this value has to come down
    // through "Collision", which does not define it.
    EXPECT_EQ(floor->property("theme"), "night");
    // The ramp gives its properties as a plain record and the floor as a list of name, type and
    // value; both forms must read alike.
    EXPECT_EQ(ramp->property("type"), "slope");
    // The ledge has no property called "type", so the lookup falls back to the object's own type
    // field.
    EXPECT_EQ(ledge->property("type"), "ground");
    EXPECT_EQ(spawn->shape, ObjectShape::Point);
    EXPECT_EQ(spawn->layer, "Collision");
    EXPECT_DOUBLE_EQ(spawn->display->x(), 48);

    // Static bodies for the objects that asked (through their layer), carrying the same properties.
    EXPECT_EQ(world.bodyCount(), 3u);
    for (const MapObject* o : {floor, ramp, ledge}) {
        SCOPED_TRACE(o->name);
        ASSERT_TRUE(o->body);
        EXPECT_EQ(o->body->type(), physics::BodyType::Static);
        EXPECT_EQ(o->body->property("type"), o->property("type"));
    }
    EXPECT_FALSE(spawn->body);
}

// Drops a display object from a map layer onto the floor body, which shows that inserted objects
// and the map's own bodies share one coordinate frame.
TEST_F(TileMapTest, ObjectsInsertedIntoALayerStandOnTheMapsBodies) {
    auto map = build(fixtureMap());
    ASSERT_TRUE(map);
    world.attach(rt);
    auto proxy = display::Rect::create(map->layer("PlayerLayer").get(), 100, 100, 20, 40);
    physics::BodyDef def;
    // The first box matches the 20 x 40 rectangle around its centre. The second is a sensor 2 px
    // high just below it, which reports what the object stands on.
    def.fixtures = {physics::FixtureDef{.shape = physics::Box{-10, -20, 10, 20}},
                    physics::FixtureDef{.shape = physics::Box{-10, 20, 10, 22}, .sensor = true}};
    auto body = physics::addBody(world, proxy, def);
    ASSERT_TRUE(body);
    std::string touched;
    body->addCollisionListener([&](const physics::Collision& c) {
        // Element 2 is the second fixture, the foot sensor, so contacts of the main box are
        // ignored here.
        if (c.phase == physics::CollisionPhase::Began && c.selfElement == 2) touched = c.other->property("type");
    });
    map->setScale(0.6, 0.6);  // scaling the drawing leaves the map's own frame alone
    rt.runFor(1000);
    EXPECT_EQ(touched, "platform");
    // The floor's top is at y 160 and the box reaches 20 below its centre, so the object comes to
    // rest near 140, 40 px below its start. At x 100 it is clear of the ledge, which ends at 96,
    // and of the ramp, which begins at 200.
    EXPECT_NEAR(proxy->y(), 160 - 20, 1.0);
}

TEST_F(TileMapTest, CameraBoundsInEitherOrder) {
    auto map = build(fixtureMap());
    ASSERT_TRUE(map);
    struct Case {
        double x1, x2, y1, y2;
    };
    // The same rectangle four times, with the two ends of each axis given in rising or falling
    // order. Each case must give the same minimum and maximum.
    const Case cases[] = {{100, 250, 40, 150}, {250, 100, 150, 40}, {100, 250, 150, 40}, {250, 100, 40, 150}};
    auto focus = display::Rect::create(map->layer("PlayerLayer").get(), 0, 0, 4, 4);
    map->camera().setFocus(focus);
    // At level 1 the camera reaches its target in one update, so the positions below show the
    // bounds alone.
    map->camera().setTrackingLevel(1);
    for (const auto& c : cases) {
        map->camera().setBounds(c.x1, c.x2, c.y1, c.y2);
        EXPECT_EQ(map->camera().xMin(), 100);
        EXPECT_EQ(map->camera().xMax(), 250);
        EXPECT_EQ(map->camera().yMin(), 40);
        EXPECT_EQ(map->camera().yMax(), 150);
        // Outside on both axes: x -500 is held at the minimum of 100 and y 1000 at the maximum of
        // 150.
        focus->setPosition(-500, 1000);
        map->updateView();
        EXPECT_EQ(map->camera().x(), 100);
        EXPECT_EQ(map->camera().y(), 150);
        // Inside the bounds the camera stands exactly on the focus.
        focus->setPosition(180, 90);
        map->updateView();
        EXPECT_EQ(map->camera().x(), 180);
        EXPECT_EQ(map->camera().y(), 90);
    }
}

TEST_F(TileMapTest, TrackingLevelCoversItsShareOfTheRemainingDistance) {
    auto map = build(fixtureMap());
    ASSERT_TRUE(map);
    // The expected positions below are in map units, so halving the drawing scale must not change
    // them.
    map->setScale(0.5, 0.5);
    map->camera().setPosition(0, 0);
    auto focus = display::Rect::create(map->layer("PlayerLayer").get(), 200, 100, 4, 4);
    map->camera().setFocus(focus);
    map->camera().setTrackingLevel(0.1);
    // Each update covers a tenth of what is left to x 200: 0 + 20 = 20, 20 + 18 = 38, 38 + 16.2 =
    // 54.2, 54.2 + 14.58 = 68.78. The focus is at y 100, half of its x, so y is half of each
    // value.
    const double expectX[] = {20, 38, 54.2, 68.78};
    for (double ex : expectX) {
        map->updateView();
        EXPECT_NEAR(map->camera().x(), ex, 1e-9);
        EXPECT_NEAR(map->camera().y(), ex / 2, 1e-9);
        // The camera's point is drawn at the view's centre (80, 48).
        const auto centre = map->group()->localToContent({map->camera().x(), map->camera().y()});
        EXPECT_NEAR(centre.x, 80, 1e-9);
        EXPECT_NEAR(centre.y, 48, 1e-9);
    }
    // A level of 1 jumps; a level of 0 holds still; a focus that is gone leaves the camera where it is.
    map->camera().setTrackingLevel(1);
    map->updateView();
    EXPECT_NEAR(map->camera().x(), 200, 1e-9);
    // The focus moves away from the camera first, so a camera that still followed at level 0 would
    // leave x 200.
    focus->setPosition(0, 0);
    map->camera().setTrackingLevel(0);
    map->updateView();
    EXPECT_NEAR(map->camera().x(), 200, 1e-9);
    map->camera().setTrackingLevel(1);
    // The removed focus was last at (0, 0) and the level is 1 again, so a camera that still used
    // it would jump to 0.
    focus->removeSelf();
    map->updateView();
    EXPECT_NEAR(map->camera().x(), 200, 1e-9);
}

TEST_F(TileMapTest, OnlyTilesInViewAreDrawn) {
    auto map = build(fixtureMap());
    ASSERT_TRUE(map);
    // Lists the column and row of each tile shown, from its position in the layer: x 64 / 32 gives
    // column 2. The cast drops fractions.
    auto visibleCells = [&] {
        std::vector<std::pair<int, int>> cells;
        for (auto& child : map->layer("Background")->children())
            if (child->isVisible())
                cells.push_back({static_cast<int>(child->x()) / 32, static_cast<int>(child->y()) / 32});
        return cells;
    };
    // The view is 160 x 96: at scale 1 centred on (80, 48) it shows columns 0-5 (5 touches the edge) and rows 0-3.
    map->camera().setPosition(80, 48);
    map->updateView();
    for (auto [c, r] : visibleCells()) {
        EXPECT_LE(c, 5);
        EXPECT_LE(r, 3);
    }
    // The map's own count must agree with the visible children of the only tile layer.
    EXPECT_EQ(map->drawnTileCount(), visibleCells().size());
    // Guards against a map that simply draws everything, since the fixture has tiles beyond this
    // view.
    EXPECT_LT(map->drawnTileCount(), map->tileCount());

    // Moved to the bottom right corner: the floor row appears, the top left goes.
    map->camera().setPosition(300, 180);
    map->updateView();
    bool floorRow = false;
    for (auto [c, r] : visibleCells()) {
        EXPECT_GE(c, 6);
        EXPECT_GE(r, 4);
        floorRow = floorRow || r == 5;
    }
    EXPECT_TRUE(floorRow);
    // Zoomed out so far that everything is in view.
    map->setScale(0.1, 0.1);
    map->updateView();
    EXPECT_EQ(map->drawnTileCount(), map->tileCount());
}

// Destroys a map that is still in use: its group sits in a scene, an outside object lives in one
// of its layers, and the camera follows that object.
TEST_F(TileMapTest, DestroyLeavesNothingBehind) {
    // The count is taken before the map exists and compared at the end, so bitmaps alive for other
    // reasons do not matter.
    const std::size_t bitmapsBefore = display::Bitmap::liveCount();
    auto scene = display::Group::create();
    auto map = build(fixtureMap());
    ASSERT_TRUE(map);
    scene->insert(map->group());
    // Kept so that the group can still be asked about its removal after the map has let go of it.
    auto group = map->group();
    auto proxy = display::Rect::create(map->layer("PlayerLayer").get(), 10, 10, 4, 4);
    map->camera().setFocus(proxy);
    EXPECT_GT(display::Bitmap::liveCount(), bitmapsBefore);

    map->destroy();
    EXPECT_EQ(world.bodyCount(), 0u);
    EXPECT_EQ(scene->numChildren(), 0u);
    EXPECT_TRUE(group->isRemoved());
    // The object was added by the test, not loaded with the map, yet it goes with the layer that
    // holds it.
    EXPECT_TRUE(proxy->isRemoved());
    EXPECT_EQ(map->layer("PlayerLayer"), nullptr);
    EXPECT_TRUE(map->objects().empty());
    EXPECT_EQ(map->tileCount(), 0u);
    EXPECT_EQ(map->camera().focus(), nullptr);
    // The test's own reference has to go first, as it could keep the group and its bitmaps alive.
    group.reset();
    EXPECT_EQ(display::Bitmap::liveCount(), bitmapsBefore);
    map->updateView();  // harmless afterwards, as is a second destroy
    map->setScale(2, 2);
    map->destroy();
}

// The world is destroyed before the map that placed bodies in it, so the map's later teardown must
// cope with bodies that are already gone.
TEST_F(TileMapTest, MapOutlivingItsWorldIsDestroyedSafely) {
    std::unique_ptr<TileMap> map;
    {
        physics::World shortLived{rt.dispatcher()};
        LoadOptions o = options();
        // Replaces the fixture's world, which lives as long as the test, by one that ends with
        // this block.
        o.world = &shortLived;
        map = TileMap::fromJson(fixtureMap(), dir, o);
        ASSERT_TRUE(map);
        EXPECT_EQ(shortLived.bodyCount(), 3u);
    }
    // The object still has its body handle, but the handle reports that the body died with the
    // world.
    EXPECT_FALSE(map->findObject("floor")->body->alive());
    map->destroy();
    EXPECT_TRUE(map->destroyed());
}

// Spoils one thing at a time in a good map and expects a null result, a message that names the
// problem, and no bodies left in the world.
TEST_F(TileMapTest, MalformedMapsAreRefused) {
    struct Case {
        const char* what;
        std::function<void(json&)> spoil;
        const char* says;
    };
    // Each row holds a label for the trace, an edit to a fresh copy of the fixture, and a piece of
    // text the error must contain. Some follow from the fixture's numbers: removing one of 60
    // cells leaves 59, tile 7 is beyond the two tiles of the tileset, and a tilecount of 9 is more
    // than a 64 x 32 image holds.
    const Case cases[] = {
        {"no layers", [](json& m) { m.erase("layers"); }, "\"layers\" is missing"},
        {"layers not a list", [](json& m) { m["layers"] = 3; }, "\"layers\""},
        {"missing required layer", [](json& m) { m["layers"].erase(2); }, "\"PlayerLayer\" is missing"},
        {"unknown layer type", [](json& m) { m["layers"][0]["type"] = "hexagons"; }, "unknown layer type"},
        {"text object",
         [](json& m) {
             // The floor is otherwise a valid rectangle; the added "text" entry alone makes its
             // shape unknown.
             m["layers"][1]["layers"][0]["objects"][0]["text"] = {{"text", "hi"}};
         },
         "unknown object shape"},
        {"oval", [](json& m) { m["layers"][1]["layers"][0]["objects"][0]["ellipse"] = true; }, "unknown object shape"},
        {"tile object", [](json& m) { m["layers"][1]["layers"][0]["objects"][0]["gid"] = 1; }, "unknown object shape"},
        {"width not a number", [](json& m) { m["width"] = "ten"; }, "\"width\" is not a number"},
        {"negative tile width", [](json& m) { m["tilewidth"] = -32; }, "\"tilewidth\" is out of range"},
        {"fractional height", [](json& m) { m["height"] = 6.5; }, "\"height\" is out of range"},
        {"huge coordinate", [](json& m) { m["layers"][1]["layers"][0]["objects"][0]["x"] = 1e300; },
         "\"x\" is out of range"},
        {"object without position", [](json& m) { m["layers"][1]["layers"][0]["objects"][0].erase("y"); },
         "no position"},
        {"negative size", [](json& m) { m["layers"][1]["layers"][0]["objects"][0]["width"] = -5; }, "negative size"},
        {"flat body", [](json& m) { m["layers"][1]["layers"][0]["objects"][0]["height"] = 0; }, "cannot be a body"},
        {"point-less polygon", [](json& m) { m["layers"][1]["layers"][0]["objects"][1]["polygon"] = json::array(); },
         "three points"},
        {"bad point", [](json& m) { m["layers"][1]["layers"][0]["objects"][1]["polygon"][0]["x"] = "a"; },
         "not a number"},
        {"short tile data", [](json& m) { m["layers"][0]["data"].erase(0); }, "59 tiles for 10 x 6"},
        {"negative tile", [](json& m) { m["layers"][0]["data"][0] = -1; }, "not a whole number"},
        {"tile of no tileset", [](json& m) { m["layers"][0]["data"][0] = 7; }, "belongs to no tileset"},
        {"compressed tiles",
         [](json& m) {
             // Base64 by itself is accepted, as the file test below shows, so it is the
             // "compression" entry that must cause the refusal.
             m["layers"][0]["data"] = "AAAA";
             m["layers"][0]["encoding"] = "base64";
             m["layers"][0]["compression"] = "zlib";
         },
         "compressed"},
        {"infinite", [](json& m) { m["infinite"] = true; }, "infinite"},
        {"isometric", [](json& m) { m["orientation"] = "isometric"; }, "orthogonal"},
        {"image outside", [](json& m) { m["tilesets"][0]["image"] = "../../../etc/passwd"; },
         "outside the asset folder"},
        {"absolute image", [](json& m) { m["tilesets"][0]["image"] = "/etc/passwd"; }, "outside the asset folder"},
        {"missing image", [](json& m) { m["tilesets"][0]["image"] = "nothing.png"; }, "does not load"},
        {"tilecount too large", [](json& m) { m["tilesets"][0]["tilecount"] = 9; }, "\"tilecount\""},
        {"external tileset outside",
         [](json& m) {
             // Replaces the whole tileset by a reference to a file one folder above the asset
             // root.
             m["tilesets"][0] = {{"firstgid", 1}, {"source", "../x.json"}};
         },
         "outside"},
        {"dynamic body", [](json& m) { m["layers"][1]["layers"][0]["properties"][0]["value"] = "dynamic"; },
         "\"bodyType\""},
        {"bad friction", [](json& m) { m["layers"][1]["layers"][0]["objects"][0]["properties"][1]["value"] = "much"; },
         "\"friction\""},
        {"properties a number", [](json& m) { m["layers"][0]["properties"] = 1; }, "\"properties\""},
        {"nameless property", [](json& m) { m["properties"][0].erase("name"); }, "no name"},
        {"not a record", [](json& m) { m = json::array(); }, "not a JSON record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so one edit cannot affect the next.
        json doc = fixtureMap();
        c.spoil(doc);
        std::string error;
        EXPECT_EQ(build(doc, &error), nullptr);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(world.bodyCount(), 0u);  // nothing half-built stays behind
    }
}

// Loads maps through TileMap::load() from files: a good one that uses base64 tile data and an
// external tileset, then three that must give null.
TEST_F(TileMapTest, LoadsFromFilesAndRefusesBrokenOnes) {
    json doc = fixtureMap();
    // Base64 tile data and an external tileset are read as well.
    std::string raw;
    // Writes each cell as four bytes, lowest first: the flipped tile 0x80000002 becomes 02 00 00
    // 80. Reading it as an unsigned 32-bit value keeps the flag in the top bit.
    for (auto& v : doc["layers"][0]["data"]) {
        const auto g = v.get<std::uint32_t>();
        for (int s = 0; s < 32; s += 8) raw.push_back(static_cast<char>((g >> s) & 0xff));
    }
    static const char* b64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string enc;
    // Three bytes become four characters of six bits each. 60 cells make 240 bytes, a multiple of
    // three, so i + 2 stays in range and no padding is needed. A fixture with another number of
    // cells may need both handled.
    for (std::size_t i = 0; i < raw.size(); i += 3) {
        const std::uint32_t n = std::uint32_t(std::uint8_t(raw[i])) << 16 |
                                std::uint32_t(std::uint8_t(raw[i + 1])) << 8 | std::uint32_t(std::uint8_t(raw[i + 2]));
        enc += {b64[n >> 18], b64[(n >> 12) & 63], b64[(n >> 6) & 63], b64[n & 63]};
    }
    doc["layers"][0]["data"] = enc;
    doc["layers"][0]["encoding"] = "base64";
    json tileset = doc["tilesets"][0];
    // The first tile id belongs to the map, not to the tileset file, so it is taken out here and
    // given beside "source" below.
    tileset.erase("firstgid");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // map is loaded.
    std::ofstream(dir / "tiles.json") << tileset.dump();
    doc["tilesets"][0] = {{"firstgid", 1}, {"source", "tiles.json"}};
    std::ofstream(dir / "good.json") << doc.dump();
    // Cut off in the middle of a list, so it is not valid JSON.
    std::ofstream(dir / "broken.json") << "{\"width\": 10, \"layers\": [";
    // Balanced brackets, so the syntax is right, but it is 200 nested lists and not a map record.
    std::ofstream(dir / "deep.json") << std::string(200, '[') + std::string(200, ']');

    auto map = TileMap::load((dir / "good.json").string(), options());
    ASSERT_TRUE(map);
    // The same 10 + 9 tiles as from the plain number list, so neither the encoding nor the
    // external tileset lost any.
    EXPECT_EQ(map->tileCount(), 19u);
    // "missing.json" is not written above, so it stands for a file that cannot be opened.
    for (const char* bad : {"broken.json", "deep.json", "missing.json"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(TileMap::load((dir / bad).string(), options()), nullptr);
    }
}
