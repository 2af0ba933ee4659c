/*
 * Simulates a finger by sending touch phases straight to an Input, aiming at the centre of an
 * object's bounds when given one.
 */
#include "engine/input/touch_driver.h"

namespace engine::input {

display::Point TouchDriver::centreOf(const display::Object& object) {
    const auto b = object.contentBounds();
    if (b.empty()) return display::Point{};
    return display::Point{(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
}

bool TouchDriver::tap(double x, double y, std::uint64_t id) {
    // Both calls are made before the results are joined; with began || ended a handled press would
    // skip the end and leave the touch down.
    const bool a = began(x, y, id);
    const bool b = ended(x, y, id);
    return a || b;
}

bool TouchDriver::tap(const std::shared_ptr<display::Object>& object, std::uint64_t id) {
    if (!object || object->isRemoved()) return false;
    const auto c = centreOf(*object);
    return tap(c.x, c.y, id);
}

bool TouchDriver::press(const std::shared_ptr<display::Object>& object, std::uint64_t id) {
    if (!object || object->isRemoved()) return false;
    const auto c = centreOf(*object);
    return began(c.x, c.y, id);
}

bool TouchDriver::release(const std::shared_ptr<display::Object>& object, std::uint64_t id) {
    if (!object || object->isRemoved()) return false;
    // The centre is taken afresh, so an object that moved since press is released at its new
    // place.
    const auto c = centreOf(*object);
    return ended(c.x, c.y, id);
}

void TouchDriver::drag(display::Point from, display::Point to, int steps, std::uint64_t id) {
    began(from.x, from.y, id);
    // At least one move, which also avoids dividing by zero. From x 0 to 100 in 4 steps, moves go
    // to 25, 50, 75 and 100.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        const double t = double(i) / steps;
        moved(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, id);
    }
    ended(to.x, to.y, id);
}

}  // namespace engine::input
