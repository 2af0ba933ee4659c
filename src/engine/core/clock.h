#pragma once
// The two clocks the game reads. Nothing reads the system time directly: the runtime owns one
// Clock, which a test replaces by a ManualClock and advances frame by frame.

#include <chrono>

namespace engine {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since the application started (the frame time).
    virtual double engineMs() const = 0;
    // Wall-clock time in milliseconds since the epoch, with fraction.
    virtual double wallMs() const = 0;
};

class SystemClock final : public Clock {
public:
    SystemClock();
    double engineMs() const override;
    double wallMs() const override;

private:
    std::chrono::steady_clock::time_point start_;
};

// Both clocks move together when advanced; the wall clock starts at a fixed, plausible epoch.
class ManualClock final : public Clock {
public:
    static constexpr double kFrameMs = 1000.0 / 60.0;
    explicit ManualClock(double wallStartMs = 1'700'000'000'000.0) : wall_(wallStartMs) {}
    double engineMs() const override { return engine_; }
    double wallMs() const override { return wall_; }
    void advance(double ms) {
        engine_ += ms;
        wall_ += ms;
    }
    // Moves the wall clock alone (a phone whose clock is off from the server's).
    void shiftWall(double ms) { wall_ += ms; }

private:
    double engine_ = 0;
    double wall_;
};

}  // namespace engine
