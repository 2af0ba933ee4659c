#pragma once
// Bodies attached to display objects: the body takes the object's x, y and rotation (in its
// parent's coordinates, so every body of one world should share one frame, such as a map's layers),
// follows the object when the game moves it, and moves it when physics does. Removing the object
// from the display removes its body at the next step.

#include <memory>

#include "engine/display/object.h"
#include "engine/physics/physics.h"

namespace engine::physics {

class DisplayAttachment final : public Attachment {
public:
    explicit DisplayAttachment(std::weak_ptr<display::Object> object) : object_(std::move(object)) {}
    bool alive() const override;
    Pose pose() const override;
    void setPose(const Pose& pose) override;
    std::shared_ptr<display::Object> object() const { return object_.lock(); }

private:
    std::weak_ptr<display::Object> object_;
};

// Nullptr (logged) when the object is missing or removed, or the definition cannot make a body.
std::shared_ptr<Body> addBody(World& world, const std::shared_ptr<display::Object>& object, const BodyDef& def);

// The display object a body is attached to; nullptr when it is attached to something else or gone.
std::shared_ptr<display::Object> displayObjectOf(const Body& body);

}  // namespace engine::physics
