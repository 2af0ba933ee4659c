/*
 * Loads a particle definition, replaces some of its values and starts an emitter at the given
 * point, which a timer stops after kBurstMs. The caller shares ownership of the emitter; the timer
 * does not.
 */
#include "match/particle_manager.h"

#include <stdexcept>

#include "engine/core/log.h"
#include "engine/display/image.h"

namespace match {

void ParticleManager::tune(frame::PexParams& params) {
    static const std::pair<const char*, double> kValues[] = {
        {"startParticleSize", 10},
        {"startParticleSizeVariance", 1.6},
        {"finishParticleSize", 3.4},
        {"maxRadius", 89.4},
        {"gravityx", -35.5},
        {"gravityy", -24.4},
        {"particleLifeSpan", 0.1},
        {"speed", 150},
        {"minRadius", 0},
        {"angleVariance", 360},
    };
    // A parameter the file lacks is not added, so a definition without "speed" stays without it.
    for (const auto& [name, value] : kValues)
        if (params.has(name)) params.numbers[name] = value;
}

std::shared_ptr<engine::particles::Emitter> ParticleManager::playerDestroy(double x, double y) const {
    if (!s_.runtime || !s_.pex) return nullptr;
    frame::PexParams params;
    try {
        params = s_.pex->load(kDefinition, std::string(kTexture));
    } catch (const std::runtime_error& e) {
        engine::log::warn("ParticleManager", e.what());
        return nullptr;
    }
    tune(params);
    // A definition that names no texture still gives an emitter, with a null texture.
    auto texture = params.textureFileName ? engine::display::Bitmap::load(*params.textureFileName) : nullptr;
    auto emitter = engine::particles::Emitter::create(*s_.runtime, s_.layer ? s_.layer() : nullptr,
                                                      engine::particles::EmitterConfig::fromTable(params.numbers),
                                                      std::move(texture), x, y);
    // Held weakly so that the pending timer does not keep alive an emitter that is already gone.
    std::weak_ptr<engine::particles::Emitter> w = emitter;
    s_.runtime->timers().after(kBurstMs, [w] {
        if (auto e = w.lock()) e->stop();
    });
    return emitter;
}

}  // namespace match
