// A touch script's text: any bytes parse into steps and errors without crashing, and every step
// the parser keeps has its fields within their ranges.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/input/touch_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> errors;
    const auto script = engine::input::parseTouchScript(text, errors);
    for (const auto& step : script.steps) {
        if (!(step.seconds >= 0) || !std::isfinite(step.seconds) || !(step.dragMs >= 0) || !(step.waitSeconds >= 0))
            __builtin_trap();
        if (step.line < 1) __builtin_trap();
    }
    return 0;
}
