// The six stand-in arenas, data/map/<name>.json (Tiled JSON, orthogonal, 64 px tiles, 96 x 36 tiles),
// with one tileset image per theme beside them. The stand-in server reads the same files.
//
// What a reader of these files finds (all positions in map units, y downwards):
// - Tile layers "Background" and "Ground": the drawing only.
// - Object layer "Collision" (layer property bodyType "static", so every object in it is a static
//   body), each object with a custom property `type`:
//     "side"     the two walls, rectangles x 0-128 and x 6016-6144, full height;
//     "platform" what fighters stand on: the floor's top strip ("floor", top at y 2048), the top of
//                the raised block ("plateauTop") and the ledges "platform1".."platformN", rectangles
//                16 units thick whose top edge (the object's y) is the standing height;
//     "ground"   the solid mass under the floor strip and under the plateau's top;
//     "slope"    two 45-degree triangles ("slopeLeft", "slopeRight", polygons) leading up to the plateau.
//   Ledge levels stand 256 apart (tops at 1792, 1536, 1280, 1024), so a jump that rises 256 reaches
//   the next level; every ledge leaves 240 clear above the surface below it.
// - Object layer "SpawnPoints": ten point objects "spawn1".."spawn10", in that order, each the
//   position of a fighter (the centre of its 230-unit-tall body) standing on a platform: x within
//   the platform, y = the platform's top - 115. Each names its platform in the property `platform`.
// - Object layer "PlayerLayer": empty; fighters and bullets are put into it at run time.

#include <SDL.h>
#include <SDL_image.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "generator.h"

namespace {

using nlohmann::json;

constexpr int kTile = 64;
constexpr int kColumns = 96;
constexpr int kRows = 36;
constexpr int kFloorRow = 32;    // the floor's top edge lies on this row's top
constexpr int kPlateauRow = 30;  // two rows above the floor
constexpr int kLedgeThickness = 16;
constexpr int kFighterHalfHeight = 115;
constexpr int kLevelRows[] = {28, 24, 20, 16};

// Tile numbers in a theme's tileset (gid = index + 1).
enum Tile : int {
    kBackdrop = 1,
    kBackdropDetail,
    kGroundTop,
    kGroundFill,
    kLedgeLeft,
    kLedgeMiddle,
    kLedgeRight,
    kWall,
    kSlope,  // lower-right half filled; flipped for slopes falling to the right
    kTileCount = kSlope
};
constexpr std::uint32_t kFlipH = 0x80000000u;
constexpr int kTilesetColumns = 5;
constexpr int kTilesetRows = (kTileCount + kTilesetColumns - 1) / kTilesetColumns;
constexpr int kTileMargin = 2;  // edge pixels repeated around each tile
constexpr int kTileSpacing = 2 * kTileMargin;
constexpr int tilesetWidth() {
    return 2 * kTileMargin + kTilesetColumns * kTile + (kTilesetColumns - 1) * kTileSpacing;
}
constexpr int tilesetHeight() { return 2 * kTileMargin + kTilesetRows * kTile + (kTilesetRows - 1) * kTileSpacing; }

struct Ledge {
    int column, level, length;  // level: index into kLevelRows
};

struct Arena {
    const char* name;
    const char* theme;
    int plateauFrom, plateauTo;  // columns of the raised block (end exclusive)
    std::vector<Ledge> ledges;
    std::vector<std::pair<int, int>> spawns;  // (ledge number from 1, or 0 for the floor, -1 for the plateau; column)
};

struct Theme {
    const char* name;
    SDL_Color sky, skyDetail, top, fill, ledge, wall;
};

const Theme kThemes[] = {
    {"Vexillvl1",
     {38, 44, 70, 255},
     {70, 78, 120, 255},
     {96, 170, 72, 255},
     {110, 78, 52, 255},
     {180, 140, 90, 255},
     {84, 70, 62, 255}},
    {"Vexillvl2",
     {20, 26, 40, 255},
     {40, 90, 120, 255},
     {150, 170, 190, 255},
     {60, 70, 86, 255},
     {200, 120, 40, 255},
     {46, 52, 64, 255}},
};

// Level-1 ledges stay clear of the plateau and its slopes (columns plateauFrom-2 .. plateauTo+1).
const Arena kArenas[] = {
    {"Vexillvl1_v1",
     "Vexillvl1",
     44,
     52,
     {{6, 0, 8},
      {24, 0, 8},
      {62, 0, 8},
      {80, 0, 8},
      {14, 1, 8},
      {40, 1, 16},
      {72, 1, 8},
      {26, 2, 10},
      {60, 2, 10},
      {43, 3, 10}},
     {{0, 10}, {0, 34}, {0, 60}, {0, 86}, {-1, 48}, {1, 9}, {4, 84}, {6, 47}, {8, 31}, {10, 48}}},
    {"Vexillvl1_v2",
     "Vexillvl1",
     20,
     30,
     {{4, 0, 10},
      {36, 0, 10},
      {52, 0, 10},
      {70, 0, 12},
      {14, 1, 10},
      {44, 1, 8},
      {60, 1, 8},
      {80, 1, 10},
      {30, 2, 12},
      {62, 3, 12}},
     {{0, 36}, {0, 50}, {0, 66}, {0, 90}, {-1, 25}, {2, 40}, {4, 75}, {5, 18}, {8, 85}, {9, 36}}},
    {"Vexillvl1_v3",
     "Vexillvl1",
     64,
     76,
     {{6, 0, 12},
      {24, 0, 8},
      {40, 0, 10},
      {82, 0, 9},
      {14, 1, 8},
      {32, 1, 12},
      {56, 1, 8},
      {74, 1, 10},
      {20, 2, 10},
      {48, 2, 12}},
     {{0, 8}, {0, 30}, {0, 52}, {0, 90}, {-1, 70}, {1, 10}, {3, 45}, {6, 38}, {9, 25}, {10, 54}}},
    {"Vexillvl2_v1",
     "Vexillvl2",
     40,
     56,
     {{4, 0, 8},
      {20, 0, 10},
      {62, 0, 10},
      {82, 0, 8},
      {10, 1, 8},
      {30, 1, 10},
      {56, 1, 10},
      {76, 1, 10},
      {40, 2, 16},
      {16, 3, 8}},
     {{0, 6}, {0, 34}, {0, 62}, {0, 88}, {-1, 48}, {2, 25}, {3, 67}, {6, 35}, {9, 48}, {10, 20}}},
    {"Vexillvl2_v2",
     "Vexillvl2",
     10,
     18,
     {{24, 0, 8},
      {38, 0, 10},
      {56, 0, 8},
      {74, 0, 10},
      {6, 1, 10},
      {30, 1, 12},
      {50, 1, 10},
      {70, 1, 8},
      {84, 1, 8},
      {40, 2, 14}},
     {{0, 4}, {0, 22}, {0, 48}, {0, 90}, {-1, 14}, {1, 28}, {4, 79}, {6, 36}, {9, 88}, {10, 47}}},
    {"Vexillvl2_v3",
     "Vexillvl2",
     80,
     90,
     {{6, 0, 10},
      {22, 0, 8},
      {38, 0, 12},
      {58, 0, 10},
      {12, 1, 10},
      {30, 1, 8},
      {48, 1, 12},
      {66, 1, 12},
      {36, 2, 12},
      {60, 3, 10}},
     {{0, 10}, {0, 34}, {0, 56}, {0, 75}, {-1, 85}, {1, 11}, {4, 63}, {7, 54}, {8, 72}, {10, 64}}},
};

json property(const std::string& name, const json& value) {
    const char* type = value.is_string()           ? "string"
                       : value.is_boolean()        ? "bool"
                       : value.is_number_integer() ? "int"
                                                   : "float";
    return {{"name", name}, {"type", type}, {"value", value}};
}

// --- tileset images ------------------------------------------------------------------------------

void fill(SDL_Surface* s, int x, int y, int w, int h, SDL_Color c) {
    SDL_Rect r{x, y, w, h};
    SDL_FillRect(s, &r, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
}

SDL_Color shade(SDL_Color c, int d) {
    auto f = [d](int v) { return static_cast<Uint8>(std::clamp(v + d, 0, 255)); };
    return {f(c.r), f(c.g), f(c.b), c.a};
}

void writeTileset(const assetgen::Context& ctx, const Theme& theme) {
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormat(0, kTilesetColumns * kTile, kTilesetRows * kTile, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) throw std::runtime_error(SDL_GetError());
    SDL_FillRect(s, nullptr, 0);
    auto cell = [](int tile, int& x, int& y) {
        x = ((tile - 1) % kTilesetColumns) * kTile;
        y = ((tile - 1) / kTilesetColumns) * kTile;
    };
    int x, y;
    cell(kBackdrop, x, y);
    fill(s, x, y, kTile, kTile, theme.sky);
    cell(kBackdropDetail, x, y);
    fill(s, x, y, kTile, kTile, theme.sky);
    fill(s, x + 24, y + 16, 16, 24, theme.skyDetail);  // a lit window or a distant star
    cell(kGroundTop, x, y);
    fill(s, x, y, kTile, kTile, theme.fill);
    fill(s, x, y, kTile, 14, theme.top);
    fill(s, x, y + 14, kTile, 4, shade(theme.top, -50));
    cell(kGroundFill, x, y);
    fill(s, x, y, kTile, kTile, theme.fill);
    fill(s, x + 8, y + 20, 10, 6, shade(theme.fill, -25));
    fill(s, x + 40, y + 44, 12, 6, shade(theme.fill, 20));
    for (int t : {kLedgeLeft, kLedgeMiddle, kLedgeRight}) {
        cell(t, x, y);
        const int inset = t == kLedgeLeft ? 6 : 0, outset = t == kLedgeRight ? 6 : 0;
        fill(s, x + inset, y, kTile - inset - outset, kLedgeThickness, theme.ledge);
        fill(s, x + inset, y + kLedgeThickness - 4, kTile - inset - outset, 4, shade(theme.ledge, -60));
    }
    cell(kWall, x, y);
    fill(s, x, y, kTile, kTile, theme.wall);
    fill(s, x, y, kTile, 2, shade(theme.wall, 30));
    fill(s, x + 30, y + 2, 4, kTile / 2 - 2, shade(theme.wall, -25));
    cell(kSlope, x, y);
    for (int py = 0; py < kTile; ++py) {
        const int from = kTile - 1 - py;  // filled below the diagonal from bottom-left to top-right
        fill(s, x + from, y + py, kTile - from, 1, theme.fill);
        fill(s, x + from, y + py, std::min(14, kTile - from), 1, theme.top);
    }

    // Tiles are spaced apart with their edge pixels repeated around them, so that a renderer
    // sampling a hair outside a tile picks up the tile's own edge, never a neighbour or the void.
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, tilesetWidth(), tilesetHeight(), 32, SDL_PIXELFORMAT_RGBA32);
    if (!out) {
        SDL_FreeSurface(s);
        throw std::runtime_error(SDL_GetError());
    }
    SDL_FillRect(out, nullptr, 0);
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    for (int t = 1; t <= kTileCount; ++t) {
        int sx, sy;
        cell(t, sx, sy);
        const int dx = kTileMargin + ((t - 1) % kTilesetColumns) * (kTile + kTileSpacing);
        const int dy = kTileMargin + ((t - 1) / kTilesetColumns) * (kTile + kTileSpacing);
        auto copy = [&](int fx, int fy, int w, int h, int tx, int ty) {
            SDL_Rect from{sx + fx, sy + fy, w, h}, to{dx + tx, dy + ty, w, h};
            SDL_BlitSurface(s, &from, out, &to);
        };
        copy(0, 0, kTile, kTile, 0, 0);
        for (int e = 1; e <= kTileMargin; ++e) {
            copy(0, 0, kTile, 1, 0, -e);
            copy(0, kTile - 1, kTile, 1, 0, kTile - 1 + e);
            copy(0, 0, 1, kTile, -e, 0);
            copy(kTile - 1, 0, 1, kTile, kTile - 1 + e, 0);
            for (int f = 1; f <= kTileMargin; ++f) {
                copy(0, 0, 1, 1, -e, -f);
                copy(kTile - 1, 0, 1, 1, kTile - 1 + e, -f);
                copy(0, kTile - 1, 1, 1, -e, kTile - 1 + f);
                copy(kTile - 1, kTile - 1, 1, 1, kTile - 1 + e, kTile - 1 + f);
            }
        }
    }
    SDL_FreeSurface(s);

    const auto png = assetgen::outputFile(ctx, std::string("data/map/") + theme.name + "_tiles.png");
    const int rc = IMG_SavePNG(out, png.string().c_str());
    SDL_FreeSurface(out);
    if (rc != 0) throw std::runtime_error("cannot write " + png.string());
}

// --- maps ----------------------------------------------------------------------------------------

struct Builder {
    const Arena& arena;
    std::vector<std::uint32_t> background = std::vector<std::uint32_t>(kColumns * kRows, 0);
    std::vector<std::uint32_t> ground = std::vector<std::uint32_t>(kColumns * kRows, 0);
    json collision = json::array();
    json spawns = json::array();
    int nextId = 1;

    void set(std::vector<std::uint32_t>& layer, int c, int r, std::uint32_t gid) {
        if (c >= 0 && c < kColumns && r >= 0 && r < kRows) layer[static_cast<std::size_t>(r * kColumns + c)] = gid;
    }

    void rect(const std::string& name, const std::string& type, int x, int y, int w, int h) {
        collision.push_back({{"id", nextId++},
                             {"name", name},
                             {"type", ""},
                             {"x", x},
                             {"y", y},
                             {"width", w},
                             {"height", h},
                             {"rotation", 0},
                             {"visible", true},
                             {"properties", json::array({property("type", type)})}});
    }

    void triangle(const std::string& name, int x, int y, std::vector<std::pair<int, int>> pts) {
        json poly = json::array();
        for (auto [px, py] : pts) poly.push_back({{"x", px}, {"y", py}});
        collision.push_back({{"id", nextId++},
                             {"name", name},
                             {"type", ""},
                             {"x", x},
                             {"y", y},
                             {"width", 0},
                             {"height", 0},
                             {"rotation", 0},
                             {"visible", true},
                             {"polygon", poly},
                             {"properties", json::array({property("type", "slope")})}});
    }

    void spawn(int index, int x, int top, const std::string& platform) {
        spawns.push_back({{"id", nextId++},
                          {"name", "spawn" + std::to_string(index)},
                          {"type", ""},
                          {"x", x},
                          {"y", top - kFighterHalfHeight},
                          {"width", 0},
                          {"height", 0},
                          {"rotation", 0},
                          {"visible", true},
                          {"point", true},
                          {"properties", json::array({property("platform", platform)})}});
    }

    json build() {
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c)
                set(background, c, r, (c * 7 + r * 3) % 11 == 0 ? kBackdropDetail : kBackdrop);

        // Walls, floor and its mass.
        for (int r = 0; r < kRows; ++r)
            for (int c : {0, 1, kColumns - 2, kColumns - 1}) set(ground, c, r, kWall);
        for (int c = 2; c < kColumns - 2; ++c) {
            set(ground, c, kFloorRow, kGroundTop);
            for (int r = kFloorRow + 1; r < kRows; ++r) set(ground, c, r, kGroundFill);
        }
        const int inner = (kColumns - 4) * kTile;
        rect("wallLeft", "side", 0, 0, 2 * kTile, kRows * kTile);
        rect("wallRight", "side", (kColumns - 2) * kTile, 0, 2 * kTile, kRows * kTile);
        rect("floor", "platform", 2 * kTile, kFloorRow * kTile, inner, kLedgeThickness);
        rect("floorMass", "ground", 2 * kTile, kFloorRow * kTile + kLedgeThickness, inner,
             (kRows - kFloorRow) * kTile - kLedgeThickness);

        // The plateau with a slope up on either side.
        const int a = arena.plateauFrom, b = arena.plateauTo;
        for (int c = a; c < b; ++c) {
            set(ground, c, kPlateauRow, kGroundTop);
            set(ground, c, kPlateauRow + 1, kGroundFill);
        }
        set(ground, a - 2, kPlateauRow + 1, kSlope);
        set(ground, a - 1, kPlateauRow + 1, kGroundFill);
        set(ground, a - 1, kPlateauRow, kSlope);
        set(ground, b, kPlateauRow + 1, kGroundFill);
        set(ground, b, kPlateauRow, kSlope | kFlipH);
        set(ground, b + 1, kPlateauRow + 1, kSlope | kFlipH);
        const int top = kPlateauRow * kTile, floorTop = kFloorRow * kTile, rise = floorTop - top;
        rect("plateauTop", "platform", a * kTile, top, (b - a) * kTile, kLedgeThickness);
        rect("plateauMass", "ground", a * kTile, top + kLedgeThickness, (b - a) * kTile, rise - kLedgeThickness);
        triangle("slopeLeft", (a - 2) * kTile, floorTop, {{0, 0}, {rise, 0}, {rise, -rise}});
        triangle("slopeRight", b * kTile, floorTop, {{0, 0}, {0, -rise}, {rise, 0}});

        // Ledges.
        for (std::size_t i = 0; i < arena.ledges.size(); ++i) {
            const Ledge& l = arena.ledges[i];
            const int row = kLevelRows[l.level];
            for (int c = l.column; c < l.column + l.length; ++c)
                set(ground, c, row,
                    c == l.column                  ? kLedgeLeft
                    : c + 1 == l.column + l.length ? kLedgeRight
                                                   : kLedgeMiddle);
            rect("platform" + std::to_string(i + 1), "platform", l.column * kTile, row * kTile, l.length * kTile,
                 kLedgeThickness);
        }

        // Spawn points, at the middle of their column.
        for (std::size_t i = 0; i < arena.spawns.size(); ++i) {
            const auto [on, column] = arena.spawns[i];
            const int x = column * kTile + kTile / 2;
            const bool onSlopeOrPlateau = column >= a - 2 && column <= b + 1;
            if (on == 0) {
                if (onSlopeOrPlateau || column < 2 || column >= kColumns - 2)
                    throw std::logic_error(std::string(arena.name) + ": spawn " + std::to_string(i + 1) +
                                           " is off the floor");
                spawn(static_cast<int>(i + 1), x, floorTop, "floor");
            } else if (on < 0) {
                if (column < a || column >= b)
                    throw std::logic_error(std::string(arena.name) + ": spawn " + std::to_string(i + 1) +
                                           " is off the plateau");
                spawn(static_cast<int>(i + 1), x, top, "plateauTop");
            } else {
                const Ledge& l = arena.ledges[static_cast<std::size_t>(on - 1)];
                if (column < l.column || column >= l.column + l.length)
                    throw std::logic_error(std::string(arena.name) + ": spawn " + std::to_string(i + 1) +
                                           " is off its ledge");
                spawn(static_cast<int>(i + 1), x, kLevelRows[l.level] * kTile, "platform" + std::to_string(on));
            }
        }

        auto tileLayer = [](int id, const char* name, const std::vector<std::uint32_t>& data) {
            return json{{"id", id},        {"name", name},      {"type", "tilelayer"}, {"x", 0},
                        {"y", 0},          {"width", kColumns}, {"height", kRows},     {"opacity", 1},
                        {"visible", true}, {"data", data}};
        };
        auto objectLayer = [](int id, const char* name, json objects, json props = json::array()) {
            return json{{"id", id},
                        {"name", name},
                        {"type", "objectgroup"},
                        {"x", 0},
                        {"y", 0},
                        {"opacity", 1},
                        {"visible", true},
                        {"draworder", "topdown"},
                        {"objects", std::move(objects)},
                        {"properties", std::move(props)}};
        };
        const std::string theme = arena.theme;
        return json{
            {"type", "map"},
            {"version", "1.10"},
            {"tiledversion", "1.10.2"},
            {"orientation", "orthogonal"},
            {"renderorder", "right-down"},
            {"infinite", false},
            {"width", kColumns},
            {"height", kRows},
            {"tilewidth", kTile},
            {"tileheight", kTile},
            {"nextlayerid", 6},
            {"nextobjectid", nextId},
            {"properties", json::array({property("name", arena.name)})},
            {"tilesets", json::array({{{"firstgid", 1},
                                       {"name", theme},
                                       {"image", theme + "_tiles.png"},
                                       {"imagewidth", tilesetWidth()},
                                       {"imageheight", tilesetHeight()},
                                       {"tilewidth", kTile},
                                       {"tileheight", kTile},
                                       {"columns", kTilesetColumns},
                                       {"tilecount", kTileCount},
                                       {"margin", kTileMargin},
                                       {"spacing", kTileSpacing}}})},
            {"layers",
             json::array({tileLayer(1, "Background", background), tileLayer(2, "Ground", ground),
                          objectLayer(3, "Collision", collision, json::array({property("bodyType", "static")})),
                          objectLayer(4, "SpawnPoints", spawns), objectLayer(5, "PlayerLayer", json::array())})},
        };
    }
};

void generateMaps(const assetgen::Context& ctx) {
    for (const Theme& t : kThemes) writeTileset(ctx, t);
    for (const Arena& a : kArenas) {
        Builder b{a};
        const json map = b.build();
        const auto file = assetgen::outputFile(ctx, std::string("data/map/") + a.name + ".json");
        FILE* f = std::fopen(file.string().c_str(), "wb");
        if (!f) throw std::runtime_error("cannot write " + file.string());
        const std::string text = map.dump();
        const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + file.string());
    }
}

KR_ASSET_GENERATOR("maps", generateMaps);

}  // namespace
