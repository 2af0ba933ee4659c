#pragma once
// Transitions of numeric properties over time. The engine knows nothing of what it animates: a
// transition holds getter/setter pairs and a watch on its target's life, so a target that is gone
// ends its transitions silently (no onComplete). The display layer wraps this for its objects.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/liveness.h"

namespace engine {

class Dispatcher;

using TransitionId = std::uint64_t;

// t in [0, 1] -> progress in [0, 1].
using Easing = double (*)(double);
namespace easing {
double linear(double t);
double inQuad(double t);
double outQuad(double t);
double inOutQuad(double t);
double outExpo(double t);
double inExpo(double t);
double outBack(double t);
}  // namespace easing

struct TweenProperty {
    std::function<double()> get;
    std::function<void(double)> set;
    double to = 0;
};

struct TransitionParams {
    Liveness::Watch target;  // the life and identity of what is animated
    std::vector<TweenProperty> properties;
    double time = 500;  // ms
    double delay = 0;   // ms
    Easing easing = easing::linear;
    std::function<void()> onComplete;
    std::string tag;  // lets an owner cancel its own transitions and nobody else's
};

class Transitions {
public:
    explicit Transitions(Dispatcher& dispatcher) : dispatcher_(dispatcher) {}

    TransitionId to(TransitionParams params);
    bool cancel(TransitionId id);
    int cancelTarget(const void* target);
    int cancelTag(const std::string& tag);
    bool isRunning(TransitionId id) const;
    std::size_t runningCount() const;

    void update(double nowMs);
    void setNow(double nowMs) { now_ = nowMs; }

private:
    struct Entry {
        TransitionId id;
        TransitionParams p;
        const void* targetKey;
        double start;
        bool started;
        std::vector<double> from;
        bool alive;
    };
    Dispatcher& dispatcher_;
    std::deque<Entry> entries_;  // entries stay in place while a setter or onComplete adds one
    TransitionId lastId_ = 0;
    double now_ = 0;
    int depth_ = 0;
};

}  // namespace engine
