// One client frame of a match of ten fighters with about a hundred bullets in flight, driven by a
// stand-in server whose state frames (20 a second) go through the game's in-match receiver, by the
// listener map it installs: store, skeleton step, interpolation, bullets, range cull and the
// engine's frame (physics included). BM_MatchFrame leaves the drawing
// out (goal: 0.33 ms a frame); BM_MatchFrameRendered adds the software renderer. BM_MatchSceneFrame
// is the same frame inside the match scene, whose loop adds the camera, the clock, the boards and
// the kill feed (goal: 0.33 ms a frame without drawing).
//
// BM_ReceiveFrame is the receiver's part alone: one steady state frame (ten players moving, no new
// shot) through that map into the store and the fighters' buffers; `allocs` counts heap
// allocations per frame (goal: 0).
//
// BM_MatchTenMinutes plays ten minutes of such a match (36000 frames, every fighter firing ten
// times a second, with hits, kills and respawns) and prints the resident size at its start and end:
// it must stay flat within a few MiB.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "match_world.h"
#include "support/allocations.h"

namespace {

using benchmatch::MatchWorld;

constexpr int kWarmUpFrames = 300;  // five seconds: bullets in flight reach their steady number

// Warms the world up, then times one frame per iteration, counting bullets and fighters on screen.
bool timeFrames(benchmark::State& state, MatchWorld& w, const char* missing) {
    if (!w.ok) {
        state.SkipWithError(missing);
        return false;
    }
    for (int i = 0; i < kWarmUpFrames; ++i) w.frame();
    double bullets = 0;
    for (auto _ : state) {
        w.frame();
        bullets += static_cast<double>(w.bullets());
    }
    state.counters["bullets"] = bullets / static_cast<double>(state.iterations());
    state.counters["fighters"] = static_cast<double>(w.fightersOnScreen());
    return true;
}

void BM_MatchFrame(benchmark::State& state) {
    MatchWorld w(false);
    timeFrames(state, w, "no match world (build the assets target)");
}
BENCHMARK(BM_MatchFrame)->Unit(benchmark::kMillisecond);

void BM_MatchSceneFrame(benchmark::State& state) {
    MatchWorld w(false, true);
    if (!timeFrames(state, w, "no match scene (build the assets target)")) return;
    state.counters["feed"] = static_cast<double>(w.scene()->gameEnvironmentUIObj()->killFeed().size());
}
BENCHMARK(BM_MatchSceneFrame)->Unit(benchmark::kMillisecond);

void BM_MatchFrameRendered(benchmark::State& state) {
    MatchWorld w(true);
    if (!w.ok || !w.renderer) {
        state.SkipWithError("no match world or no headless renderer");
        return;
    }
    for (int i = 0; i < kWarmUpFrames; ++i) w.frame();
    w.renderer->render();
    double bullets = 0;
    for (auto _ : state) {
        w.frame();
        w.renderer->render();
        bullets += static_cast<double>(w.bullets());
    }
    state.counters["bullets"] = bullets / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MatchFrameRendered)->Unit(benchmark::kMillisecond);

void BM_ReceiveFrame(benchmark::State& state) {
    MatchWorld w(false);
    if (!w.ok) {
        state.SkipWithError("no match world (build the assets target)");
        return;
    }
    for (int i = 0; i < kWarmUpFrames; ++i) w.frame();
    constexpr int kSteadyFrames = 20;  // one second of the server's frames
    const std::vector<nlohmann::json> pushes = w.steadyPushes(kSteadyFrames);
    for (const auto& p : pushes) w.push(p);
    if (w.storedX(0) != w.serverX(0)) {
        state.SkipWithError("the receiver's map did not store the frames");
        return;
    }
    std::size_t next = 0;
    const std::size_t since = bench::allocations();
    for (auto _ : state) {
        w.push(pushes[next]);
        next = (next + 1) % pushes.size();
    }
    bench::reportAllocations(state, since);
}
BENCHMARK(BM_ReceiveFrame)->Unit(benchmark::kMicrosecond);

void BM_MatchTenMinutes(benchmark::State& state) {
    for (auto _ : state) {
        MatchWorld w(false);
        if (!w.ok) {
            state.SkipWithError("no match world (build the assets target)");
            return;
        }
        for (int i = 0; i < kWarmUpFrames; ++i) w.frame();
        const double start = benchmatch::residentMiB();
        constexpr int kFrames = 10 * 60 * 60;
        double peak = start;
        for (int i = 0; i < kFrames; ++i) {
            w.frame();
            if (i % 3600 == 0) peak = std::max(peak, benchmatch::residentMiB());
        }
        const double end = benchmatch::residentMiB();
        std::printf(
            "ten-minute match: resident %.1f MiB at the start, %.1f MiB at the end (peak %.1f); %llu shots, "
            "%llu kills, %zu bullets and %zu shot records at the end\n",
            start, end, std::max(peak, end), static_cast<unsigned long long>(w.shotsFired()),
            static_cast<unsigned long long>(w.kills()), w.bullets(), w.bulletRecords());
        state.counters["rss_start_MiB"] = start;
        state.counters["rss_end_MiB"] = end;
        state.counters["rss_growth_MiB"] = end - start;
        state.counters["shots"] = static_cast<double>(w.shotsFired());
    }
}
BENCHMARK(BM_MatchTenMinutes)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
