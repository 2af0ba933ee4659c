// The particle emitter: its rate, its two modes, stopping and removing itself.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/runtime.h"
#include "engine/particles/emitter.h"

using namespace engine;
using namespace engine::particles;

namespace {

// A short, steady upward stream used as the base for both modes; tests override only the fields
// they need.
EmitterConfig burst() {
    EmitterConfig c;
    c.maxParticles = 50;
    c.particleLifespan = 0.5;
    c.speed = 100;
    c.angle = 90;  // straight up
    c.startParticleSize = 20;
    c.finishParticleSize = 4;
    return c;
}

}  // namespace

TEST(ParticleEmitter, BirthsAtItsRateMovesItsParticlesAndGoesWhenStoppedAndEmpty) {
    ManualClock clock;
    Runtime rt{clock};
    auto parent = display::Group::create();
    auto e = Emitter::create(rt, parent.get(), burst(), nullptr, 100, 200);
    EXPECT_EQ(e->group()->parent(), parent.get());
    EXPECT_EQ(e->group()->x(), 100);
    rt.runFor(100);
    // 50 particles over a 0.5 s life: 100 a second, about 10 by now.
    EXPECT_NEAR(static_cast<double>(e->liveParticles()), 10, 2);
    rt.runFor(900);
    EXPECT_EQ(e->liveParticles(), 50u) << "never more than maxParticles";
    // Up on the screen, shrinking.
    double highest = 0;
    // Coordinates are relative to the group and y grows downwards, so the highest particle has the
    // smallest y. At speed 100 over a 0.5 s life the reach is about 50, which leaves room below
    // the limit of -30. Starting from 0 makes the check fail if no child is visible.
    for (const auto& child : e->group()->children())
        if (child->isVisible()) highest = std::min(highest, child->y());
    EXPECT_LT(highest, -30);
    e->stop();
    // Only a weak reference remains, so the emitter's survival depends on the runtime. Particles
    // live 500 ms: after 300 ms the youngest are still alive, and after 700 ms none can be.
    std::weak_ptr<Emitter> w = e;
    e.reset();
    rt.runFor(300);
    ASSERT_FALSE(w.expired()) << "particles alive: it runs on";
    EXPECT_FALSE(w.lock()->emitting());
    rt.runFor(400);
    EXPECT_TRUE(w.expired()) << "stopped and empty: it removed itself";
    EXPECT_EQ(parent->numChildren(), 0u);
}

TEST(ParticleEmitter, RadialModeCirclesInAndARemovedGroupEndsIt) {
    ManualClock clock;
    Runtime rt{clock};
    auto parent = display::Group::create();
    EmitterConfig c = burst();
    c.emitterType = 1;
    c.maxRadius = 80;
    c.minRadius = 0;
    c.rotatePerSecond = 180;
    auto e = Emitter::create(rt, parent.get(), c, nullptr, 0, 0);
    rt.runFor(250);
    for (const auto& child : e->group()->children()) {
        if (!child->isVisible()) continue;
        // The distance is measured from the group's origin, with a tiny allowance for rounding.
        EXPECT_LE(std::hypot(child->x(), child->y()), 80 + 1e-6);
    }
    std::weak_ptr<Emitter> w = e;
    e.reset();
    // The emitter was never stopped and still has live particles, so its end can only come from
    // the removal, noticed within two frames.
    parent->removeSelf();
    rt.runFrames(2);
    EXPECT_TRUE(w.expired());
}

TEST(ParticleEmitter, ConfigFromATableOfDefinitionNames) {
    // Out-of-range values are clamped, not rejected: 1e9 particles drop to the cap, a zero
    // lifespan becomes positive so that a birth rate can be derived from it, and a colour of 2
    // becomes 1.
    const auto c = EmitterConfig::fromTable({{"maxParticles", 1e9},
                                             {"particleLifespan", 0},
                                             {"gravityx", -35.5},
                                             {"startColorRed", 2},
                                             {"finishColorAlpha", 0.5},
                                             {"emitterType", 1},
                                             {"angleVariance", 360}});
    EXPECT_EQ(c.maxParticles, Emitter::kParticleCap);
    EXPECT_GT(c.particleLifespan, 0);
    EXPECT_EQ(c.gravityx, -35.5);
    EXPECT_EQ(c.startColor.r, 1.0f);
    EXPECT_EQ(c.finishColor.a, 0.5f);
    EXPECT_EQ(c.emitterType, 1);
    EXPECT_EQ(c.angleVariance, 360);
    EXPECT_EQ(c.speed, 0) << "a name the table lacks keeps its default";
}
