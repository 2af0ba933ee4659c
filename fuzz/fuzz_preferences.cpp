// A preference file's text as the stores read it at start-up: parsing within the caps must never
// crash or recurse past the depth cap, whatever is on disk.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/storage/json_file_store.h"
#include "engine/storage/json_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    constexpr auto limits = engine::storage::JsonFileStore::kFileLimits;
    auto value = engine::storage::parseJson(text, limits);
    if (value && engine::storage::jsonNestingDepth(text, limits.maxDepth) > limits.maxDepth) __builtin_trap();
    if (value && value->is_object()) {
        for (const auto& [key, v] : value->items()) (void)v.dump();
    }
    return 0;
}
