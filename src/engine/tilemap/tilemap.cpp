/*
 * Builds a tile map from JSON and then scrolls, zooms and culls it. TileMap::load and fromText
 * parse their input and hand it to fromJson, where a Builder reads the map fields, loads and sorts
 * the tilesets, then walks the layer tree to create tiles, objects and static bodies. A Failure
 * thrown during the build is caught in fromJson, which destroys the half-built map and returns
 * null. After loading, updateView moves the camera, places the map group to match, and calls cull,
 * which shows just the tiles near the view. The camera's position is kept in the map group's own
 * coordinates.
 */
#include "engine/tilemap/tilemap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "engine/core/json_guard.h"
#include "engine/core/log.h"
#include "engine/physics/display_body.h"

namespace engine::tilemap {

using nlohmann::json;

namespace {

constexpr JsonLimits kFileLimits{32u << 20, 64};  // maps and the tilesets they name
constexpr long long kMaxCells = 4'000'000;        // per tile layer
constexpr int kMaxTileSize = 4096;
constexpr std::size_t kMaxLayers = 256;
constexpr std::size_t kMaxObjects = 100'000;
constexpr std::size_t kMaxPoints = 1024;
// Magnitude limit for values read through number(), and for the map's width and height in pixels.
constexpr double kMaxCoordinate = 1.0e6;

constexpr std::uint32_t kFlipH = 0x80000000u;
constexpr std::uint32_t kFlipV = 0x40000000u;
constexpr std::uint32_t kFlipD = 0x20000000u;
constexpr std::uint32_t kGidMask = 0x0fffffffu;  // the top nibble holds flips (and hex rotation)

// Carries a build error up to TileMap::fromJson, where it is caught. It does not derive from
// std::exception, so a handler for that type would not see it.
struct Failure {
    std::string message;
};

[[noreturn]] void fail(const std::string& message) { throw Failure{message}; }

// True when path is root itself or lies below it. Both sides are made canonical first, which
// resolves links and ".." in the parts that exist, so the comparison works on real locations. From
// /assets, /assets/maps/a.json becomes maps/a.json and passes, while /other/a.json becomes
// ../other/a.json and is turned down. An empty relative path means the two have no common base,
// and a filesystem error also counts as outside.
bool isUnder(const std::filesystem::path& path, const std::filesystem::path& root) {
    std::error_code ec;
    const auto p = std::filesystem::weakly_canonical(path, ec);
    if (ec) return false;
    const auto r = std::filesystem::weakly_canonical(root, ec);
    if (ec) return false;
    const auto rel = p.lexically_relative(r);
    return !rel.empty() && *rel.begin() != "..";
}

// Looks a key up without inserting it or throwing. Null means the key is absent or o is not an
// object; a JSON null still comes back as a valid pointer, so callers that treat it as absent test
// is_null() themselves. The pointer refers into o and lasts only as long as o is left unchanged.
const json* member(const json& o, const char* key) {
    if (!o.is_object()) return nullptr;
    auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
}

// A missing or null key gives the fallback; a value of another type, or one beyond kMaxCoordinate
// either way, fails the load. Callers that need the key to be present must test for it with
// member() first, as points() and readObject() do for x and y.
double number(const json& o, const char* key, double fallback, const std::string& where) {
    const json* v = member(o, key);
    if (!v || v->is_null()) return fallback;
    if (!v->is_number()) fail(where + ": \"" + key + "\" is not a number");
    const double d = v->get<double>();
    if (!std::isfinite(d) || std::abs(d) > kMaxCoordinate) fail(where + ": \"" + key + "\" is out of range");
    return d;
}

// Without a fallback the key is required. The value is read as a double, so 24.0 is accepted and
// 24.5 is refused, and the range check comes before the cast so that the result fits. The fallback
// itself is returned without a range check, which is why sliceTileset tests its column count again
// afterwards.
long long integer(const json& o, const char* key, long long lo, long long hi, const std::string& where,
                  std::optional<long long> fallback = std::nullopt) {
    const json* v = member(o, key);
    if (!v || v->is_null()) {
        if (fallback) return *fallback;
        fail(where + ": \"" + key + "\" is missing");
    }
    if (!v->is_number()) fail(where + ": \"" + key + "\" is not a number");
    const double d = v->get<double>();
    if (!std::isfinite(d) || d != std::floor(d) || d < double(lo) || d > double(hi))
        fail(where + ": \"" + key + "\" is out of range");
    return static_cast<long long>(d);
}

// Unlike number(), integer() and flag(), a value of the wrong type does not fail here: it quietly
// gives the fallback, so an "encoding" of 5 reads as "csv".
std::string text(const json& o, const char* key, const std::string& fallback = "") {
    const json* v = member(o, key);
    return v && v->is_string() ? v->get<std::string>() : fallback;
}

bool flag(const json& o, const char* key, bool fallback, const std::string& where) {
    const json* v = member(o, key);
    if (!v || v->is_null()) return fallback;
    if (!v->is_boolean()) fail(where + ": \"" + key + "\" is not true or false");
    return v->get<bool>();
}

// Both forms Tiled has written: [{name, type, value}] and the older {name: value}.
json readProperties(const json& o, const std::string& where) {
    json out = json::object();
    const json* p = member(o, "properties");
    if (!p || p->is_null()) return out;
    if (p->is_array()) {
        // The name and value are checked before indexing because operator[] on a const json needs
        // the key to exist. When a name occurs twice, the later entry wins.
        for (const auto& e : *p) {
            if (!e.is_object() || !member(e, "name") || !e["name"].is_string() || !member(e, "value"))
                fail(where + ": a property has no name or value");
            out[e["name"].get<std::string>()] = e["value"];
        }
    } else if (p->is_object()) {
        out = *p;
    } else {
        fail(where + ": \"properties\" is neither a list nor a record");
    }
    return out;
}

// Collects six bits per character and emits a byte as soon as eight are waiting. For "AQAAAA==", A
// (0) and Q (16) make acc 16 with 12 bits; the top eight give byte 1 and four bits stay behind,
// and the remaining characters add three zero bytes. Bits left over at the end, fewer than eight,
// are dropped.
std::vector<std::uint8_t> base64(const std::string& in, const std::string& where) {
    static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> out;
    out.reserve(in.size() * 3 / 4);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
        if (c == '=' || c == '\n' || c == '\r' || c == ' ') continue;
        const auto pos = chars.find(c);
        if (pos == std::string::npos) fail(where + ": tile data is not base64");
        // Old bits are never cleared from acc; they shift out of the top of the unsigned value. At
        // most 12 bits are pending here, so the 32-bit accumulator always still holds the ones in
        // use, and the 0xff mask below removes the stale ones.
        acc = (acc << 6) | static_cast<std::uint32_t>(pos);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xff));
        }
    }
    return out;
}

// One tileset, covering tile numbers firstGid to firstGid + tileCount - 1. With firstGid 11 and
// tileCount 4 it answers for 11 to 14, and 11 is frame 1 of the sheet.
struct Tileset {
    std::uint32_t firstGid = 1;
    int tileCount = 0;
    int tileWidth = 0, tileHeight = 0;
    std::shared_ptr<display::ImageSheet> sheet;
};

}  // namespace

const char* objectShapeName(ObjectShape shape) {
    switch (shape) {
        case ObjectShape::Rectangle: return "rectangle";
        case ObjectShape::Polygon: return "polygon";
        case ObjectShape::Polyline: return "polyline";
        case ObjectShape::Point: return "point";
        case ObjectShape::Circle: return "circle";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

// Returns only string values: a property stored as a number or boolean gives the fallback, just as
// an absent one does.
std::string MapObject::property(const std::string& key, const std::string& fallback) const {
    auto it = properties.find(key);
    return it != properties.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// --- Camera ---------------------------------------------------------------------------------------

void Camera::setBounds(double x1, double x2, double y1, double y2) {
    if (!std::isfinite(x1) || !std::isfinite(x2) || !std::isfinite(y1) || !std::isfinite(y2)) {
        log::warn("tilemap", "camera bounds ignored: not finite");
        return;
    }
    bounded_ = true;
    xMin_ = std::min(x1, x2);
    xMax_ = std::max(x1, x2);
    yMin_ = std::min(y1, y2);
    yMax_ = std::max(y1, y2);
}

// The camera holds its focus weakly and so does not keep it alive. A focus that has expired or
// been removed from display reads as null, and updateView then leaves the camera where it is.
std::shared_ptr<display::Object> Camera::focus() const {
    auto f = focus_.lock();
    return f && !f->isRemoved() ? f : nullptr;
}

// The level is the share of the remaining distance covered by each updateView: 1 jumps straight to
// the target, 0 does not follow it. A non-finite level leaves the old one in place.
void Camera::setTrackingLevel(double level) {
    if (std::isfinite(level)) tracking_ = std::clamp(level, 0.0, 1.0);
}

void Camera::setPosition(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    x_ = x;
    y_ = y;
    clamp(x_, y_);
}

// Leaves the point as it is until setBounds has been called. The arguments are changed in place,
// so updateView can use it both on a target and on the camera's own position.
void Camera::clamp(double& x, double& y) const {
    if (!bounded_) return;
    x = std::clamp(x, xMin_, xMax_);
    y = std::clamp(y, yMin_, yMax_);
}

// --- Building ------------------------------------------------------------------------------------

namespace {

// The raw tile numbers of a tile layer (flip bits included), from its list or base64 data; exactly
// one a cell.
std::vector<std::uint32_t> tileNumbers(const json& l, int columns, int rows, const std::string& where) {
    std::vector<std::uint32_t> gids;
    const json* data = member(l, "data");
    if (!data) fail(where + ": \"data\" is missing");
    const std::string encoding = text(l, "encoding", "csv");
    if (data->is_array()) {
        gids.reserve(data->size());
        for (const auto& v : *data) {
            // Both tests are needed because nlohmann::json keeps signed and unsigned integers as
            // separate types: a document built in code may hold a non-negative tile as signed.
            // Flipped tiles exceed the range of a signed 32-bit int, hence the 64-bit read and the
            // limit of 0xffffffff.
            if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<long long>() >= 0))
                fail(where + ": a tile is not a whole number");
            const auto g = v.get<unsigned long long>();
            if (g > 0xffffffffull) fail(where + ": a tile number is out of range");
            gids.push_back(static_cast<std::uint32_t>(g));
        }
    } else if (data->is_string() && encoding == "base64") {
        if (!text(l, "compression").empty()) fail(where + ": compressed tile data is not supported");
        const auto bytes = base64(data->get<std::string>(), where);
        if (bytes.size() % 4 != 0) fail(where + ": tile data has a partial tile");
        // Four bytes make one tile number, lowest byte first. The bytes 05 00 00 80 give
        // 0x80000005: tile 5 with the horizontal flip bit set.
        for (std::size_t i = 0; i < bytes.size(); i += 4)
            gids.push_back(std::uint32_t(bytes[i]) | std::uint32_t(bytes[i + 1]) << 8 |
                           std::uint32_t(bytes[i + 2]) << 16 | std::uint32_t(bytes[i + 3]) << 24);
    } else {
        fail(where + ": \"data\" is neither a list nor base64 text");
    }
    // Both forms of data pass this check, so buildTiles can turn an index into a column and row
    // without further tests. The product is taken in long long so that it cannot overflow int.
    if (static_cast<long long>(gids.size()) != static_cast<long long>(columns) * rows)
        fail(where + ": " + std::to_string(gids.size()) + " tiles for " + std::to_string(columns) + " x " +
             std::to_string(rows));
    return gids;
}

std::vector<physics::Vec2> points(const json& list, const std::string& where) {
    if (!list.is_array() || list.size() > kMaxPoints) fail(where + ": bad point list");
    std::vector<physics::Vec2> out;
    for (const auto& p : list) {
        if (!p.is_object()) fail(where + ": a point is not a record");
        // Presence is tested separately because number() would quietly turn a missing coordinate
        // into 0.
        if (!member(p, "x") || !member(p, "y")) fail(where + ": a point has no x or y");
        out.push_back({number(p, "x", 0, where), number(p, "y", 0, where)});
    }
    return out;
}

// A map object's record: position, size, shape and properties (the layer's, then its own).
MapObject readObject(const json& o, const MapLayer& layer, std::string& where) {
    if (!o.is_object()) fail(where + ": not a record");
    MapObject obj;
    obj.id = static_cast<int>(integer(o, "id", 0, std::numeric_limits<int>::max(), where, 0));
    obj.name = text(o, "name");
    if (!obj.name.empty()) where += " \"" + obj.name + "\"";
    obj.layer = layer.name;
    if (!member(o, "x") || !member(o, "y")) fail(where + ": no position");
    obj.x = number(o, "x", 0, where);
    obj.y = number(o, "y", 0, where);
    obj.width = number(o, "width", 0, where);
    obj.height = number(o, "height", 0, where);
    obj.rotation = number(o, "rotation", 0, where);
    if (obj.width < 0 || obj.height < 0) fail(where + ": negative size");

    // Refused before the shape is chosen; otherwise these records, which carry none of the shape
    // keys below, would fall through to the last branch and pass as rectangles.
    if (member(o, "gid") || member(o, "text") || member(o, "template"))
        fail(where + ": unknown object shape (tile, text and template objects are not supported)");
    if (flag(o, "point", false, where)) {
        obj.shape = ObjectShape::Point;
    } else if (flag(o, "ellipse", false, where)) {
        // Only an ellipse with equal sides can become a physics circle. The sides may differ by up
        // to 1e-6, which absorbs rounding in the file.
        if (std::abs(obj.width - obj.height) > 1e-6 || obj.width <= 0)
            fail(where + ": unknown object shape (only circular ellipses are supported)");
        obj.shape = ObjectShape::Circle;
    } else if (const json* poly = member(o, "polygon")) {
        obj.shape = ObjectShape::Polygon;
        obj.points = points(*poly, where);
        if (obj.points.size() < 3) fail(where + ": a polygon needs three points");
    } else if (const json* line = member(o, "polyline")) {
        obj.shape = ObjectShape::Polyline;
        obj.points = points(*line, where);
        if (obj.points.size() < 2) fail(where + ": a polyline needs two points");
    } else {
        obj.shape = ObjectShape::Rectangle;
    }

    // Layer properties are copied first and the object's own written over them, so with "friction"
    // 0.5 on the layer and 0.9 on the object, 0.9 holds. A "type" property inherited from the
    // layer therefore also takes precedence over the object's own type field, which is consulted
    // only when the merged set has none.
    obj.properties = layer.properties;
    const json own = readProperties(o, where);
    for (auto it = own.begin(); it != own.end(); ++it) obj.properties[it.key()] = it.value();
    // The object's own type (its class in newer files) stands in when no property gives one.
    if (!obj.properties.contains("type")) {
        std::string t = text(o, "type");
        if (t.empty()) t = text(o, "class");
        if (!t.empty()) obj.properties["type"] = t;
    }
    return obj;
}

// The static body's fixture an object's properties ask for ("bodyType" "static"); nothing without one.
std::optional<physics::FixtureDef> fixtureOf(MapObject& obj, const std::string& where) {
    const json* bt = obj.properties.contains("bodyType") ? &obj.properties["bodyType"] : nullptr;
    if (!bt) return std::nullopt;
    if (!bt->is_string() || bt->get<std::string>() != "static") fail(where + ": \"bodyType\" must be \"static\"");
    if (obj.shape == ObjectShape::Point) return std::nullopt;  // a point has nothing to collide with
    physics::FixtureDef f;
    auto num = [&](const char* key, double fallback) {
        const json* v = obj.properties.contains(key) ? &obj.properties[key] : nullptr;
        if (!v) return fallback;
        if (!v->is_number() || !std::isfinite(v->get<double>())) fail(where + ": \"" + key + "\" is not a number");
        return v->get<double>();
    };
    f.density = num("density", 1);
    f.friction = num("friction", 0.3);
    f.bounce = num("bounce", 0);
    if (obj.properties.contains("isSensor")) {
        if (!obj.properties["isSensor"].is_boolean()) fail(where + ": \"isSensor\" is not true or false");
        f.sensor = obj.properties["isSensor"].get<bool>();
    }
    // Shapes are expressed in the frame of the object's display, whose origin is the object's
    // position. For rectangles and circles that is the top-left corner of their bounds, so a
    // circle 40 wide gets radius 20 and centre (20, 20). Polygon and polyline points are already
    // relative to the position.
    switch (obj.shape) {
        case ObjectShape::Rectangle: f.shape = physics::Box{0, 0, obj.width, obj.height}; break;
        case ObjectShape::Circle: f.shape = physics::Circle{obj.width / 2, {obj.width / 2, obj.height / 2}}; break;
        case ObjectShape::Polygon: {
            // Box2D takes small convex polygons whole; any other outline becomes a closed chain.
            f.shape = physics::Polygon{obj.points};
            if (!physics::validShape(f.shape)) f.shape = physics::Chain{obj.points, true};
            break;
        }
        case ObjectShape::Polyline: f.shape = physics::Chain{obj.points, false}; break;
        case ObjectShape::Point: break;
    }
    return f;
}

}  // namespace

// One tile layer as cull sees it. The cells are stored row by row, so column c of row r is at r *
// columns + c, and an empty cell holds a null pointer. The range c0 to r1 and the drawn counter
// must match which images are visible, since cull changes only the difference from the last range.
struct TileMap::TileLayer {
    std::shared_ptr<display::Group> group;
    int columns = 0, rows = 0;
    double offsetX = 0, offsetY = 0;  // of the layer's frame within the map's
    double reachX = 0, reachY = 0;    // how far tiles larger than the grid reach out of their cells
    std::vector<std::shared_ptr<display::Image>> cells;
    int c0 = 0, c1 = -1, r0 = 0, r1 = -1;  // the cells drawn now (inclusive; empty when c1 < c0)
    std::size_t drawn = 0;
};

// Holds the state of one load. The references point at the arguments of fromJson, so a Builder
// must not outlive that call. It is initialised as an aggregate, which ties the order of the first
// members to the initialiser in fromJson.
struct TileMap::Builder {
    TileMap& map;
    const std::filesystem::path& baseDir;
    const LoadOptions& options;
    std::filesystem::path root;
    std::vector<Tileset> tilesets;
    std::size_t layerCount = 0;

    // A relative name starts from the map's folder and an absolute one is taken as it is; either
    // must lie under root, or the load fails.
    std::filesystem::path resolve(const std::string& relative, const std::string& where) const {
        if (relative.empty()) fail(where + ": a file name is empty");
        std::filesystem::path p(relative);
        if (p.is_relative()) p = baseDir / p;
        if (!isUnder(p, root)) fail(where + ": \"" + relative + "\" lies outside the asset folder");
        return p.lexically_normal();
    }

    void build(const json& doc) {
        if (!doc.is_object()) fail("the map is not a JSON record");
        if (text(doc, "orientation", "orthogonal") != "orthogonal") fail("only orthogonal maps are supported");
        if (flag(doc, "infinite", false, "map")) fail("infinite maps are not supported");
        map.columns_ = static_cast<int>(integer(doc, "width", 1, 1 << 20, "map"));
        map.rows_ = static_cast<int>(integer(doc, "height", 1, 1 << 20, "map"));
        map.tileWidth_ = static_cast<int>(integer(doc, "tilewidth", 1, kMaxTileSize, "map"));
        map.tileHeight_ = static_cast<int>(integer(doc, "tileheight", 1, kMaxTileSize, "map"));
        if (map.pixelWidth() > kMaxCoordinate || map.pixelHeight() > kMaxCoordinate) fail("map: too large");
        map.properties_ = readProperties(doc, "map");

        // Tilesets come before layers because each tile looks up its tileset as it is placed. They
        // are sorted by firstGid since tilesetOf relies on ascending order and the file need not
        // list them that way.
        if (const json* ts = member(doc, "tilesets"); ts && !ts->is_null()) {
            if (!ts->is_array()) fail("map: \"tilesets\" is not a list");
            for (std::size_t i = 0; i < ts->size(); ++i) loadTileset((*ts)[i], "tileset " + std::to_string(i + 1));
            std::sort(tilesets.begin(), tilesets.end(),
                      [](const Tileset& a, const Tileset& b) { return a.firstGid < b.firstGid; });
        }
        const json* layers = member(doc, "layers");
        if (!layers || !layers->is_array()) fail("map: \"layers\" is missing or not a list");
        map.group_ = display::Group::create();
        map.group_->setName("map");
        buildLayers(*layers, *map.group_, 0, 0, json::object());
        // Checked after the layers are built. Nested layers are in layers_ as well, so a required
        // layer may sit inside a group.
        for (const auto& name : options.requiredLayers)
            if (!map.layerInfo(name)) fail("map: layer \"" + name + "\" is missing");
    }

    void loadTileset(const json& entry, const std::string& where) {
        if (!entry.is_object()) fail(where + ": not a record");
        // The first tile number belongs to the map's entry, not to a tileset file, so it is read
        // before def is replaced by the contents of that file.
        const auto firstGid = static_cast<std::uint32_t>(integer(entry, "firstgid", 1, kGidMask, where));
        json def = entry;
        std::filesystem::path dir = baseDir;
        if (const std::string source = text(entry, "source"); !source.empty()) {
            const auto file = resolve(source, where);
            ParsedJson parsed = parseJsonFile(file, kFileLimits);
            if (!parsed.ok() || !parsed.value.is_object())
                fail(where + ": \"" + source + "\" " + (parsed.ok() ? "is not a tileset" : parsed.problem()));
            def = std::move(parsed.value);
            // An image named by a separate tileset file is relative to that file's folder rather
            // than the map's.
            dir = file.parent_path();
        }
        tilesets.push_back(sliceTileset(def, dir, firstGid, where));
    }

    // The tileset's image cut into its tiles, as an image sheet whose frame n is tile n - 1.
    Tileset sliceTileset(const json& def, const std::filesystem::path& dir, std::uint32_t firstGid,
                         const std::string& where) const {
        Tileset t;
        t.firstGid = firstGid;
        const std::string image = text(def, "image");
        if (image.empty()) fail(where + ": tilesets of single images per tile are not supported");
        t.tileWidth = static_cast<int>(integer(def, "tilewidth", 1, kMaxTileSize, where));
        t.tileHeight = static_cast<int>(integer(def, "tileheight", 1, kMaxTileSize, where));
        const int margin = static_cast<int>(integer(def, "margin", 0, kMaxTileSize, where, 0));
        const int spacing = static_cast<int>(integer(def, "spacing", 0, kMaxTileSize, where, 0));
        std::filesystem::path imagePath(image);
        if (imagePath.is_relative()) imagePath = dir / imagePath;
        if (!isUnder(imagePath, root)) fail(where + ": \"" + image + "\" lies outside the asset folder");
        auto bitmap = display::Bitmap::load(imagePath.lexically_normal().string());
        if (!bitmap) fail(where + ": image \"" + image + "\" does not load");
        // A row of n tiles has n - 1 gaps, so one spacing is added before dividing by tile plus
        // spacing. With margin 2, spacing 1 and 16-pixel tiles, an image 71 wide gives (71 - 4 +
        // 1) / 17 = 4 columns; one pixel less gives 3. The max turns the negative result of
        // margins larger than the image into 0.
        const int fitColumns = std::max(0, (bitmap->width() - 2 * margin + spacing) / (t.tileWidth + spacing));
        const int fitRows = std::max(0, (bitmap->height() - 2 * margin + spacing) / (t.tileHeight + spacing));
        const int columns = static_cast<int>(integer(def, "columns", 0, 1 << 16, where, fitColumns));
        // Also catches an image too small for a single tile: the fallback is then 0, which
        // integer() passes through unchecked.
        if (columns < 1 || columns > fitColumns) fail(where + ": \"columns\" does not fit the image");
        t.tileCount = static_cast<int>(integer(def, "tilecount", 0, 1 << 24, where, (long long)columns * fitRows));
        if (t.tileCount > columns * fitRows) fail(where + ": \"tilecount\" does not fit the image");
        display::SheetData data;
        data.sheetContentWidth = bitmap->width();
        data.sheetContentHeight = bitmap->height();
        data.frames.reserve(static_cast<std::size_t>(t.tileCount));
        // Frames run left to right, then down, and wrap at the file's column count, which may be
        // less than what fits. With 4 columns, margin 2, spacing 1 and 16-pixel tiles, i = 5 is
        // column 1, row 1, so its frame starts at (19, 19).
        for (int i = 0; i < t.tileCount; ++i) {
            const int c = i % columns, r = i / columns;
            data.frames.push_back({margin + c * (t.tileWidth + spacing), margin + r * (t.tileHeight + spacing),
                                   t.tileWidth, t.tileHeight});
        }
        t.sheet = display::ImageSheet::fromBitmap(bitmap, std::move(data));
        if (!t.sheet) fail(where + ": image sheet could not be made");
        return t;
    }

    // Picks the last tileset starting at or below gid, which needs the sorted order made in
    // build(). With tilesets starting at 1 and 11, tile 12 belongs to the second. A number past
    // that tileset's last tile gives null, so gaps between tilesets are noticed rather than drawn
    // from the wrong sheet.
    const Tileset* tilesetOf(std::uint32_t gid) const {
        const Tileset* found = nullptr;
        for (const auto& t : tilesets)
            if (t.firstGid <= gid) found = &t;
        if (!found || gid - found->firstGid >= static_cast<std::uint32_t>(found->tileCount)) return nullptr;
        return found;
    }

    // A layer's name, properties (its parent's, then its own) and group, with visibility and opacity.
    static MapLayer layerRecord(const json& l, const std::string& name, display::Group& parent, const json& inherited,
                                const std::string& where) {
        MapLayer info;
        info.name = name;
        info.properties = inherited;
        const json own = readProperties(l, where);
        for (auto it = own.begin(); it != own.end(); ++it) info.properties[it.key()] = it.value();
        info.group = display::Group::create(&parent);
        info.group->setName(name);
        info.group->setVisible(flag(l, "visible", true, where));
        info.group->setAlpha(number(l, "opacity", 1, where));
        return info;
    }

    // Walks the layers depth first. offX and offY are the summed offsets of the enclosing groups,
    // and inherited holds their merged properties. A layer enters map.layers_ ahead of its
    // children, which makes that list flat and in document order. layerCount is shared by the
    // whole recursion, so kMaxLayers limits the total and not the count at each level.
    void buildLayers(const json& list, display::Group& parent, double offX, double offY, const json& inherited) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (++layerCount > kMaxLayers) fail("map: too many layers");
            const json& l = list[i];
            std::string where = "layer " + std::to_string(layerCount);
            if (!l.is_object()) fail(where + ": not a record");
            const std::string name = text(l, "name");
            if (!name.empty()) where += " \"" + name + "\"";
            const std::string type = text(l, "type");
            // Kept as a local and copied into map.layers_. The recursion for a group adds to that
            // vector and may move its elements, so a reference into it would not stay valid while
            // the children are built.
            MapLayer info = layerRecord(l, name, parent, inherited, where);
            const double ox = offX + number(l, "offsetx", 0, where);
            const double oy = offY + number(l, "offsety", 0, where);
            const double localX = number(l, "offsetx", 0, where), localY = number(l, "offsety", 0, where);
            if (type == "tilelayer") {
                info.kind = LayerKind::Tiles;
                info.group->setPosition(localX, localY);
                map.layers_.push_back(info);
                buildTiles(l, info.group, ox, oy, where);
            } else if (type == "objectgroup") {
                info.kind = LayerKind::Objects;
                // Objects keep the map's frame (offsets go into their positions), so that every
                // body of the map shares one frame with what is inserted into other layers.
                info.group->setPosition(-(ox - localX), -(oy - localY));
                map.layers_.push_back(info);
                buildObjects(l, info, ox, oy, where);
            } else if (type == "group") {
                info.kind = LayerKind::Group;
                info.group->setPosition(localX, localY);
                map.layers_.push_back(info);
                const json* children = member(l, "layers");
                if (!children || !children->is_array()) fail(where + ": \"layers\" is missing or not a list");
                buildLayers(*children, *info.group, ox, oy, info.properties);
            } else if (type == "imagelayer") {
                fail(where + ": image layers are not supported");
            } else {
                fail(where + ": unknown layer type \"" + type + "\"");
            }
        }
    }

    void buildTiles(const json& l, const std::shared_ptr<display::Group>& group, double ox, double oy,
                    const std::string& where) {
        auto layer = std::make_unique<TileLayer>();
        layer->group = group;
        layer->offsetX = ox;
        layer->offsetY = oy;
        layer->columns = static_cast<int>(integer(l, "width", 1, 1 << 20, where, map.columns_));
        layer->rows = static_cast<int>(integer(l, "height", 1, 1 << 20, where, map.rows_));
        // Width and height can each reach 1 << 20, so the product needs long long. The limit is
        // tested before the tile data is decoded and the cell array allocated.
        const long long cells = (long long)layer->columns * layer->rows;
        if (cells > kMaxCells) fail(where + ": too many tiles");
        if (member(l, "chunks")) fail(where + ": chunked (infinite) layers are not supported");

        const std::vector<std::uint32_t> gids = tileNumbers(l, layer->columns, layer->rows, where);
        layer->cells.resize(gids.size());
        for (std::size_t i = 0; i < gids.size(); ++i) {
            // An empty cell keeps its null pointer. The flip bits are masked off first, so a cell
            // with flips but tile number 0 counts as empty too.
            if ((gids[i] & kGidMask) == 0) continue;
            const int col = static_cast<int>(i % static_cast<std::size_t>(layer->columns));
            const int row = static_cast<int>(i / static_cast<std::size_t>(layer->columns));
            layer->cells[i] = placeTile(*layer, gids[i], col, row, where);
        }
        map.tileLayers_.push_back(std::move(layer));
    }

    // One cell's tile, hidden until the view culls it in.
    std::shared_ptr<display::Image> placeTile(TileLayer& layer, std::uint32_t raw, int col, int row,
                                              const std::string& where) {
        const std::uint32_t gid = raw & kGidMask;
        const Tileset* ts = tilesetOf(gid);
        if (!ts) fail(where + ": tile " + std::to_string(gid) + " belongs to no tileset");
        auto img = display::Image::fromSheet(layer.group.get(), ts->sheet, static_cast<int>(gid - ts->firstGid) + 1);
        if (!img) fail(where + ": tile " + std::to_string(gid) + " could not be drawn");
        // Tiles sit on the bottom-left corner of their cell, and flip about their centre.
        img->setAnchor(0.5, 0.5);
        // Half the tile's size is added or taken away because the anchor is the centre. On a
        // 32-pixel grid a 32 x 64 tile in column 2, row 3 is centred at (80, 96): its bottom edge
        // is at 128, the bottom of row 3, and its top reaches one row up.
        img->setPosition(col * map.tileWidth_ + ts->tileWidth / 2.0,
                         (row + 1) * map.tileHeight_ - ts->tileHeight / 2.0);
        const double fh = (raw & kFlipH) ? -1 : 1, fv = (raw & kFlipV) ? -1 : 1;
        // The diagonal flip swaps x and y and applies before the other two. A quarter turn sends
        // (x, y) to (-y, x), so scaling by (fv, -fh) beforehand gives (fh * y, fv * x), the
        // swapped tile with its flips. The diagonal bit alone gives scale (1, -1); together with
        // the horizontal bit it gives (1, 1), a plain quarter turn.
        if (raw & kFlipD) {
            img->setRotation(90);
            img->setScale(fv, -fh);
        } else {
            img->setScale(fh, fv);
        }
        img->setVisible(false);
        // Reach starts at 0 and only grows, so tiles smaller than the grid leave it alone.
        // Anchored at the bottom left, a large tile extends right and up out of its cell.
        layer.reachX = std::max(layer.reachX, double(ts->tileWidth - map.tileWidth_));
        layer.reachY = std::max(layer.reachY, double(ts->tileHeight - map.tileHeight_));
        return img;
    }

    void buildObjects(const json& l, const MapLayer& layer, double ox, double oy, const std::string& layerWhere) {
        const json* list = member(l, "objects");
        if (!list || !list->is_array()) fail(layerWhere + ": \"objects\" is missing or not a list");
        for (std::size_t i = 0; i < list->size(); ++i) {
            if (map.objects_.size() >= kMaxObjects) fail("map: too many objects");
            std::string where = layerWhere + ", object " + std::to_string(i + 1);
            MapObject obj = readObject((*list)[i], layer, where);
            // The display object has to exist before makeBody, which attaches the body to it. The
            // map takes the object over last, once both have succeeded.
            showObject(obj, layer, obj.x + ox, obj.y + oy);
            makeBody(obj, where);
            map.objects_.push_back(std::move(obj));
        }
    }

    // Shapes describe the arena and stay hidden; the tiles draw it.
    static void showObject(MapObject& obj, const MapLayer& layer, double px, double py) {
        if (obj.shape == ObjectShape::Rectangle) {
            auto rect =
                display::Rect::create(layer.group.get(), px, py, std::max(obj.width, 0.0), std::max(obj.height, 0.0));
            rect->setAnchor(0, 0);
            obj.display = rect;
        } else {
            auto g = display::Group::create(layer.group.get());
            g->setPosition(px, py);
            obj.display = g;
        }
        obj.display->setName(obj.name);
        obj.display->setRotation(obj.rotation);
        obj.display->setVisible(false);
    }

    void makeBody(MapObject& obj, const std::string& where) {
        // The properties are examined even when there is no world, so a map with a bad "bodyType"
        // or density fails in either case.
        const auto fixture = fixtureOf(obj, where);
        if (!fixture || !options.world) return;
        physics::BodyDef def;
        def.type = physics::BodyType::Static;
        def.fixtures = {*fixture};
        def.properties = obj.properties;
        obj.body = physics::addBody(*options.world, obj.display, def);
        if (!obj.body) fail(where + ": its " + std::string(objectShapeName(obj.shape)) + " cannot be a body");
    }
};

// --- TileMap -------------------------------------------------------------------------------------

std::unique_ptr<TileMap> TileMap::load(const std::string& path, const LoadOptions& options) {
    const auto file = display::resolveResource(path);
    const ParsedJson doc = parseJsonFile(file, kFileLimits);
    if (!doc.ok()) {
        log::error("tilemap", "map \"" + path + "\" refused: " + doc.problem());
        return nullptr;
    }
    LoadOptions opts = options;
    std::filesystem::path root = opts.assetRoot.empty() ? display::resourceRoot() : opts.assetRoot;
    // A map outside the asset folder gets its own folder as root, so the files it names are then
    // held to that folder instead.
    if (!isUnder(file, root)) root = file.parent_path();
    opts.assetRoot = root;
    std::string error;
    auto map = fromJson(doc.value, file.parent_path(), opts, &error);
    if (!map) log::error("tilemap", "map \"" + path + "\" refused: " + error);
    return map;
}

// As load, but from text in memory, with baseDir as the folder that relative file names start
// from. A problem goes to error when one is given and to the log otherwise.
std::unique_ptr<TileMap> TileMap::fromText(std::string_view text, const std::filesystem::path& baseDir,
                                           const LoadOptions& options, std::string* error) {
    const ParsedJson doc = parseJson(text, kFileLimits);
    if (!doc.ok()) {
        if (error) *error = doc.problem();
        else log::error("tilemap", std::string("map refused: ") + doc.problem());
        return nullptr;
    }
    return fromJson(doc.value, baseDir, options, error);
}

// The shared end of load and fromText. The world is stored before building because a failed build
// may already have added bodies, and destroy() needs it to take them out again. A Failure from the
// Builder ends here; other exceptions pass through.
std::unique_ptr<TileMap> TileMap::fromJson(const json& doc, const std::filesystem::path& baseDir,
                                           const LoadOptions& options, std::string* error) {
    std::unique_ptr<TileMap> map(new TileMap());
    map->world_ = options.world;
    Builder b{*map, baseDir, options, options.assetRoot.empty() ? baseDir : options.assetRoot, {}, 0};
    try {
        b.build(doc);
    } catch (const Failure& f) {
        if (error) *error = f.message;
        else log::error("tilemap", "map refused: " + f.message);
        map->destroy();
        return nullptr;
    }
    // The size is settled first because the default centre is half of it. A width or height that
    // is zero or negative falls back to the default.
    map->viewWidth_ = options.viewWidth > 0 ? options.viewWidth : 1920;
    map->viewHeight_ = options.viewHeight > 0 ? options.viewHeight : 1080;
    map->viewCentreX_ = options.viewCentreX.value_or(map->viewWidth_ / 2);
    map->viewCentreY_ = options.viewCentreY.value_or(map->viewHeight_ / 2);
    // The camera starts on what an unmoved map shows.
    map->camera_.x_ = map->viewCentreX_;
    map->camera_.y_ = map->viewCentreY_;
    map->cull();
    return map;
}

TileMap::~TileMap() { destroy(); }

// Zero is refused because cull divides by the scale. A negative scale mirrors the map and is
// allowed; cull uses its absolute value.
void TileMap::setScale(double sx, double sy) {
    if (destroyed_ || !std::isfinite(sx) || !std::isfinite(sy) || sx == 0 || sy == 0) return;
    xScale_ = sx;
    yScale_ = sy;
    group_->setScale(sx, sy);
    // Zooms about the view's centre: the camera keeps its point.
    group_->setPosition(viewCentreX_ - camera_.x_ * sx, viewCentreY_ - camera_.y_ * sy);
    cull();
}

// Only stores the new view; the map group and the visible tiles follow at the next updateView. The
// negated comparisons also reject a NaN size.
void TileMap::setView(double centreX, double centreY, double width, double height) {
    if (!std::isfinite(centreX) || !std::isfinite(centreY) || !(width > 0) || !(height > 0)) return;
    viewCentreX_ = centreX;
    viewCentreY_ = centreY;
    viewWidth_ = width;
    viewHeight_ = height;
}

std::shared_ptr<display::Group> TileMap::layer(const std::string& name) const {
    const MapLayer* l = layerInfo(name);
    return l ? l->group : nullptr;
}

// Returns the first match in document order, nested layers included, so a later layer of the same
// name is not found this way. The pointer stays valid until the map is destroyed.
const MapLayer* TileMap::layerInfo(const std::string& name) const {
    for (const auto& l : layers_)
        if (l.name == name) return &l;
    return nullptr;
}

// The first object of that name in load order. As with layerInfo, the pointer refers to the map's
// own list and ends with destroy().
const MapObject* TileMap::findObject(const std::string& name) const {
    for (const auto& o : objects_)
        if (o.name == name) return &o;
    return nullptr;
}

// Moves the camera one step and then places the map group around it. Tracking is applied per call
// and not per unit of time: from 100 towards 200 at level 0.1, the first call reaches 110 and the
// next 119.
void TileMap::updateView() {
    if (destroyed_) return;
    double tx = camera_.x_, ty = camera_.y_;
    if (auto f = camera_.focus()) {
        display::Point p{f->x(), f->y()};
        // The focus may live in a group with its own position or scale, so its coordinates go out
        // to content space and back into the map's. A focus without a parent is taken to be in map
        // coordinates already.
        if (auto parent = f->parent()) {
            // The focus's anchor point, seen from the map group's own frame.
            const display::Point content = parent->contentTransform().apply(p);
            p = group_->contentToLocal(content);
        }
        tx = p.x;
        ty = p.y;
    }
    camera_.clamp(tx, ty);
    camera_.x_ += (tx - camera_.x_) * camera_.tracking_;
    camera_.y_ += (ty - camera_.y_) * camera_.tracking_;
    // Clamping the target is not enough: a camera left outside newly set bounds would approach
    // them only gradually when tracking is below 1. This brings it inside at once.
    camera_.clamp(camera_.x_, camera_.y_);
    group_->setPosition(viewCentreX_ - camera_.x_ * xScale_, viewCentreY_ - camera_.y_ * yScale_);
    cull();
}

// Shows the tiles whose cells overlap the view and hides those that left it. It reads the camera
// and scale rather than the group's position, so callers keep these in step. Work is limited to
// the old and new ranges instead of the whole layer, and a layer whose range has not changed is
// skipped.
void TileMap::cull() {
    if (destroyed_) return;
    // Half the view in map units: a view 1920 wide at scale 2 shows 480 on either side of the
    // camera.
    const double halfW = viewWidth_ / 2 / std::abs(xScale_), halfH = viewHeight_ / 2 / std::abs(yScale_);
    for (auto& l : tileLayers_) {
        // The view in the layer's cells, widened by how far large tiles reach out of theirs.
        const double left = camera_.x_ - halfW - l->offsetX - l->reachX;
        const double right = camera_.x_ + halfW - l->offsetX;
        const double top = camera_.y_ - halfH - l->offsetY;
        const double bottom = camera_.y_ + halfH - l->offsetY + l->reachY;
        auto cellOf = [](double v, int size, int count) {
            // Clamped while still a double, so that a far-off camera cannot overflow the cast to
            // int. The limits -1 and count lie one step outside the layer: a view wholly to its
            // left gives c1 = -1 with c0 = 0, and one wholly to its right gives c0 = columns, both
            // empty ranges.
            const double c = std::floor(v / size);
            return static_cast<int>(std::clamp(c, -1.0, double(count)));
        };
        int c0 = std::max(0, cellOf(left, tileWidth_, l->columns));
        int c1 = std::min(l->columns - 1, cellOf(right, tileWidth_, l->columns));
        int r0 = std::max(0, cellOf(top, tileHeight_, l->rows));
        int r1 = std::min(l->rows - 1, cellOf(bottom, tileHeight_, l->rows));
        if (c0 == l->c0 && c1 == l->c1 && r0 == l->r0 && r1 == l->r1) continue;
        auto inside = [](int c, int r, int a0, int a1, int b0, int b1) {
            return c >= a0 && c <= a1 && r >= b0 && r <= b1;
        };
        // Hides what was in the old range but is not in the new one; the loop after it does the
        // reverse. Cells in both ranges are left untouched, so each change of visibility moves
        // drawn by exactly one.
        for (int r = l->r0; r <= l->r1; ++r)
            for (int c = l->c0; c <= l->c1; ++c)
                if (!inside(c, r, c0, c1, r0, r1))
                    if (auto& img = l->cells[static_cast<std::size_t>(r) * l->columns + c]) {
                        img->setVisible(false);
                        --l->drawn;
                    }
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                if (!inside(c, r, l->c0, l->c1, l->r0, l->r1))
                    if (auto& img = l->cells[static_cast<std::size_t>(r) * l->columns + c]) {
                        img->setVisible(true);
                        ++l->drawn;
                    }
        l->c0 = c0;
        l->c1 = c1;
        l->r0 = r0;
        l->r1 = r1;
    }
}

std::size_t TileMap::drawnTileCount() const {
    std::size_t n = 0;
    for (const auto& l : tileLayers_) n += l->drawn;
    return n;
}

// Counts the cells that hold a tile, visible or not, by walking them, whereas drawnTileCount just
// sums the counters kept by cull.
std::size_t TileMap::tileCount() const {
    std::size_t n = 0;
    for (const auto& l : tileLayers_)
        for (const auto& c : l->cells) n += c ? 1 : 0;
    return n;
}

// Ends the map early or from the destructor; the flag makes a second call do nothing. It also runs
// on maps whose build failed, where group_ may not have been created yet. Afterwards group_ is
// null, which is why setScale, updateView and cull test destroyed_ first.
void TileMap::destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    // A body that is no longer alive went with its world (or is on its way out): leave it be.
    for (auto& o : objects_)
        if (o.body && o.body->alive() && world_) world_->removeBody(o.body);
    if (group_) group_->removeSelf();
    objects_.clear();
    layers_.clear();
    tileLayers_.clear();
    camera_.focus_.reset();
    group_.reset();
}

}  // namespace engine::tilemap
