/*
 * Builds tweens of display objects from a set of optional target values. Each value that is
 * present becomes a getter, a setter and an end value; these are packed with the timing options
 * and handed to Transitions. The callbacks hold the object weakly, so a waiting or running tween
 * does not keep it alive through them.
 */
#include "engine/display/transition.h"

namespace engine::display {

namespace {

using Getter = double (Object::*)() const;
using Setter = void (Object::*)(double);

// Adds nothing when the value was not given, so that property is left alone. Once the object is
// gone the getter yields 0.0 and the setter does nothing.
void addProperty(std::vector<TweenProperty>& props, const std::shared_ptr<Object>& object,
                 const std::optional<double>& to, Getter get, Setter set) {
    if (!to) return;
    std::weak_ptr<Object> weak = object;
    props.push_back(TweenProperty{[weak, get]() {
                                      auto o = weak.lock();
                                      return o ? ((*o).*get)() : 0.0;
                                  },
                                  [weak, set](double v) {
                                      if (auto o = weak.lock()) ((*o).*set)(v);
                                  },
                                  *to});
}

double getWidth(const Object& o) { return o.width(); }

std::vector<TweenProperty> properties(const std::shared_ptr<Object>& object, const TweenTo& to) {
    std::vector<TweenProperty> props;
    addProperty(props, object, to.x, &Object::x, &Object::setX);
    addProperty(props, object, to.y, &Object::y, &Object::setY);
    addProperty(props, object, to.alpha, &Object::alpha, &Object::setAlpha);
    addProperty(props, object, to.xScale, &Object::xScale, &Object::setXScale);
    addProperty(props, object, to.yScale, &Object::yScale, &Object::setYScale);
    addProperty(props, object, to.rotation, &Object::rotation, &Object::setRotation);
    addProperty(props, object, to.maskX, &Object::maskX, &Object::setMaskX);
    addProperty(props, object, to.maskY, &Object::maskY, &Object::setMaskY);
    addProperty(props, object, to.width, &Object::width, &Object::setWidth);
    addProperty(props, object, to.height, &Object::height, &Object::setHeight);
    (void)getWidth;
    return props;
}

// Moves onComplete and tag out of options, so the caller must pass a copy of its own and not read
// them afterwards. An empty easing becomes linear.
TransitionParams makeParams(const std::shared_ptr<Object>& object, std::vector<TweenProperty> props,
                            TweenOptions& options) {
    TransitionParams p;
    p.target = object->liveness();
    p.properties = std::move(props);
    p.time = options.time;
    p.delay = options.delay;
    p.easing = options.easing ? options.easing : easing::linear;
    p.onComplete = std::move(options.onComplete);
    p.tag = std::move(options.tag);
    return p;
}

}  // namespace

TransitionId transitionTo(Transitions& transitions, const std::shared_ptr<Object>& object, const TweenTo& to,
                          TweenOptions options) {
    if (!object || object->isRemoved()) return 0;
    return transitions.to(makeParams(object, properties(object, to), options));
}

TransitionId transitionFrom(Transitions& transitions, const std::shared_ptr<Object>& object, const TweenTo& from,
                            TweenOptions options) {
    if (!object || object->isRemoved()) return 0;
    auto props = properties(object, from);
    // Swap: jump to `from` now, move back to where the object was.
    for (auto& p : props) {
        // Read before the set, or the value to return to is lost. With x at 100 and from.x at 20,
        // x jumps to 20 at once and the end value becomes 100; during a delay the object already
        // sits at 20.
        const double current = p.get();
        p.set(p.to);
        p.to = current;
    }
    return transitions.to(makeParams(object, std::move(props), options));
}

int cancelTransitions(Transitions& transitions, const Object& object) {
    // Without a key there is no target to look up, so the result is 0.
    const void* key = object.liveness().key();
    return key ? transitions.cancelTarget(key) : 0;
}

}  // namespace engine::display
