#pragma once
// A small particle emitter: particles born at a steady rate (maxParticles over their life span)
// within a box around the emitter, moving under gravity with radial and tangential acceleration
// (gravity mode) or circling in from maxRadius to minRadius (radial mode), shrinking or growing and
// changing colour over their life. Parameter names follow the usual particle definition files.
// Angles are in degrees, counter-clockwise from the x axis with y up, as those files write them;
// gravity's y is up likewise.
//
// An emitter runs on the runtime's frame events from create() until it has been stopped and its
// last particle is gone, or its group is taken off the display; then it removes itself.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/listeners.h"
#include "engine/display/image.h"
#include "engine/display/object.h"

namespace engine {
class Runtime;
}

namespace engine::particles {

struct EmitterConfig {
    int maxParticles = 100;
    double duration = -1;  // seconds of emission; below 0: until stopped
    int emitterType = 0;   // 0 gravity, 1 radial
    double particleLifespan = 1, particleLifespanVariance = 0;
    double startParticleSize = 16, startParticleSizeVariance = 0;
    double finishParticleSize = 16, finishParticleSizeVariance = 0;
    double angle = 0, angleVariance = 0;
    double speed = 0, speedVariance = 0;
    double sourcePositionVariancex = 0, sourcePositionVariancey = 0;
    double gravityx = 0, gravityy = 0;
    double radialAcceleration = 0, radialAccelVariance = 0;
    double tangentialAcceleration = 0, tangentialAccelVariance = 0;
    double maxRadius = 0, maxRadiusVariance = 0, minRadius = 0;
    double rotatePerSecond = 0, rotatePerSecondVariance = 0;
    display::Color startColor{1, 1, 1, 1}, startColorVariance{0, 0, 0, 0};
    display::Color finishColor{1, 1, 1, 0}, finishColorVariance{0, 0, 0, 0};

    // From a table of parameters by name ("maxParticles", "gravityx", "startColorRed", ...);
    // names it lacks keep their defaults, numbers out of reason are clamped.
    static EmitterConfig fromTable(const std::map<std::string, double>& table);
};

class Emitter {
public:
    static constexpr int kParticleCap = 2000;

    // The emitter's group goes into parent at (x, y); a missing texture draws squares.
    static std::shared_ptr<Emitter> create(Runtime& runtime, display::Group* parent, const EmitterConfig& config,
                                           std::shared_ptr<display::Bitmap> texture, double x, double y);
    ~Emitter();
    Emitter(const Emitter&) = delete;
    Emitter& operator=(const Emitter&) = delete;

    // No new particles from now on; those alive live out their life.
    void stop() { emitting_ = false; }
    bool emitting() const { return emitting_; }
    bool finished() const { return finished_; }
    std::size_t liveParticles() const { return live_; }
    const std::shared_ptr<display::Group>& group() const { return group_; }

    // Advances every particle by seconds and births new ones.
    void update(double seconds);

private:
    struct Particle {
        bool alive = false;
        double x = 0, y = 0, vx = 0, vy = 0;  // gravity mode, y up
        double radial = 0, tangential = 0;
        double angle = 0, radius = 0, radiusDelta = 0, degreesPerSecond = 0;  // radial mode
        double size = 0, sizeDelta = 0;
        double r = 1, g = 1, b = 1, a = 1, dr = 0, dg = 0, db = 0, da = 0;
        double life = 0;
        std::shared_ptr<display::Object> shape;
    };

    Emitter(Runtime& runtime, const EmitterConfig& config, std::shared_ptr<display::Bitmap> texture);
    void birth(Particle& p);
    void finish();
    double vary(double base, double variance);

    Runtime& runtime_;
    EmitterConfig config_;
    std::shared_ptr<display::Bitmap> texture_;
    std::shared_ptr<display::Group> group_;
    std::vector<Particle> particles_;
    std::size_t live_ = 0;
    double rate_ = 0, owed_ = 0, elapsed_ = 0;
    bool emitting_ = true, finished_ = false;
    ListenerId listener_ = 0;
};

}  // namespace engine::particles
