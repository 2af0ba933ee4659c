#pragma once
// Heap allocations of the whole process, counted by the benchmarks' replaced operator new.

#include <cstddef>

#include <benchmark/benchmark.h>

namespace bench {

std::size_t allocations();

// Reports, as the counter `name`, the allocations per iteration since `since`.
inline void reportAllocations(benchmark::State& state, std::size_t since, const char* name = "allocs") {
    state.counters[name] =
        benchmark::Counter(static_cast<double>(allocations() - since), benchmark::Counter::kAvgIterations);
}

}  // namespace bench
