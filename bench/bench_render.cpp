// One frame of a full content area in the software renderer: 200 atlas sprites and 40 texts.
#include <benchmark/benchmark.h>

#include "engine/display/renderer.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "frame/texture_manager.h"

namespace d = engine::display;

static void BM_RenderFullFrame(benchmark::State& state) {
    d::Stage stage;
    auto renderer = d::Renderer::create(stage, {.headless = true, .pixelWidth = 1920, .pixelHeight = 1080});
    if (!renderer) {
        state.SkipWithError("no renderer");
        return;
    }
    if (state.range(0) == 1) stage.setArea(d::makeContentArea(1920, 1080, 1920, 1080));
    frame::textureManager tm;
    auto menu = tm.getTexture("mainmenu");
    if (!menu) {
        state.SkipWithError("no generated atlas (build the assets target)");
        return;
    }
    const char* frames[] = {"startup", "r2", "boostup", "levelbar", "Soundon", "arrowup", "profilepic", "spinner"};
    for (int i = 0; i < 200; ++i) {
        auto img = tm.newImageRect({.texture = menu, .frame = frames[i % 8], .parent = stage.root().get()});
        img->setPosition((i * 97) % 1920, (i * 53) % 1080);
        img->setRotation(i % 4 == 0 ? 15 : 0);
        img->setXScale(i % 5 == 0 ? -1 : 1);
    }
    const auto font = *tm.getFontFileName("Bronic");
    std::vector<std::shared_ptr<d::Text>> texts;
    for (int i = 0; i < 40; ++i) {
        texts.push_back(d::Text::create(stage.root().get(), {.text = "Score " + std::to_string(i),
                                                             .font = font,
                                                             .fontSize = 40,
                                                             .x = double(100 + (i % 8) * 220),
                                                             .y = double(100 + (i / 8) * 200)}));
    }
    renderer->render();  // textures made once, as in steady play
    std::uint64_t frame = 0;
    for (auto _ : state) {
        // A timer text changes every frame, like the match clock.
        texts[0]->setText(std::to_string(frame++));
        renderer->render();
    }
    state.SetLabel("ms per frame");
}
// 0: the content area of a 1920 x 1080 window (scaled by 0.9987); 1: drawn at exactly one pixel per unit.
BENCHMARK(BM_RenderFullFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
