#pragma once
// The spawn points of the arena maps, read from the same Tiled files the client draws
// (<assets dir>/data/map/<file>.json): the point objects of the layer "SpawnPoints", in order, each
// where a fighter stands on a platform.
#include <optional>
#include <string>
#include <vector>

namespace server {

struct SpawnPoint {
    double x = 0, y = 0;
};

// The file name (without ".json") of a map id "M1".."M6"; nothing for any other id.
std::optional<std::string> arenaFileOf(const std::string& mapId);

// The map's spawn points; empty, with the reason in error, when the file cannot be read or has none.
std::vector<SpawnPoint> readSpawnPoints(const std::string& assetsDir, const std::string& mapId, std::string& error);

}  // namespace server
