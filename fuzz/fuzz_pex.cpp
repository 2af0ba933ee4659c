// A particle definition file's text: the tag scanner and the emitter that takes its parameters
// must read anything without crashing, and the emitter must run on what comes out.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/runtime.h"
#include "engine/particles/emitter.h"
#include "frame/pex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto params = frame::Pex::parse(text);
    engine::ManualClock clock;
    engine::Runtime rt{clock};
    auto group = engine::display::Group::create();
    auto emitter = engine::particles::Emitter::create(
        rt, group.get(), engine::particles::EmitterConfig::fromTable(params.numbers), nullptr, 0, 0);
    emitter->update(0.1);
    emitter->update(0.5);
    emitter->stop();
    emitter->update(30);
    return 0;
}
