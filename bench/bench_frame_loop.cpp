// One frame of the engine loop with N frame listeners and N repeating timers, each written in the
// house idiom (a lambda holding `this` and a liveness watch). The steady state must not allocate:
// the "allocs/frame" counter comes from the benchmarks' replaced operator new.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/liveness.h"
#include "engine/core/runtime.h"
#include "support/allocations.h"

namespace {

// A game object that counts its frames and its timer ticks.
class Ticker {
public:
    explicit Ticker(engine::Runtime& runtime) {
        runtime.frameEvents().add([this, w = life_.watch()](const engine::FrameEvent& ev) {
            if (w) frames_ += ev.frame & 1;
        });
        runtime.timers().performWithDelay(1, life_.guard([this](const engine::TimerEvent&) { ++ticks_; }), 0);
    }
    long long frames_ = 0;
    long long ticks_ = 0;

private:
    engine::Liveness life_;
};

void BM_FrameWithListenersAndTimers(benchmark::State& state) {
    engine::ManualClock clock;
    engine::Runtime runtime(clock);
    std::vector<std::unique_ptr<Ticker>> tickers;
    for (int i = 0; i < state.range(0); ++i) tickers.push_back(std::make_unique<Ticker>(runtime));
    runtime.runFrames(3);  // past the first compaction of the lists

    const std::size_t before = bench::allocations();
    for (auto _ : state) runtime.runFrames(1);
    bench::reportAllocations(state, before, "allocs/frame");
    long long work = 0;
    for (const auto& t : tickers) work += t->frames_ + t->ticks_;
    benchmark::DoNotOptimize(work);
}
BENCHMARK(BM_FrameWithListenersAndTimers)->Arg(10)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
