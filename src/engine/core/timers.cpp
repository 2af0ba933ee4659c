#include "engine/core/timers.h"

#include <algorithm>

#include "engine/core/dispatch.h"

namespace engine {

TimerId Timers::performWithDelay(double delayMs, Callback fn, int iterations) {
    if (!fn) return 0;
    delayMs = std::max(0.0, delayMs);
    TimerId id = ++lastId_;
    // A timer made while this frame's timers are firing waits for the next frame at least.
    entries_.push_back(
        {id, delayMs, now_ + delayMs, std::max(0, iterations), 0, std::move(fn), true, depth_ > 0 ? frame_ : 0});
    return id;
}

bool Timers::cancel(TimerId id) {
    for (auto& e : entries_) {
        if (e.id == id && e.alive) {
            e.alive = false;
            return true;
        }
    }
    return false;
}

bool Timers::isPending(TimerId id) const {
    return std::any_of(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id && e.alive; });
}

std::size_t Timers::pendingCount() const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.alive; }));
}

void Timers::update(double nowMs) {
    now_ = nowMs;
    ++frame_;
    ++depth_;
    // Index walk: callbacks may append to entries_ (and those wait for the next frame). A cancelled
    // entry keeps its callback until the walk ends, so a callback may cancel itself.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (!entries_[i].alive || entries_[i].firedFrame == frame_ || entries_[i].due > nowMs) continue;
        Entry& e = entries_[i];
        e.count += 1;
        e.firedFrame = frame_;
        TimerEvent ev{e.id, e.count};
        if (e.iterations != 0 && e.count >= e.iterations) {
            e.alive = false;
        } else {
            e.due += e.delay;
            if (e.due < nowMs - e.delay) e.due = nowMs;  // after a long stall, do not fire a backlog
        }
        dispatcher_.run("timer", [&] { e.fn(ev); });
    }
    if (--depth_ == 0) std::erase_if(entries_, [](const Entry& e) { return !e.alive; });
}

}  // namespace engine
