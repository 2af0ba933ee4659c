#pragma once
// An arena as the match simulates it: the solid objects and spawn points of one Tiled map file, the
// same file the client draws, in the units of the map's layers (y downwards).
#include <optional>
#include <string>
#include <vector>

#include "server/json_util.h"

namespace server {

struct Point {
    double x = 0, y = 0;
};

// A map object's `type`: platforms are stood on from above and passed from below; ground and side
// objects are solid from every side; slopes are stood on and walked up.
enum class SolidKind { Platform, Ground, Side, Slope };

struct Solid {
    SolidKind kind = SolidKind::Ground;
    std::string name;
    double left = 0, top = 0, right = 0, bottom = 0;  // bounds; for a rectangle the shape itself
    std::vector<Point> polygon;                       // absolute corners; empty for a rectangle

    // Highest point (least y) of the shape's upper outline over [from, to]; nothing when the shape
    // does not reach into that span.
    std::optional<double> surfaceOver(double from, double to) const;
    // The x span the shape covers along the horizontal line at y; nothing when the line misses it.
    std::optional<std::pair<double, double>> spanAt(double y) const;
};

class Arena {
public:
    // The file name (without ".json") of a map id "M1".."M6"; nothing for any other id.
    static std::optional<std::string> fileOf(const std::string& mapId);

    // Reads "<assetsDir>/data/map/<file>.json" for a map id; false with a reason.
    static std::optional<Arena> loadMap(const std::string& assetsDir, const std::string& mapId, std::string& error);
    static std::optional<Arena> loadFile(const std::string& path, std::string& error);
    // From the map's JSON: objects of every object layer that carry a known `type`, and the point
    // objects of the layer "SpawnPoints" in their order. An object it cannot use is skipped.
    static std::optional<Arena> fromJson(const json& map, std::string& error);

    double width() const { return width_; }
    double height() const { return height_; }
    const std::vector<Solid>& solids() const { return solids_; }
    const std::vector<Point>& spawns() const { return spawns_; }
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }

private:
    std::string name_;
    double width_ = 0, height_ = 0;
    std::vector<Solid> solids_;
    std::vector<Point> spawns_;
};

}  // namespace server
