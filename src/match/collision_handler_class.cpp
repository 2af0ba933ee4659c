/*
 * Turns a physics contact into the part touched and the other object's types, then updates the
 * fighter's jump and fall state from them. The two rules handle different parts, so a single
 * contact changes state through at most one of them.
 */
#include "match/collision_handler_class.h"

namespace match {

using engine::physics::CollisionPhase;

ColliderContact ColliderContact::of(const engine::physics::Collision& c) {
    ColliderContact out;
    out.phase = c.phase;
    out.element = c.selfElement;
    // Without another object both types stay empty and match no rule.
    if (c.other) {
        out.otherType = c.other->property("type");
        out.otherObjType = c.other->property("objType");
    }
    return out;
}

void CollisionHandlerClass::playerCollider1(ColliderSubject& f, const ColliderContact& c,
                                            const StopAnimation& stop) const {
    const bool began = c.phase == CollisionPhase::Began;
    if (c.element == 2) {
        if (began && (c.otherType == "plateform" || c.otherType == "plateform1")) f.canJump = 0;
        if (c.otherObjType == "UpGround") {
            // A pending side collision uses up one feet contact, began or ended, and only its flag
            // changes.
            if (f.sideCollisionWithUpGround) {
                f.sideCollisionWithUpGround = false;
            } else if (began) {
                f.falling.clear();
                f.jumpPhase = false;
            } else {
                if (stop) stop(f);
                // A jump in progress or a fall already set is kept; otherwise facing 'R' gives
                // "fallR" and any other facing "fallL".
                if (!f.jumpPhase && f.falling.empty()) f.falling = f.facing == 'R' ? "fallR" : "fallL";
            }
        }
    } else if (c.element == 3 && began && c.otherObjType == "UpGround") {
        f.jumpPhase = false;
    }
}

void CollisionHandlerClass::playerCollider2(ColliderSubject& f, const ColliderContact& c) {
    if (c.element != 1 || (c.otherObjType != "Ground" && c.otherObjType != "UpGround")) return;
    if (c.phase == CollisionPhase::Began) {
        f.canJump = 1;
        valueOnCollision_ = 1;
        f.firstTime = 1;
    } else {
        // Leaving the ground resets only canJump; firstTime and valueOnCollision_ stay 1.
        f.canJump = -1;
    }
}

}  // namespace match
