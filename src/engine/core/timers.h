#pragma once
// One-shot and repeating timers on the engine clock. A timer fires at most once per frame; a
// timer created or cancelled from inside a callback takes effect at once.

#include <cstdint>
#include <deque>
#include <functional>

namespace engine {

class Dispatcher;

using TimerId = std::uint64_t;

struct TimerEvent {
    TimerId id = 0;
    int count = 0;  // how many times this timer has fired, this time included
};

class Timers {
public:
    using Callback = std::function<void(const TimerEvent&)>;

    explicit Timers(Dispatcher& dispatcher) : dispatcher_(dispatcher) {}

    // iterations: how many times it fires; 0 = for ever.
    TimerId performWithDelay(double delayMs, Callback fn, int iterations = 1);
    TimerId after(double delayMs, std::function<void()> fn) {
        return performWithDelay(
            delayMs, [f = std::move(fn)](const TimerEvent&) { f(); }, 1);
    }
    bool cancel(TimerId id);
    bool isPending(TimerId id) const;
    std::size_t pendingCount() const;

    // Called once per frame by the runtime with the frame time.
    void update(double nowMs);
    // The frame time timers count from when created between frames.
    void setNow(double nowMs) { now_ = nowMs; }

private:
    struct Entry {
        TimerId id;
        double delay;
        double due;
        int iterations;
        int count;
        Callback fn;
        bool alive;
        std::uint64_t firedFrame;
    };
    Dispatcher& dispatcher_;
    // A deque keeps each entry in place while a callback adds timers, so a due timer is called
    // where it is stored (no copy of its callback, no allocation per firing).
    std::deque<Entry> entries_;
    TimerId lastId_ = 0;
    double now_ = 0;
    std::uint64_t frame_ = 0;
    int depth_ = 0;
};

}  // namespace engine
