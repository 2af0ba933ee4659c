// One frame of the engine loop with N frame listeners and N repeating timers, each written in the
// house idiom (a lambda holding `this` and a liveness watch). The steady state must not allocate:
// the "allocs/frame" counter comes from the operator new replaced below, for this binary only.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/liveness.h"
#include "engine/core/runtime.h"

namespace {
std::atomic<long long> g_allocations{0};
}

// The replaced pair allocates with malloc and frees with free; the compiler cannot see that they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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

    const long long before = g_allocations.load();
    for (auto _ : state) runtime.runFrames(1);
    const long long allocations = g_allocations.load() - before;

    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    long long work = 0;
    for (const auto& t : tickers) work += t->frames_ + t->ticks_;
    benchmark::DoNotOptimize(work);
}
BENCHMARK(BM_FrameWithListenersAndTimers)->Arg(10)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
