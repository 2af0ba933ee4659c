/*
 * Ties bodies to display objects through weak references, so a body does not keep its object in
 * existence; each call locks the reference anew and copes with an object that has gone.
 */
#include "engine/physics/display_body.h"

#include "engine/core/log.h"

namespace engine::physics {

bool DisplayAttachment::alive() const {
    auto o = object_.lock();
    return o && !o->isRemoved();
}

Pose DisplayAttachment::pose() const {
    auto o = object_.lock();
    // With the object gone this is the zero pose, so alive() has to be asked first.
    if (!o) return {};
    return {o->x(), o->y(), o->rotation()};
}

void DisplayAttachment::setPose(const Pose& pose) {
    auto o = object_.lock();
    if (!o || o->isRemoved()) return;
    o->setPosition(pose.x, pose.y);
    o->setRotation(pose.rotation);
}

std::shared_ptr<Body> addBody(World& world, const std::shared_ptr<display::Object>& object, const BodyDef& def) {
    if (!object || object->isRemoved()) {
        log::warn("physics", "body refused: its display object is missing or removed");
        return nullptr;
    }
    return world.addBody(std::make_shared<DisplayAttachment>(object), def);
}

std::shared_ptr<display::Object> displayObjectOf(const Body& body) {
    // A null attachment and one of another kind, such as PoseAttachment, both give null here.
    auto* a = dynamic_cast<DisplayAttachment*>(body.attachment().get());
    if (!a) return nullptr;
    auto o = a->object();
    return o && !o->isRemoved() ? o : nullptr;
}

}  // namespace engine::physics
