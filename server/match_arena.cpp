/*
 * Turns Tiled map JSON into an Arena and answers geometry questions about its solids. loadMap
 * resolves an id to a path for loadFile, which parses the text for fromJson; a step that fails
 * returns nothing and leaves its reason in error. fromJson runs a Reader, which walks nested
 * layers, adds their offsets to object coordinates and gathers solids and spawns. These move into
 * the Arena once the size, spawn and standing checks have passed. Afterwards surfaceOver and
 * spanAt work from a solid's bounds and, where it has one, its polygon.
 */
#include "server/match_arena.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>

namespace server {
namespace {

constexpr std::size_t kMaxMapBytes = 8 * 1024 * 1024;

constexpr std::array<std::pair<const char*, const char*>, 6> kMapFiles = {{{"M1", "Vexillvl1_v1"},
                                                                           {"M2", "Vexillvl1_v2"},
                                                                           {"M3", "Vexillvl1_v3"},
                                                                           {"M4", "Vexillvl2_v1"},
                                                                           {"M5", "Vexillvl2_v2"},
                                                                           {"M6", "Vexillvl2_v3"}}};

// A missing key and a value of another type both give the fallback, so a width written as the
// string "32" reads as 0.
double number(const json& obj, const char* key, double fallback = 0) {
    auto it = obj.find(key);
    return it != obj.end() && it->is_number() ? it->get<double>() : fallback;
}

// A custom property, in the array form of current Tiled files or the object form of older ones.
std::string stringProperty(const json& obj, const std::string& name) {
    auto props = obj.find("properties");
    if (props == obj.end()) return {};
    if (props->is_array()) {
        for (const auto& p : *props)
            if (p.is_object() && stringField(p, "name") == name && p.contains("value") && p["value"].is_string())
                return p["value"].get<std::string>();
    } else if (props->is_object()) {
        return stringField(*props, name.c_str());
    }
    return {};
}

// The match is exact and case-sensitive; nullopt makes Reader::object skip the object, so
// decoration without a known type never becomes a solid.
std::optional<SolidKind> kindOf(const std::string& type) {
    if (type == "platform") return SolidKind::Platform;
    if (type == "ground") return SolidKind::Ground;
    if (type == "side") return SolidKind::Side;
    if (type == "slope") return SolidKind::Slope;
    return std::nullopt;
}

// Least y of the polygon's outline on the vertical line at x.
std::optional<double> polygonTopAt(const std::vector<Point>& pts, double x) {
    std::optional<double> best;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const Point& a = pts[i];
        // The modulo joins the last corner back to the first, which closes the outline.
        const Point& b = pts[(i + 1) % pts.size()];
        const double lo = std::min(a.x, b.x), hi = std::max(a.x, b.x);
        if (x < lo || x > hi) continue;
        double y;
        // A vertical edge would divide by zero below, so its higher end is taken. Other edges are
        // interpolated: from (0,100) to (200,0) at x = 50 gives 100 - 100 * 50 / 200 = 75.
        if (hi - lo < 1e-9) y = std::min(a.y, b.y);
        else y = a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
        if (!best || y < *best) best = y;
    }
    return best;
}

// Collects the map while the layers are walked. Solids and spawns stay outside the arena until
// fromJson has checked them.
struct Reader {
    Arena arena;
    std::vector<Solid> solids;
    std::vector<Point> spawns;

    void object(const json& o, double dx, double dy, bool spawnLayer) {
        if (!o.is_object() || o.value("visible", true) == false) return;
        const double x = number(o, "x") + dx, y = number(o, "y") + dy;
        // In the spawn layer the type and shape are not looked at: a visible object gives one
        // spawn at its x and y.
        if (spawnLayer) {
            spawns.push_back({x, y});
            return;
        }
        std::string type = stringProperty(o, "type");
        // A custom property named "type" wins over the object's own fields; "class" is the last
        // resort.
        if (type.empty()) type = stringField(o, "type");
        if (type.empty()) type = stringField(o, "class");
        const auto kind = kindOf(type);
        // Bounds and corners are stored without an angle, so a rotated object cannot be
        // represented and is left out, as are ellipses and points.
        if (!kind || std::fabs(number(o, "rotation")) > 1e-9 || o.value("ellipse", false) || o.value("point", false))
            return;
        Solid s;
        s.kind = *kind;
        s.name = stringField(o, "name");
        if (auto poly = o.find("polygon"); poly != o.end() && poly->is_array()) {
            for (const auto& p : *poly)
                if (p.is_object()) s.polygon.push_back({x + number(p, "x"), y + number(p, "y")});
            if (s.polygon.size() < 3) return;
            // Starting from the first corner rather than from 0 keeps the origin out of the bounds
            // of a polygon that lies away from it.
            s.left = s.right = s.polygon[0].x;
            s.top = s.bottom = s.polygon[0].y;
            for (const Point& p : s.polygon) {
                s.left = std::min(s.left, p.x);
                s.right = std::max(s.right, p.x);
                s.top = std::min(s.top, p.y);
                s.bottom = std::max(s.bottom, p.y);
            }
        } else if (o.contains("polyline")) {
            return;  // an open line has no inside
        } else {
            const double w = number(o, "width"), h = number(o, "height");
            // Objects without an area are dropped, so a stored rectangle has left < right and top
            // < bottom.
            if (w <= 0 || h <= 0) return;
            s.left = x;
            s.top = y;
            s.right = x + w;
            s.bottom = y + h;
        }
        solids.push_back(std::move(s));
    }

    // Offsets add up on the way down: a group at offsetx 32 holding a layer at offsetx 16 puts an
    // object with x 100 at 148. The depth limit bounds the recursion; groups nested deeper than 8
    // are ignored without an error.
    void layers(const json& list, double dx, double dy, int depth) {
        if (!list.is_array() || depth > 8) return;
        for (const auto& layer : list) {
            if (!layer.is_object()) continue;
            const double ox = dx + number(layer, "offsetx"), oy = dy + number(layer, "offsety");
            const std::string type = stringField(layer, "type");
            if (type == "group") {
                layers(layer.value("layers", json::array()), ox, oy, depth + 1);
            } else if (type == "objectgroup") {
                const bool spawnLayer = stringField(layer, "name") == "SpawnPoints";
                const json objects = layer.value("objects", json::array());
                if (objects.is_array())
                    for (const auto& o : objects) object(o, ox, oy, spawnLayer);
            }
        }
    }
};

}  // namespace

// The outline consists of straight edges, so its least y over the span lies at one of the span's
// ends or at a corner between them, and only those x values are tried. The span is first cut to
// the solid's bounds; one that merely touches an edge still counts, since only lo > hi is a miss.
std::optional<double> Solid::surfaceOver(double from, double to) const {
    if (from > to) std::swap(from, to);
    const double lo = std::max(from, left), hi = std::min(to, right);
    if (lo > hi) return std::nullopt;
    if (polygon.empty()) return top;
    std::optional<double> best;
    auto consider = [&](double x) {
        if (auto y = polygonTopAt(polygon, x); y && (!best || *y < *best)) best = y;
    };
    consider(lo);
    consider(hi);
    for (const Point& p : polygon)
        if (p.x > lo && p.x < hi) consider(p.x);
    return best;
}

// Collects where the horizontal line crosses the polygon's edges and returns the outermost two x
// values, so a gap in a concave shape is counted as covered. For corners (0,100), (200,100),
// (100,0) and y = 50 the crossings are 50 and 150.
std::optional<std::pair<double, double>> Solid::spanAt(double y) const {
    if (y < top || y > bottom) return std::nullopt;
    if (polygon.empty()) return std::make_pair(left, right);
    std::optional<std::pair<double, double>> span;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point& a = polygon[i];
        const Point& b = polygon[(i + 1) % polygon.size()];
        const double lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
        if (y < lo || y > hi) continue;
        auto add = [&](double x) {
            if (!span) span = std::make_pair(x, x);
            span->first = std::min(span->first, x);
            span->second = std::max(span->second, x);
        };
        // A level edge lies along the line, so both its ends count; interpolating would divide by
        // zero.
        if (hi - lo < 1e-9) {
            add(a.x);
            add(b.x);
        } else {
            add(a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y));
        }
    }
    return span;
}

std::optional<std::string> Arena::fileOf(const std::string& mapId) {
    for (const auto& [id, file] : kMapFiles)
        if (mapId == id) return std::string(file);
    return std::nullopt;
}

std::optional<Arena> Arena::loadMap(const std::string& assetsDir, const std::string& mapId, std::string& error) {
    const auto file = fileOf(mapId);
    if (!file) {
        error = "unknown map id " + mapId;
        return std::nullopt;
    }
    auto arena = loadFile(assetsDir + "/data/map/" + *file + ".json", error);
    // Only this path sets the name; an arena obtained straight from loadFile or fromJson has an
    // empty one.
    if (arena) arena->setName(mapId);
    return arena;
}

std::optional<Arena> Arena::loadFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    const json map = parseCapped(text.str(), kMaxMapBytes, kMaxJsonDepth);
    if (map.is_discarded()) {
        error = path + " is not a JSON map";
        return std::nullopt;
    }
    auto arena = fromJson(map, error);
    // The path is put in front of the reason from fromJson, which does not know which file it was
    // given.
    if (!arena) error = path + ": " + error;
    return arena;
}

std::optional<Arena> Arena::fromJson(const json& map, std::string& error) {
    if (!map.is_object()) {
        error = "the map is not a JSON object";
        return std::nullopt;
    }
    Reader r;
    // Tiles times tile size gives layer units: 100 tiles of 32 make 3200. A missing factor reads
    // as 0 and is refused below as a map without a size.
    r.arena.width_ = number(map, "width") * number(map, "tilewidth");
    r.arena.height_ = number(map, "height") * number(map, "tileheight");
    r.layers(map.value("layers", json::array()), 0, 0, 0);
    if (r.arena.width_ <= 0 || r.arena.height_ <= 0) {
        error = "the map has no size";
        return std::nullopt;
    }
    if (r.spawns.empty()) {
        error = "the map has no spawn points";
        return std::nullopt;
    }
    // Side objects do not count here, so a map made up of walls alone is refused.
    const bool canStand = std::any_of(r.solids.begin(), r.solids.end(), [](const Solid& s) {
        return s.kind == SolidKind::Platform || s.kind == SolidKind::Ground || s.kind == SolidKind::Slope;
    });
    if (!canStand) {
        error = "the map has nothing to stand on";
        return std::nullopt;
    }
    r.arena.solids_ = std::move(r.solids);
    r.arena.spawns_ = std::move(r.spawns);
    // r.arena is a member of a local, not a local itself, so without the explicit move its vectors
    // would be copied.
    return std::move(r.arena);
}

}  // namespace server
