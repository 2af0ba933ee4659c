/*
 * Moves numeric properties from their current value to a goal as frame times arrive in update().
 * An entry waits out its delay, reads its start values on its first step, then writes eased values
 * until its time is up and onComplete runs. Cancelling merely clears the alive flag; dead entries
 * are erased when the outermost update() ends, so callbacks may cancel or add transitions during
 * the walk.
 */
#include "engine/core/transitions.h"

#include <algorithm>
#include <cmath>

#include "engine/core/dispatch.h"

namespace engine {

namespace easing {
double linear(double t) { return t; }
double inQuad(double t) { return t * t; }
double outQuad(double t) { return t * (2 - t); }
double inOutQuad(double t) { return t < 0.5 ? 2 * t * t : -1 + (4 - 2 * t) * t; }
// The end is set apart because the formula stops short of it: 1 - 2^-10 is about 0.999.
double outExpo(double t) { return t >= 1 ? 1 : 1 - std::pow(2, -10 * t); }
double inExpo(double t) { return t <= 0 ? 0 : std::pow(2, 10 * (t - 1)); }
// Overshoots before it settles: t = 0.5 gives about 1.088, and t = 1 gives 1.
double outBack(double t) {
    const double s = 1.70158;
    t -= 1;
    return t * t * ((s + 1) * t + s) + 1;
}
}  // namespace easing

TransitionId Transitions::to(TransitionParams params) {
    TransitionId id = ++lastId_;
    // The key is read first, because params is moved into the entry on the next line.
    const void* key = params.target.key();
    entries_.push_back({id, std::move(params), key, now_, false, {}, true});
    return id;
}

bool Transitions::cancel(TransitionId id) {
    for (auto& e : entries_) {
        if (e.id == id && e.alive) {
            e.alive = false;
            return true;
        }
    }
    return false;
}

int Transitions::cancelTarget(const void* target) {
    int n = 0;
    for (auto& e : entries_) {
        if (e.alive && target && e.targetKey == target) {
            e.alive = false;
            ++n;
        }
    }
    return n;
}

int Transitions::cancelTag(const std::string& tag) {
    int n = 0;
    for (auto& e : entries_) {
        if (e.alive && !tag.empty() && e.p.tag == tag) {
            e.alive = false;
            ++n;
        }
    }
    return n;
}

bool Transitions::isRunning(TransitionId id) const {
    return std::any_of(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id && e.alive; });
}

std::size_t Transitions::runningCount() const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.alive; }));
}

void Transitions::update(double nowMs) {
    now_ = nowMs;
    ++depth_;
    // The size is read anew each round, so a transition added by a callback is visited in this
    // same walk.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (!entries_[i].alive) continue;
        if (!entries_[i].p.target.alive()) {
            entries_[i].alive = false;  // the target is gone: end silently
            continue;
        }
        const double elapsed = nowMs - entries_[i].start - entries_[i].p.delay;
        if (elapsed < 0) continue;
        bool ok = dispatcher_.run("transition", [&] {
            Entry& e = entries_[i];
            if (!e.started) {
                e.started = true;
                // Start values are read after the delay, so changes made to the property meanwhile
                // are kept.
                e.from.clear();
                for (auto& prop : e.p.properties) e.from.push_back(prop.get ? prop.get() : 0.0);
            }
            // A time of zero or less jumps to the goal and avoids the division.
            const double t = e.p.time <= 0 ? 1.0 : std::min(1.0, elapsed / e.p.time);
            const double k = t >= 1.0 ? 1.0 : e.p.easing(t);
            for (std::size_t j = 0; j < e.p.properties.size(); ++j) {
                auto& prop = e.p.properties[j];
                if (prop.set) prop.set(e.from[j] + (prop.to - e.from[j]) * k);
            }
        });
        Entry& e = entries_[i];
        // A failed step ends the transition without onComplete, rather than failing again each
        // frame.
        if (!ok) {
            e.alive = false;
            continue;
        }
        // The alive flag is tested again because a setter may have cancelled this transition.
        if (e.alive && e.p.time <= elapsed) {
            e.alive = false;
            if (auto done = std::move(e.p.onComplete)) dispatcher_.run("transition.onComplete", done);
        }
    }
    if (--depth_ == 0) std::erase_if(entries_, [](const Entry& e) { return !e.alive; });
}

}  // namespace engine
