#pragma once
// ParticleManager: a short burst of particles where a player is destroyed. Registered with the
// other match classes; nothing in a match calls it.

#include <functional>
#include <memory>

#include "engine/core/runtime.h"
#include "engine/display/object.h"
#include "engine/particles/emitter.h"
#include "frame/pex.h"

namespace match {

struct ParticleManagerServices {
    engine::Runtime* runtime = nullptr;
    const frame::Pex* pex = nullptr;
    std::function<engine::display::Group*()> layer;  // where bursts go (the current scene's view)
};

class ParticleManager {
public:
    static constexpr const char* kDefinition = "data/effects/player_destroy/particle.pex";
    static constexpr const char* kTexture = "effects/player_destroy/texture_destroy.png";
    static constexpr double kBurstMs = 500;

    explicit ParticleManager(ParticleManagerServices services) : s_(std::move(services)) {}

    // The burst at (x, y), emitting for 500 ms; nullptr (logged) when the definition cannot be read.
    std::shared_ptr<engine::particles::Emitter> playerDestroy(double x, double y) const;

    // The definition as playerDestroy uses it: the file's parameters with its own values for
    // those the file has.
    static void tune(frame::PexParams& params);

private:
    ParticleManagerServices s_;
};

}  // namespace match
