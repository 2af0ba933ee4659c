#pragma once
// CollisionHandlerClass: contact rules between a fighter and the pieces of an older map design
// (platforms typed "plateform", grounds marked "Ground" and "UpGround"). The match scene makes one
// and attaches neither rule to anything; they stand ready for a map that has such pieces.

#include <functional>
#include <string>

#include "engine/physics/physics.h"

namespace match {

// What the rules read and write on a fighter.
struct ColliderSubject {
    int canJump = 0;
    bool sideCollisionWithUpGround = false;
    std::string falling;  // empty: not falling; "fallR" or "fallL"
    bool jumpPhase = false;
    int firstTime = 0;
    char facing = 'R';
};

// One contact as a fighter's body sees it: which of its parts touched (1 body, 2 feet, 3 head) and
// the other object's "type" and "objType".
struct ColliderContact {
    engine::physics::CollisionPhase phase = engine::physics::CollisionPhase::Began;
    int element = 0;
    std::string otherType, otherObjType;

    static ColliderContact of(const engine::physics::Collision& c);
};

class CollisionHandlerClass {
public:
    // Asked to stop the fighter's animation when its feet leave an "UpGround".
    using StopAnimation = std::function<void(ColliderSubject&)>;

    // Feet on platforms and on an "UpGround"; the head against an "UpGround".
    void playerCollider1(ColliderSubject& fighter, const ColliderContact& contact, const StopAnimation& stop) const;
    // The main body on a "Ground" or an "UpGround".
    void playerCollider2(ColliderSubject& fighter, const ColliderContact& contact);

    // The value the second rule sets when the body lands; nothing reads it, so it is kept here rather
    // than in the state store.
    int valueOnCollision() const { return valueOnCollision_; }

private:
    int valueOnCollision_ = 0;
};

}  // namespace match
