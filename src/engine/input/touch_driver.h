#pragma once
// Sends touches to an Input as a finger would, for tests: by content point or at the centre of a
// display object (found by name in the tests).

#include <cstdint>
#include <memory>

#include "engine/input/input.h"

namespace engine::input {

class TouchDriver {
public:
    explicit TouchDriver(Input& input) : input_(input) {}

    bool began(double x, double y, std::uint64_t id = 0) { return send(TouchPhase::Began, x, y, id); }
    bool moved(double x, double y, std::uint64_t id = 0) { return send(TouchPhase::Moved, x, y, id); }
    bool ended(double x, double y, std::uint64_t id = 0) { return send(TouchPhase::Ended, x, y, id); }
    bool cancelled(double x, double y, std::uint64_t id = 0) { return send(TouchPhase::Cancelled, x, y, id); }
    // began then ended at one point; true when either was handled.
    bool tap(double x, double y, std::uint64_t id = 0);
    // At the centre of the object's content bounds; false (and nothing sent) for a null or removed object.
    bool tap(const std::shared_ptr<display::Object>& object, std::uint64_t id = 0);
    bool press(const std::shared_ptr<display::Object>& object, std::uint64_t id = 0);
    bool release(const std::shared_ptr<display::Object>& object, std::uint64_t id = 0);
    // began at from, `steps` moves evenly to `to`, ended at to.
    void drag(display::Point from, display::Point to, int steps = 4, std::uint64_t id = 0);

    static display::Point centreOf(const display::Object& object);

private:
    bool send(TouchPhase phase, double x, double y, std::uint64_t id) {
        return input_.dispatchTouch(TouchInput{id, phase, x, y});
    }
    Input& input_;
};

}  // namespace engine::input
