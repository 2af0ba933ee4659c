#pragma once
// Maps in the JSON format of the Tiled map editor (orthogonal, finite): tile layers drawn from
// their tilesets' images, object layers of rectangles, polygons, polylines, points and circles,
// group layers, and the custom properties of the map, its layers and its objects. Objects whose
// properties (or their layer's) say bodyType "static" get a static body. The map is one display
// group whose layers are groups named after them, in the map's coordinates before scaling.
//
// Object properties read here: bodyType ("static"), density, friction, bounce, isSensor.
// A file that does not describe such a map is refused whole, with a log line naming what is wrong.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/display/image.h"
#include "engine/display/object.h"
#include "engine/physics/physics.h"

namespace engine::tilemap {

struct LoadOptions {
    physics::World* world = nullptr;          // bodies are made only when given one
    std::vector<std::string> requiredLayers;  // refuse the map when one of these is missing
    // Images and tilesets must lie below this folder (the resource root when empty; the map's own
    // folder when the map lies elsewhere).
    std::filesystem::path assetRoot;
    // What the view shows, in the units of the map group's parent (content units), and where its
    // centre lies there.
    double viewWidth = 1920, viewHeight = 1080;
    std::optional<double> viewCentreX, viewCentreY;
};

enum class LayerKind { Tiles, Objects, Group };
enum class ObjectShape { Rectangle, Polygon, Polyline, Point, Circle };
const char* objectShapeName(ObjectShape shape);

struct MapObject {
    int id = 0;
    std::string name;
    std::string layer;  // the name of its layer
    ObjectShape shape = ObjectShape::Rectangle;
    double x = 0, y = 0;  // Tiled's position: top-left of a rectangle or circle, origin of points
    double width = 0, height = 0;
    double rotation = 0;                                   // degrees clockwise about (x, y)
    std::vector<physics::Vec2> points;                     // polygon and polyline, relative to (x, y)
    nlohmann::json properties = nlohmann::json::object();  // its layer's, then its own, on top
    std::shared_ptr<display::Object> display;              // at (x, y) with the object's rotation
    std::shared_ptr<physics::Body> body;                   // when it asked for one and a world was given

    // A text property ("type"), or fallback.
    std::string property(const std::string& key, const std::string& fallback = "") const;
};

struct MapLayer {
    std::string name;
    LayerKind kind = LayerKind::Tiles;
    nlohmann::json properties = nlohmann::json::object();
    std::shared_ptr<display::Group> group;
};

class TileMap;

// The view: where its centre lies on the map, within bounds, following a focus object.
class Camera {
public:
    // Least and greatest x and y of the view's centre, in map coordinates; each pair in either order.
    void setBounds(double x1, double x2, double y1, double y2);
    void clearBounds() { bounded_ = false; }
    bool bounded() const { return bounded_; }
    double xMin() const { return xMin_; }
    double xMax() const { return xMax_; }
    double yMin() const { return yMin_; }
    double yMax() const { return yMax_; }

    void setFocus(std::weak_ptr<display::Object> object) { focus_ = std::move(object); }
    std::shared_ptr<display::Object> focus() const;
    // The share of the remaining distance to the focus that each view update covers (0 to 1).
    void setTrackingLevel(double level);
    double trackingLevel() const { return tracking_; }

    // The view's centre in map coordinates.
    double x() const { return x_; }
    double y() const { return y_; }
    void setPosition(double x, double y);

private:
    friend class TileMap;
    void clamp(double& x, double& y) const;

    bool bounded_ = false;
    double xMin_ = 0, xMax_ = 0, yMin_ = 0, yMax_ = 0;
    std::weak_ptr<display::Object> focus_;
    double tracking_ = 1;
    double x_ = 0, y_ = 0;
};

class TileMap {
public:
    // path is resolved like any resource ("data/map/x.json"); nullptr when refused.
    static std::unique_ptr<TileMap> load(const std::string& path, const LoadOptions& options = {});
    // From parsed JSON; relative image and tileset paths resolve against baseDir. The reason for a
    // refusal goes to error when given, to the log otherwise.
    static std::unique_ptr<TileMap> fromJson(const nlohmann::json& doc, const std::filesystem::path& baseDir,
                                             const LoadOptions& options, std::string* error = nullptr);
    // The same from the text of a map, read within the caps of map files.
    static std::unique_ptr<TileMap> fromText(std::string_view text, const std::filesystem::path& baseDir,
                                             const LoadOptions& options, std::string* error = nullptr);
    ~TileMap();
    TileMap(const TileMap&) = delete;
    TileMap& operator=(const TileMap&) = delete;

    // The whole map; insert it into a scene's view. Empty after destroy.
    const std::shared_ptr<display::Group>& group() const { return group_; }

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    int tileWidth() const { return tileWidth_; }
    int tileHeight() const { return tileHeight_; }
    // Columns times tile width, rows times tile height (unscaled).
    double pixelWidth() const { return double(columns_) * tileWidth_; }
    double pixelHeight() const { return double(rows_) * tileHeight_; }

    // Scales the drawing about the view's centre: the camera keeps its point. Bodies stay unscaled.
    void setScale(double sx, double sy);
    double xScale() const { return xScale_; }
    double yScale() const { return yScale_; }

    // The display group of a layer (group layers included), nullptr when there is none.
    std::shared_ptr<display::Group> layer(const std::string& name) const;
    const MapLayer* layerInfo(const std::string& name) const;
    const std::vector<MapLayer>& layers() const { return layers_; }
    const std::vector<MapObject>& objects() const { return objects_; }
    const MapObject* findObject(const std::string& name) const;
    const nlohmann::json& properties() const { return properties_; }

    Camera& camera() { return camera_; }
    const Camera& camera() const { return camera_; }
    // One view update: the camera moves towards its focus, the map group is placed so that the
    // camera's point lies at the view's centre, and only the tiles in view are drawn.
    void updateView();
    // Where the view's centre lies in the map group's parent, and how much it shows there.
    void setView(double centreX, double centreY, double width, double height);

    // Tile images currently drawn (for tests and diagnostics).
    std::size_t drawnTileCount() const;
    std::size_t tileCount() const;

    // Removes the map's bodies and display objects; the map is empty afterwards. Safe twice.
    void destroy();
    bool destroyed() const { return destroyed_; }

private:
    TileMap() = default;
    struct TileLayer;
    struct Builder;

    void cull();

    std::shared_ptr<display::Group> group_;
    std::vector<MapLayer> layers_;
    std::vector<MapObject> objects_;
    std::vector<std::unique_ptr<TileLayer>> tileLayers_;
    nlohmann::json properties_ = nlohmann::json::object();
    physics::World* world_ = nullptr;
    int columns_ = 0, rows_ = 0, tileWidth_ = 0, tileHeight_ = 0;
    double xScale_ = 1, yScale_ = 1;
    double viewCentreX_ = 960, viewCentreY_ = 540, viewWidth_ = 1920, viewHeight_ = 1080;
    Camera camera_;
    bool destroyed_ = false;
};

}  // namespace engine::tilemap
