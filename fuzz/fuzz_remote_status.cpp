// The status file's body as the start-up screen, the main menu and the game-over screen read it:
// never a crash, and "available" exactly when the JSON library reads, within the caps, an object
// with a boolean "test".
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "screens/remote_status.h"

namespace {

// Levels of arrays and objects in the value, counted up to stop.
int depthOf(const nlohmann::json& v, int stop) {
    if (!v.is_structured() || stop == 0) return 0;
    int deepest = 0;
    for (const auto& child : v) deepest = std::max(deepest, depthOf(child, stop - 1));
    return deepest + 1;
}

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::log::setMinLevel(engine::log::Level::Error);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::net::HttpResponse response;
    response.status = 200;
    response.body.assign(reinterpret_cast<const char*>(data), size);
    const screens::RemoteStatus status = screens::readRemoteStatus(response);

    // The library's own reading, for comparison (its parser does not recurse, so any depth is safe).
    const auto doc = nlohmann::json::parse(response.body, nullptr, false);
    const bool readable = !doc.is_discarded() && size <= 64 * 1024 && depthOf(doc, 9) <= 8;
    const bool hasTest = readable && doc.is_object() && doc.contains("test") && doc["test"].is_boolean();
    check(status.available == hasTest);
    if (status.available) {
        check(status.test == doc["test"].get<bool>());
        check(status.build.has_value() == (doc.contains("build") && doc["build"].is_number()));
    } else {
        check(!status.test && !status.build);
    }
    return 0;
}
