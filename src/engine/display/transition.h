#pragma once
// Transitions of display objects on engine::Transitions: each property is read when the transition
// starts (after its delay) and the object's life is the target, so a removed object's
// transitions end silently and cancelTransitions(object) stops them all.

#include <memory>
#include <optional>
#include <string>

#include "engine/core/transitions.h"
#include "engine/display/object.h"

namespace engine::display {

struct TweenTo {
    // Default initialisers let callers name only what they animate: TweenTo{.x = 10, .alpha = 0}.
    std::optional<double> x = {}, y = {}, alpha = {}, xScale = {}, yScale = {}, rotation = {};
    std::optional<double> maskX = {}, maskY = {}, width = {}, height = {};
};

struct TweenOptions {
    double time = 500;  // ms
    double delay = 0;   // ms
    Easing easing = easing::linear;
    std::function<void()> onComplete;
    std::string tag;
};

// 0 (and nothing started) for a null or removed object.
TransitionId transitionTo(Transitions& transitions, const std::shared_ptr<Object>& object, const TweenTo& to,
                          TweenOptions options = {});
// Starts at `from` and moves back to the object's current values.
TransitionId transitionFrom(Transitions& transitions, const std::shared_ptr<Object>& object, const TweenTo& from,
                            TweenOptions options = {});
int cancelTransitions(Transitions& transitions, const Object& object);

}  // namespace engine::display
