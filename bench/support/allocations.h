#pragma once
// Heap allocations of the whole process, counted by the benchmarks' replaced operator new.

#include <cstddef>

#include <benchmark/benchmark.h>

namespace bench {

std::size_t allocations();

// Reports, as the counter "allocs", the allocations per iteration since `since`.
inline void reportAllocations(benchmark::State& state, std::size_t since) {
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocations() - since), benchmark::Counter::kAvgIterations);
}

}  // namespace bench
