// One frame of the match's physics and camera: a physics step and a view update on an arena with
// ten fighters and a hundred bullets in flight, in milliseconds.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/dispatch.h"
#include "engine/physics/display_body.h"
#include "engine/tilemap/tilemap.h"

using namespace engine;

namespace {

// A rebuilt match arena: build() fills it once, then frame() advances it. Members are destroyed in
// reverse order, so the shots and fighters let go of their handles before the map and the world
// go, and the dispatcher outlives the world constructed on it.
struct Arena {
    Dispatcher dispatcher;
    physics::World world{dispatcher};
    std::unique_ptr<tilemap::TileMap> map;
    std::vector<std::shared_ptr<display::Object>> fighters;
    // x, y and vx keep the launch values, which frame() needs to fire the same bullet again.
    struct Shot {
        std::shared_ptr<display::Object> image;
        std::shared_ptr<physics::Body> body;
        double x, y, vx;
    };
    std::vector<Shot> shots;

    // Returns false when the map does not load or has fewer than ten spawn points; frame() uses
    // the map unchecked, so it may run only after a true result.
    bool build() {
        world.setPositionIterations(16);
        tilemap::LoadOptions opts;
        opts.world = &world;
        opts.requiredLayers = {"PlayerLayer"};
        map = tilemap::TileMap::load(std::string(KR_ASSET_DIR) + "/data/map/Vexillvl1_v1.json", opts);
        if (!map) return false;
        map->setScale(0.6, 0.6);
        // The bounds lie 960 and 540 inside the map's edges; a map under 1920 by 1080 pixels would
        // put a minimum above its maximum.
        map->camera().setBounds(960, map->pixelWidth() - 960, 540, map->pixelHeight() - 540);
        auto layer = map->layer("PlayerLayer");
        std::vector<const tilemap::MapObject*> spawns;
        for (const auto& o : map->objects())
            if (o.layer == "SpawnPoints") spawns.push_back(&o);
        // Both loops below index the first ten spawns without a further check.
        if (spawns.size() < 10) return false;
        for (int i = 0; i < 10; ++i) {
            auto proxy = display::Rect::create(layer.get(), spawns[i]->x, spawns[i]->y, 50, 115);
            physics::BodyDef def;
            def.fixedRotation = true;
            // The solid box spans 100 by 230, and two thin sensors lie just beyond its ends, at y
            // 115 to 117 and -118 to -115.
            def.fixtures = {
                physics::FixtureDef{.shape = physics::Box{-50, -115, 50, 115}, .friction = 0.1, .group = -2},
                physics::FixtureDef{.shape = physics::Box{-50, 115, 50, 117}, .sensor = true},
                physics::FixtureDef{.shape = physics::Box{-50, -118, 50, -115}, .sensor = true}};
            auto body = physics::addBody(world, proxy, def);
            body->addCollisionListener([](const physics::Collision&) {});
            fighters.push_back(proxy);
        }
        map->camera().setFocus(fighters[0]);
        map->camera().setTrackingLevel(0.1);
        for (int i = 0; i < 100; ++i) {
            // Ten shots share each spawn, stacked 8 apart: i = 37 takes spawn 7 at 20 + 3 * 8 = 44
            // above it and, being odd, flies at +2000.
            const auto* s = spawns[i % 10];
            const double vx = i % 2 ? 2000 : -2000;
            auto img = display::Rect::create(layer.get(), s->x, s->y - 20 - (i / 10) * 8, 20, 8);
            physics::BodyDef def;
            def.fixedRotation = true;
            def.bullet = true;
            // Without gravity a bullet keeps its height, and its speed falls only through contact,
            // which the test in frame() relies on.
            def.gravityScale = 0;
            def.linearVelocity = {vx, 0};
            def.fixtures = {physics::FixtureDef{.shape = physics::Circle{10}, .friction = 0, .group = -2}};
            auto body = physics::addBody(world, img, def);
            body->addCollisionListener([](const physics::Collision&) {});
            shots.push_back({img, body, img->x(), img->y(), vx});
        }
        return true;
    }

    void frame(double seconds) {
        // Fighters are drawn where the server had them: moved by hand every frame.
        for (std::size_t i = 0; i < fighters.size(); ++i) fighters[i]->setX(fighters[i]->x() + (i % 2 ? 3 : -3));
        // The step comes before the view update, so the camera follows the positions of this frame
        // and not the last.
        world.step(seconds);
        map->updateView();
        // A bullet that struck a wall flies again from its muzzle.
        for (auto& s : shots)
            if (std::abs(s.body->linearVelocity().x) < 1000) {
                // Launch speed is 2000 either way, so below 1000 means a contact slowed it.
                // Position and velocity go back together: with the position alone the bullet would
                // stay slow and be reset on every frame.
                s.image->setPosition(s.x, s.y);
                s.body->setLinearVelocity({s.vx, 0});
            }
    }
};

void BM_PhysicsStepAndViewUpdate(benchmark::State& state) {
    Arena arena;
    if (!arena.build()) {
        state.SkipWithError("the arena did not load");
        return;
    }
    for (int i = 0; i < 30; ++i) arena.frame(1.0 / 60);  // past the first contacts
    for (auto _ : state) arena.frame(1.0 / 60);
    state.counters["bodies"] = static_cast<double>(arena.world.bodyCount());
}
BENCHMARK(BM_PhysicsStepAndViewUpdate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
