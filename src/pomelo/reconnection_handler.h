#pragma once
// Spaces automatic reconnection attempts: at least 2000 ms apart, and further apart as failures
// crowd in (20000 / ms since the last run x 1000 while the last run is under 20 s old).

#include <functional>
#include <memory>
#include <optional>

#include "engine/core/liveness.h"
#include "engine/core/runtime.h"

namespace pomelo {

class ReconnectionHandler {
public:
    static constexpr double MIN_DELAY_MS = 2000;
    static constexpr double WINDOW_MS = 20000;
    static constexpr double DEFER_MS = 1000;

    explicit ReconnectionHandler(engine::Runtime& runtime);
    // Pending runs are cancelled: nothing runs after the handler is gone.
    ~ReconnectionHandler();
    ReconnectionHandler(const ReconnectionHandler&) = delete;
    ReconnectionHandler& operator=(const ReconnectionHandler&) = delete;

    void call(std::function<void()> fn);
    // The engine's milliseconds since start.
    double getTimer() const;
    // Forgets its fields and cancels what is pending.
    void clean();

    double getLastCalled() const { return lastCalled_; }
    double getDelay() const { return delay_; }
    bool isCallInProgress() const { return callInProgress_; }
    bool hasCallNeeded() const { return static_cast<bool>(callNeeded_); }

private:
    void fire(std::function<void()> fn);

    engine::Runtime& runtime_;
    double lastCalled_ = 0;  // 0 = never
    double delay_ = MIN_DELAY_MS;
    bool callInProgress_ = false;
    std::function<void()> callNeeded_;
    engine::TimerId runTimer_ = 0;
    engine::TimerId deferTimer_ = 0;
    engine::Liveness life_;
};

}  // namespace pomelo
