#pragma once
// The match's two kinds of figure, as the state store's player and bullet tables keep them.
//
// A Fighter is one player's figure: an invisible proxy rectangle with a physics body (three
// fixtures: the body, the feet sensor, the head sensor) that carries the fighter's state, and
// beside it a display group with the tinted skeleton, the health bar and the name. Fighters never
// move by themselves: the fighter loop places them from the server's buffered states.
//
// A Bullet is one flying shot: an image with a physics body, from the muzzle until it strikes the
// map, passes its range or is sent into its victim.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/liveness.h"
#include "engine/core/timers.h"
#include "engine/core/transitions.h"
#include "engine/display/geometry.h"
#include "engine/display/image.h"
#include "engine/display/text.h"
#include "engine/physics/physics.h"
#include "engine/skeleton/animation_state.h"
#include "engine/skeleton/skeleton_display.h"
#include "frame/progress_bar.h"
#include "frame/records.h"
#include "frame/skeleton_animation.h"
#include "match/fighter_motion.h"

namespace match {

// A skeleton with its animation state and bounds: the figure and the hit effect both are one.
struct SkeletonFigure {
    std::unique_ptr<engine::skeleton::DisplaySkeleton> skeleton;
    std::unique_ptr<engine::skeleton::AnimationState> state;
    engine::skeleton::SkeletonBounds bounds;

    explicit operator bool() const { return skeleton && state; }
    // Starts an animation; on track 0 the skeleton first returns to its setup pose. A name the
    // skeleton lacks is logged and changes nothing.
    bool play(int track, const std::string& name, bool loop, const frame::ListenerTable& listeners = {});
    // Bounds, animation state (advanced by step seconds), pose and world transform brought up to date.
    void step(double seconds);
};

class Fighter : public frame::FighterBase {
public:
    // Element numbers of the body's fixtures in collision events.
    static constexpr int kBodyElement = 1, kFeetElement = 2, kHeadElement = 3;

    std::string id;
    std::string objType = "Player";
    frame::SkinInfo skin;  // the skin list's entry it was built from

    std::shared_ptr<engine::display::Rect> proxy;  // moved only by the interpolation
    std::shared_ptr<engine::physics::Body> body;
    engine::ListenerId feetListener = 0;

    StateBuffer Buffer;  // received states, newest first
    std::size_t stateCount = 0;
    MovementFlag movementFlag;
    char shootFace = 'R';  // 'R' or 'L': the direction of the next shot
    char facing = '-';     // local fighter: 'R', 'L' or '-', where the player steers
    bool runActive = false;
    bool canStop = true;
    bool onGround = true;
    bool canHide = false;  // the death animation has ended

    bool hit = false;
    engine::TimerId gotHitTimer = 0, blink_timer = 0;
    SkeletonFigure getHit;  // the effect where this fighter's bullets strike; made at its first shot

    SkeletonFigure figure;  // skeleton, states, bounds
    std::shared_ptr<frame::progress_bar::Bar> healthBar;
    std::shared_ptr<engine::display::Text> name;
    std::shared_ptr<engine::display::Group> group;

    // Listeners and timers of this fighter go quiet when it does.
    engine::Liveness life;

    double x() const { return proxy ? proxy->x() : 0; }
    double y() const { return proxy ? proxy->y() : 0; }
    // Proxy (and so the body, at the next step) to a point; the body keeps no speed of its own.
    void placeProxy(double x, double y);
};

class Bullet : public frame::BulletBase {
public:
    std::string id;  // the bullet id: shooter id and two-digit number
    std::shared_ptr<engine::display::Image> image;
    std::shared_ptr<engine::physics::Body> body;
    std::optional<engine::display::Point> tPos;  // the target point, until sent to a victim or removed
    char shootFace = 'R';
    std::string shooter;
    std::vector<frame::BulletInfo> bullet_Buffer;  // at most three, its shot record first
    engine::TransitionId flight = 0;               // the move into its victim

    double x() const { return image ? image->x() : 0; }
    double y() const { return image ? image->y() : 0; }
    bool onDisplay() const { return image && !image->isRemoved(); }
    // Off the display for good; its body goes with it.
    void remove(engine::physics::World* world);
};

}  // namespace match
