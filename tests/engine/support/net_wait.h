#pragma once
// Serves a NetLoop until a condition holds, in real time with a generous limit (never a timing test).

#include <chrono>
#include <thread>

#include "engine/net/net_loop.h"

namespace testnet {

template <class Pred>
bool pumpUntil(engine::net::NetLoop& loop, Pred done, double seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        loop.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Serves the loop for a while, for checks that nothing more arrives.
inline void pumpFor(engine::net::NetLoop& loop, double seconds) {
    pumpUntil(
        loop, [] { return false; }, seconds);
}

}  // namespace testnet
