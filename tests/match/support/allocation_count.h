#pragma once
// Heap allocations made by the calling thread, counted by this runner's replaced operator new, so
// that a test can show a path allocates nothing; other threads' allocations are not counted.

#include <cstddef>

namespace matchtest {

std::size_t allocationsOnThisThread();

}  // namespace matchtest
