// A map's text as the match scene reads an arena: never a crash, nothing half-built left in the
// world after a refusal, and whatever loads takes view updates, scaling, a physics step and
// destruction. The map's folder holds a tileset image and an external tileset, as the seeds name.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/display/image.h"
#include "engine/physics/physics.h"
#include "engine/tilemap/tilemap.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

struct Setting {
    engine::ManualClock clock;
    engine::Runtime runtime{clock};
    engine::physics::World world{runtime.dispatcher()};
    std::filesystem::path dir;

    Setting() {
        dir = std::filesystem::temp_directory_path() / ("kr-fuzz-tilemap-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        engine::display::PixelBuffer px{64, 32, std::vector<std::uint8_t>(64 * 32 * 4, 255)};
        px.savePng(dir / "tiles.png");
        std::ofstream(dir / "tiles.json") << R"({"name": "tiles", "image": "tiles.png", "imagewidth": 64,
            "imageheight": 32, "tilewidth": 32, "tileheight": 32, "columns": 2, "tilecount": 2})";
    }
    ~Setting() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Setting& setting() {
    static Setting s;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::log::setMinLevel(engine::log::Level::Error);
    setting();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace engine::tilemap;
    Setting& s = setting();
    LoadOptions options;
    options.world = &s.world;
    options.assetRoot = s.dir;
    options.viewWidth = 160;
    options.viewHeight = 96;
    std::string error;
    auto map = TileMap::fromText(std::string_view(reinterpret_cast<const char*>(data), size), s.dir, options, &error);
    if (!map) {
        check(!error.empty() && s.world.bodyCount() == 0);
        return 0;
    }
    map->camera().setBounds(0, map->pixelWidth(), 0, map->pixelHeight());
    map->camera().setPosition(map->pixelWidth() / 2, map->pixelHeight() / 2);
    map->updateView();
    check(map->drawnTileCount() <= map->tileCount());
    map->setScale(0.25, 0.25);
    map->updateView();
    s.world.step(1.0 / 60);
    map->destroy();
    check(s.world.bodyCount() == 0 && map->tileCount() == 0);
    return 0;
}
