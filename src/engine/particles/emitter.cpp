/*
 * Simulates particles on the processor and shows each as a display object inside one group.
 * create() hooks an emitter to the runtime's frame events, and each frame runs update, which ages
 * and moves the living particles, births new ones into free slots and then copies the results to
 * the shapes. The slots are allocated once and reused together with their shapes. The frame
 * listener holds a shared pointer to the emitter, so finish(), which removes the group and the
 * listener, is also what lets go of it.
 */
#include "engine/particles/emitter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/runtime.h"

namespace engine::particles {

namespace {

constexpr double kRadPerDeg = std::numbers::pi / 180.0;
// A floor under life spans, which are divisors for the birth rate and for each change per second.
// A life span of 0 with 100 particles gives a rate of 100000 per second instead of infinity.
constexpr double kShortestLife = 0.001;

double unit(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

EmitterConfig EmitterConfig::fromTable(const std::map<std::string, double>& t) {
    EmitterConfig c;
    // A missing name, NaN or infinity leaves the field at its default.
    auto read = [&](const char* name, double& field) {
        auto it = t.find(name);
        if (it != t.end() && std::isfinite(it->second)) field = it->second;
    };
    // Starts from the colour's present channels, so a table that sets only "startColorRed" keeps
    // the other three. Channels are clamped to 0..1: 1.5 becomes 1, and a negative variance
    // becomes 0.
    auto readColor = [&](const std::string& prefix, display::Color& col) {
        double r = col.r, g = col.g, b = col.b, a = col.a;
        read((prefix + "Red").c_str(), r);
        read((prefix + "Green").c_str(), g);
        read((prefix + "Blue").c_str(), b);
        read((prefix + "Alpha").c_str(), a);
        col = {static_cast<float>(unit(r)), static_cast<float>(unit(g)), static_cast<float>(unit(b)),
               static_cast<float>(unit(a))};
    };
    double maxParticles = c.maxParticles, type = c.emitterType;
    read("maxParticles", maxParticles);
    // Clamped as a double before the cast, because converting a value outside int's range is
    // undefined. 5000 becomes 2000 and 2.7 becomes 2.
    c.maxParticles = static_cast<int>(std::clamp(maxParticles, 0.0, static_cast<double>(Emitter::kParticleCap)));
    read("emitterType", type);
    // Exactly 1 selects radial mode; other values, 1.5 among them, fall back to gravity mode.
    c.emitterType = type == 1 ? 1 : 0;
    read("duration", c.duration);
    read("particleLifespan", c.particleLifespan);
    read("particleLifespanVariance", c.particleLifespanVariance);
    c.particleLifespan = std::max(c.particleLifespan, kShortestLife);
    read("startParticleSize", c.startParticleSize);
    read("startParticleSizeVariance", c.startParticleSizeVariance);
    read("finishParticleSize", c.finishParticleSize);
    read("finishParticleSizeVariance", c.finishParticleSizeVariance);
    read("angle", c.angle);
    read("angleVariance", c.angleVariance);
    read("speed", c.speed);
    read("speedVariance", c.speedVariance);
    read("sourcePositionVariancex", c.sourcePositionVariancex);
    read("sourcePositionVariancey", c.sourcePositionVariancey);
    read("gravityx", c.gravityx);
    read("gravityy", c.gravityy);
    read("radialAcceleration", c.radialAcceleration);
    read("radialAccelVariance", c.radialAccelVariance);
    read("tangentialAcceleration", c.tangentialAcceleration);
    read("tangentialAccelVariance", c.tangentialAccelVariance);
    read("maxRadius", c.maxRadius);
    read("maxRadiusVariance", c.maxRadiusVariance);
    read("minRadius", c.minRadius);
    read("rotatePerSecond", c.rotatePerSecond);
    read("rotatePerSecondVariance", c.rotatePerSecondVariance);
    readColor("startColor", c.startColor);
    readColor("startColorVariance", c.startColorVariance);
    readColor("finishColor", c.finishColor);
    readColor("finishColorVariance", c.finishColorVariance);
    return c;
}

Emitter::Emitter(Runtime& runtime, const EmitterConfig& config, std::shared_ptr<display::Bitmap> texture)
    : runtime_(runtime), config_(config), texture_(std::move(texture)) {
    // Repeated here because a config can be filled in by hand without going through fromTable.
    config_.maxParticles = std::clamp(config_.maxParticles, 0, kParticleCap);
    config_.particleLifespan = std::max(config_.particleLifespan, kShortestLife);
    particles_.resize(static_cast<std::size_t>(config_.maxParticles));
    // At this rate births balance deaths when the slots are nearly full: 100 particles living 2
    // seconds need 50 births per second.
    rate_ = config_.maxParticles / config_.particleLifespan;
}

// Only the frame listener holds an emitter that still runs, so one that goes with its listener
// still set goes because the runtime's listeners are being destroyed: leave them alone.
Emitter::~Emitter() = default;

std::shared_ptr<Emitter> Emitter::create(Runtime& runtime, display::Group* parent, const EmitterConfig& config,
                                         std::shared_ptr<display::Bitmap> texture, double x, double y) {
    std::shared_ptr<Emitter> e(new Emitter(runtime, config, std::move(texture)));
    e->group_ = display::Group::create(parent);
    e->group_->setName("emitter");
    e->group_->setPosition(x, y);
    // The listener keeps the emitter alive until it is done.
    e->listener_ = runtime.frameEvents().add([e](const FrameEvent& ev) { e->update(ev.deltaMs / 1000.0); });
    return e;
}

// Draws of 0, 0.5 and 1 give base - variance, base and base + variance: 6, 10 and 14 for base 10
// and variance 4. Each call uses up one random number, so reordering the calls in birth changes
// what a given sequence produces.
double Emitter::vary(double base, double variance) { return base + variance * (2 * runtime_.random().unit() - 1); }

// Expects a dead slot, since it adds one to live_. Position is relative to the group, and values
// for both modes are drawn whichever is in use.
void Emitter::birth(Particle& p) {
    const EmitterConfig& c = config_;
    p.alive = true;
    p.life = std::max(kShortestLife, vary(c.particleLifespan, c.particleLifespanVariance));
    p.x = vary(0, c.sourcePositionVariancex);
    p.y = vary(0, c.sourcePositionVariancey);
    const double a = vary(c.angle, c.angleVariance) * kRadPerDeg;
    const double speed = vary(c.speed, c.speedVariance);
    p.vx = std::cos(a) * speed;
    p.vy = std::sin(a) * speed;
    p.radial = vary(c.radialAcceleration, c.radialAccelVariance);
    p.tangential = vary(c.tangentialAcceleration, c.tangentialAccelVariance);
    p.angle = a;
    p.radius = std::max(0.0, vary(c.maxRadius, c.maxRadiusVariance));
    // The change per second that reaches minRadius just as life runs out: from 100 to 20 in 2
    // seconds is -40.
    p.radiusDelta = (c.minRadius - p.radius) / p.life;
    // Despite its name, the field holds radians per second, as update adds it to an angle in
    // radians.
    p.degreesPerSecond = vary(c.rotatePerSecond, c.rotatePerSecondVariance) * kRadPerDeg;
    const double start = std::max(0.0, vary(c.startParticleSize, c.startParticleSizeVariance));
    const double end = std::max(0.0, vary(c.finishParticleSize, c.finishParticleSizeVariance));
    p.size = start;
    p.sizeDelta = (end - start) / p.life;
    const display::Color &s = c.startColor, &sv = c.startColorVariance, &f = c.finishColor, &fv = c.finishColorVariance;
    p.r = unit(vary(s.r, sv.r));
    p.g = unit(vary(s.g, sv.g));
    p.b = unit(vary(s.b, sv.b));
    p.a = unit(vary(s.a, sv.a));
    // The finish colour is drawn and clamped first, then turned into a rate. Alpha from 1 to 0
    // over 2 seconds gives -0.5 per second.
    p.dr = (unit(vary(f.r, fv.r)) - p.r) / p.life;
    p.dg = (unit(vary(f.g, fv.g)) - p.g) / p.life;
    p.db = (unit(vary(f.b, fv.b)) - p.b) / p.life;
    p.da = (unit(vary(f.a, fv.a)) - p.a) / p.life;
    // A reborn slot keeps its old shape; a new one is made only on first use or when the shape was
    // taken off the display.
    if (!p.shape || p.shape->isRemoved()) {
        p.shape = texture_
                      ? std::static_pointer_cast<display::Object>(display::Image::fromBitmap(group_.get(), texture_))
                      : std::static_pointer_cast<display::Object>(display::Rect::create(group_.get(), 0, 0, 1, 1));
    }
    ++live_;
}

void Emitter::update(double dt) {
    if (finished_) return;
    // The group can be removed from outside; the emitter then ends at once, living particles
    // included.
    if (group_->isRemoved()) {
        finish();
        return;
    }
    // Written as a negated test so that NaN is caught too. A step of 0 moves nothing but still
    // refreshes the shapes.
    if (!(dt > 0) || !std::isfinite(dt)) dt = 0;
    elapsed_ += dt;
    // A duration of 0 ends emission here on the first update, before a single birth.
    if (emitting_ && config_.duration >= 0 && elapsed_ >= config_.duration) emitting_ = false;

    for (auto& p : particles_) {
        if (!p.alive) continue;
        p.life -= dt;
        if (p.life <= 0) {
            p.alive = false;
            --live_;
            // Hidden rather than removed, so the next birth in this slot can use it again.
            if (p.shape) p.shape->setVisible(false);
            continue;
        }
        if (config_.emitterType == 1) {
            p.angle += p.degreesPerSecond * dt;
            p.radius = std::max(0.0, p.radius + p.radiusDelta * dt);
            p.x = std::cos(p.angle) * p.radius;
            p.y = std::sin(p.angle) * p.radius;
        } else {
            const double dist = std::hypot(p.x, p.y);
            // The unit vector pointing away from the centre. At the centre itself it is zero,
            // which avoids dividing by 0 and leaves gravity alone to act.
            const double nx = dist > 0 ? p.x / dist : 0, ny = dist > 0 ? p.y / dist : 0;
            // Tangential acceleration acts along the outward direction turned a quarter
            // counter-clockwise: for a particle at (1, 0) it pushes towards (0, 1).
            const double ax = config_.gravityx + nx * p.radial - ny * p.tangential;
            const double ay = config_.gravityy + ny * p.radial + nx * p.tangential;
            p.vx += ax * dt;
            p.vy += ay * dt;
            p.x += p.vx * dt;
            p.y += p.vy * dt;
        }
        p.size = std::max(0.0, p.size + p.sizeDelta * dt);
        p.r = unit(p.r + p.dr * dt);
        p.g = unit(p.g + p.dg * dt);
        p.b = unit(p.b + p.db * dt);
        p.a = unit(p.a + p.da * dt);
    }

    if (emitting_) {
        // Carries fractions of a birth between frames. At 50 per second and 0.016 seconds a frame,
        // 0.8 is owed after the first frame and 1.6 after the second, so one particle is born and
        // 0.6 stays. Births follow the movement loop, so newcomers are first drawn where they were
        // born.
        owed_ += rate_ * dt;
        for (auto& p : particles_) {
            if (owed_ < 1) break;
            if (p.alive) continue;
            birth(p);
            owed_ -= 1;
        }
        owed_ = std::min(owed_, 1.0);  // a full emitter does not save up a burst
    }

    for (auto& p : particles_) {
        if (!p.alive || !p.shape) continue;
        p.shape->setPosition(p.x, -p.y);  // y up in the definitions, down on the display
        p.shape->setSize(p.size, p.size);
        // The fill stays opaque because the particle's alpha is set separately on the next line.
        p.shape->setFill({static_cast<float>(p.r), static_cast<float>(p.g), static_cast<float>(p.b), 1});
        p.shape->setAlpha(p.a);
        p.shape->setVisible(true);
    }
    if (!emitting_ && live_ == 0) finish();
}

void Emitter::finish() {
    if (finished_) return;
    finished_ = true;
    emitting_ = false;
    if (!group_->isRemoved()) group_->removeSelf();
    // Last: removing the listener may release this emitter.
    const ListenerId id = listener_;
    // Cleared while the emitter surely still exists; after the removal below no member may be
    // touched.
    listener_ = 0;
    if (id) runtime_.frameEvents().remove(id);
}

}  // namespace engine::particles
