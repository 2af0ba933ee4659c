#pragma once
// The stand-in asset generator. Each kind of asset (atlases, skeletons, maps, sounds, fonts) lives
// in its own .cpp and registers a generator with KR_ASSET_GENERATOR; main runs them all in name order.

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace assetgen {

struct Context {
    std::filesystem::path out;        // the asset root: images/, data/, audios/ below it
    std::filesystem::path sourceDir;  // the repository, for packaged inputs
    bool labels = false;              // paint each atlas frame's name over it (for debugging)
};

using Generator = std::function<void(const Context&)>;

std::map<std::string, Generator>& registry();

struct Registrar {
    Registrar(const std::string& name, Generator fn) { registry()[name] = std::move(fn); }
};

// Creates the parent folders of a file path under the asset root and returns the full path.
std::filesystem::path outputFile(const Context& ctx, const std::string& relative);

}  // namespace assetgen

#define KR_ASSET_GENERATOR_CAT2(a, b) a##b
#define KR_ASSET_GENERATOR_CAT(a, b) KR_ASSET_GENERATOR_CAT2(a, b)
#define KR_ASSET_GENERATOR(name, fn) \
    static ::assetgen::Registrar KR_ASSET_GENERATOR_CAT(kr_asset_registrar_, __LINE__)(name, fn)
