// A preference file's text as the stores read it at start-up: parsing within the caps must never
// crash, and nothing nested past the depth cap may come out of it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/json_guard.h"
#include "engine/storage/json_file_store.h"

namespace {

// Levels of arrays and objects in the value, counted up to stop.
int depthOf(const nlohmann::json& v, int stop) {
    if (!v.is_structured() || stop == 0) return 0;
    int deepest = 0;
    for (const auto& child : v) deepest = std::max(deepest, depthOf(child, stop - 1));
    return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    constexpr auto limits = engine::storage::JsonFileStore::kFileLimits;
    auto read = engine::parseJson(text, limits);
    if (read.ok() && depthOf(read.value, limits.maxDepth + 1) > limits.maxDepth) __builtin_trap();
    if (read.ok() && read.value.is_object()) {
        for (const auto& [key, v] : read.value.items()) (void)v.dump();
    }
    return 0;
}
