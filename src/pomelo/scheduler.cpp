/*
 * One-shot timers asked for in seconds and set in milliseconds, 1.5 becoming 1500; an empty
 * function sets none and gives 0.
 */
#include "pomelo/scheduler.h"

namespace pomelo {

scheduler::Handle scheduler::performWithDelay(std::function<void()> fn, double seconds) {
    if (!fn) return 0;
    return timers_->after(seconds * 1000.0, std::move(fn));
}

void scheduler::unscheduleGlobal(Handle handle) {
    if (handle != 0) timers_->cancel(handle);
}

}  // namespace pomelo
