// One frame of ten fighter skeletons: advance the animation state, apply it, update the world
// transform (which places and tints every image), and, in the second case, render them headless.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/display/image.h"
#include "engine/display/renderer.h"
#include "engine/display/stage.h"
#include "frame/skeleton_animation.h"

namespace {

namespace display = engine::display;
using namespace engine::skeleton;

// The state is created from the skeleton and declared after it, so it is destroyed first.
struct Figure {
    std::unique_ptr<DisplaySkeleton> skeleton;
    std::unique_ptr<AnimationState> state;
};

// Ten figures built once in the constructor and advanced by step(). A missing renderer leaves ok
// true, because the case without drawing can run without one; the rendered case checks the pointer
// itself.
struct Arena {
    display::Stage stage;
    std::unique_ptr<display::Renderer> renderer;
    frame::SkeletonAnimation animation;
    std::vector<Figure> figures;
    bool ok = true;

    Arena() {
        display::RendererOptions options;
        options.headless = true;
        renderer = display::Renderer::create(stage, options);
        const struct {
            const char* file;
            const char* atlas;
            const char* skin;
        } kinds[] = {{"Robo.json", "images/character/Robo.png", "Robowith"},
                     {"Heavygunner.json", "images/character/heavyGunner.png", "Heavygunner1"},
                     {"Sniper.json", "images/character/sniper.png", "Sniper"},
                     {"Archer.json", "images/character/archer.png", "Archer1"},
                     {"Dualgunner.json", "images/character/dualgunner.png", "Dualgunner"}};
        // Five kinds serve ten figures, so figures 0 and 5 share a kind, though each reads its own
        // sheet and skeleton data.
        for (int i = 0; i < 10; ++i) {
            const auto& k = kinds[i % 5];
            auto table = display::loadSheetData(display::sheetDataPathFor(k.atlas));
            auto data = animation.readSkeletonData(std::string("images/character/") + k.file, 1);
            // Stopping here leaves fewer than ten figures, so callers must check ok before timing
            // anything.
            if (!table || !data) {
                ok = false;
                return;
            }
            auto sheet = display::ImageSheet::load(k.atlas, *table);
            // One animation object serves all the figures, so the colour is set again before each
            // newSkeleton call; i = 3 gives 0.3, 0.7, 0.5.
            animation.setSlotColor(i / 10.0, 1 - i / 10.0, 0.5, 1);
            Figure f;
            f.skeleton = animation.newSkeleton(data, stage.root().get());
            // The factory outlives this pass of the loop, so it captures the sheet by value. It is
            // installed before the skin and setup pose are chosen, so that it is in place when
            // attachments need images.
            f.skeleton->setImageFactory(
                [sheet](const RegionAttachment& att) { return display::Image::fromSheet(nullptr, sheet, att.path); });
            f.skeleton->group()->setPosition(80 + 80 * i, 400);
            f.skeleton->flipX = i % 2 == 0;
            f.skeleton->setSkin(k.skin);
            f.skeleton->setToSetupPose();
            f.state = animation.newAnimationState(*f.skeleton);
            // Run loops on track 0 while Shoot plays once on track 1 and is not started again, so
            // later iterations do not replay it.
            frame::setAnimationByName(*f.state, 0, "Run", true, {});
            frame::setAnimationByName(*f.state, 1, "Shoot", false, {});
            figures.push_back(std::move(f));
        }
    }
    // The order matters: time advances first, then the pose is applied to the bones, then world
    // transforms are computed from it. The fixed 1/60 step keeps the animation independent of how
    // fast the benchmark runs.
    void step() {
        for (auto& f : figures) {
            f.state->update(1.0 / 60);
            f.state->apply(*f.skeleton);
            f.skeleton->updateWorldTransform();
        }
    }
};

void BM_TenFightersOneFrame(benchmark::State& st) {
    Arena arena;
    if (!arena.ok) {
        st.SkipWithError("generated skeletons missing; build the assets target");
        return;
    }
    for (auto _ : st) arena.step();
}
BENCHMARK(BM_TenFightersOneFrame)->Unit(benchmark::kMillisecond);

void BM_TenFightersOneFrameRendered(benchmark::State& st) {
    Arena arena;
    if (!arena.ok || !arena.renderer) {
        st.SkipWithError("generated skeletons or the headless renderer missing");
        return;
    }
    // Drawing follows the step in each iteration, so the difference from the case above is the
    // cost of rendering.
    for (auto _ : st) {
        arena.step();
        arena.renderer->draw(*arena.stage.root());
    }
}
BENCHMARK(BM_TenFightersOneFrameRendered)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
