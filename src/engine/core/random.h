#pragma once
// The one seeded source of random numbers.

#include <cstdint>
#include <random>

namespace engine {

class Random {
public:
    explicit Random(std::uint64_t seed = std::random_device{}()) : gen_(seed) {}
    // A new seed, such as the clock at start-up; ignored once the source is pinned.
    void seed(std::uint64_t s) {
        if (!pinned_) gen_.seed(s);
    }
    // Seeds the source for good (a seed the run was given): later seed() calls are ignored, so one
    // seed makes two runs draw the same numbers.
    void pin(std::uint64_t s) {
        gen_.seed(s);
        pinned_ = true;
    }
    bool pinned() const { return pinned_; }
    // Whole number in [lo, hi].
    int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen_); }
    // Real number in [0, 1).
    double unit() { return std::uniform_real_distribution<double>(0.0, 1.0)(gen_); }
    std::mt19937_64& generator() { return gen_; }

private:
    std::mt19937_64 gen_;
    bool pinned_ = false;
};

}  // namespace engine
