#pragma once
// The timer helper of the heartbeat: one-shot timers in seconds on the engine's timers. Each user
// makes its own.

#include <functional>

#include "engine/core/timers.h"

namespace pomelo {

class scheduler {
public:
    using Handle = engine::TimerId;  // 0 = no timer

    explicit scheduler(engine::Timers& timers) : timers_(&timers) {}

    Handle performWithDelay(std::function<void()> fn, double seconds);
    // Nothing without a handle.
    void unscheduleGlobal(Handle handle);

private:
    engine::Timers* timers_;
};

}  // namespace pomelo
