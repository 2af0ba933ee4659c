/*
 * Maps an arena id to its Tiled file and collects the x and y of the objects in its "SpawnPoints"
 * layers, in file order. An unknown id, an unreadable file or JSON of the wrong shape ends the
 * read with an empty vector and a reason, while a malformed layer or object is merely skipped.
 */
#include "server/arena_spawns.h"

#include <fstream>
#include <iterator>

#include "server/json_util.h"

namespace server {

namespace {
constexpr std::size_t kMaxMapBytes = 4 * 1024 * 1024;
}

std::optional<std::string> arenaFileOf(const std::string& mapId) {
    static const char* const files[] = {"Vexillvl1_v1", "Vexillvl1_v2", "Vexillvl1_v3",
                                        "Vexillvl2_v1", "Vexillvl2_v2", "Vexillvl2_v3"};
    // Keeps the index below within 0..5: "M4" gives '4' - '1' = 3, the file "Vexillvl2_v1".
    if (mapId.size() != 2 || mapId[0] != 'M' || mapId[1] < '1' || mapId[1] > '6') return std::nullopt;
    return files[mapId[1] - '1'];
}

std::vector<SpawnPoint> readSpawnPoints(const std::string& assetsDir, const std::string& mapId, std::string& error) {
    const auto file = arenaFileOf(mapId);
    if (!file) {
        error = "no arena for map id " + mapId;
        return {};
    }
    const std::string path = assetsDir + "/data/map/" + *file + ".json";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return {};
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const json map = parseCapped(text, kMaxMapBytes);
    // The order matters: map is const, and indexing a const json by a missing key is undefined.
    if (!map.is_object() || !map.contains("layers") || !map["layers"].is_array()) {
        error = path + " is not a Tiled map";
        return {};
    }
    std::vector<SpawnPoint> points;
    for (const auto& layer : map["layers"]) {
        if (!layer.is_object() || stringField(layer, "name") != "SpawnPoints") continue;
        const auto objects = layer.find("objects");
        if (objects == layer.end() || !objects->is_array()) continue;
        for (const auto& o : *objects) {
            if (!o.is_object()) continue;
            const auto x = o.find("x"), y = o.find("y");
            if (x == o.end() || y == o.end() || !x->is_number() || !y->is_number()) continue;
            points.push_back({x->get<double>(), y->get<double>()});
        }
    }
    // Success leaves error untouched, so callers must judge by the vector.
    if (points.empty()) error = path + " has no spawn points";
    return points;
}

}  // namespace server
