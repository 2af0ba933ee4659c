#pragma once
// 2D rigid-body physics on Box2D. One World per run; bodies are attached to things with a pose (in
// practice display objects) and kept in step with them both ways. Units at this interface are the
// display's: pixels, pixels per second and degrees; each world converts with its own scale, fixed
// when it is made (Box2D moves nothing faster than 2 metres per step, so a world that must carry
// fast bodies takes more pixels per metre: see WorldOptions::forSpeed).
// Contacts are queued while Box2D steps and dispatched after the step; a body removed while the
// contacts are being dispatched goes once the dispatch is over.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/listeners.h"

class b2Body;
class b2World;

namespace engine {
class Dispatcher;
class Runtime;
}  // namespace engine

namespace engine::physics {

inline constexpr double kPixelsPerMetre = 30.0;  // the default scale
inline constexpr double kDefaultGravity = 9.8;   // metres per second squared, downwards (+y)

struct Vec2 {
    double x = 0;
    double y = 0;
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

// Where the thing a body is attached to stands: pixels in the world's frame, rotation in degrees.
struct Pose {
    double x = 0;
    double y = 0;
    double rotation = 0;
    friend bool operator==(const Pose&, const Pose&) = default;
};

// What a body follows and moves. alive() turns false when the thing is gone (a removed display
// object); the world then removes the body at its next step.
class Attachment {
public:
    virtual ~Attachment() = default;
    virtual bool alive() const = 0;
    virtual Pose pose() const = 0;
    virtual void setPose(const Pose& pose) = 0;
};

// A plain pose holder, for bodies that belong to nothing drawn (and for tests).
class PoseAttachment final : public Attachment {
public:
    explicit PoseAttachment(Pose p = {}) : pose_(p) {}
    bool alive() const override { return alive_; }
    Pose pose() const override { return pose_; }
    void setPose(const Pose& p) override { pose_ = p; }
    void kill() { alive_ = false; }

private:
    Pose pose_;
    bool alive_ = true;
};

// Shapes, in pixels relative to the body's origin.
struct Box {  // axis-aligned, by two corners (in either order)
    double x1 = -0.5, y1 = -0.5, x2 = 0.5, y2 = 0.5;
};
struct Circle {
    double radius = 1;
    Vec2 centre{};
};
struct Polygon {  // convex, 3 to 8 points
    std::vector<Vec2> points;
};
struct Chain {  // an outline of edges, for static bodies of any polygon; a loop closes it
    std::vector<Vec2> points;
    bool loop = true;
};
using Shape = std::variant<Box, Circle, Polygon, Chain>;

// Whether Box2D can take the shape as given (why not, when it cannot).
bool validShape(const Shape& shape, std::string* why = nullptr);

struct FixtureDef {
    Shape shape = Box{};
    double density = 1;
    double friction = 0.3;
    double bounce = 0;
    bool sensor = false;
    int group = 0;  // members of one negative group never collide with each other
};

enum class BodyType { Static, Dynamic };

struct BodyDef {
    BodyType type = BodyType::Dynamic;
    std::vector<FixtureDef> fixtures;  // element numbers in collision events count from 1, in this order
    bool fixedRotation = false;
    double gravityScale = 1;
    bool bullet = false;  // continuous collision against other moving bodies too
    Vec2 linearVelocity{};
    nlohmann::json properties = nlohmann::json::object();  // what listeners may ask of the body
};

class Body;
class World;

enum class CollisionPhase { Began, Ended };
const char* collisionPhaseName(CollisionPhase phase);  // "began", "ended"

// A body's own view of one contact.
struct Collision {
    CollisionPhase phase = CollisionPhase::Began;
    std::shared_ptr<Body> self;
    std::shared_ptr<Body> other;
    int selfElement = 0;   // fixture number on self, from 1
    int otherElement = 0;  // fixture number on other, from 1
};

// The world's view of one contact.
struct WorldCollision {
    CollisionPhase phase = CollisionPhase::Began;
    std::shared_ptr<Body> object1;
    std::shared_ptr<Body> object2;
    int element1 = 0;
    int element2 = 0;
};

using CollisionListener = std::function<void(const Collision&)>;
using WorldCollisionListener = std::function<void(const WorldCollision&)>;

// Handed out as shared_ptr; once removed (or once its world is gone) it is inert: setters do
// nothing, and pose and velocity answer from the last known state.
class Body : public std::enable_shared_from_this<Body> {
public:
    Body(const Body&) = delete;
    Body& operator=(const Body&) = delete;
    ~Body();

    bool alive() const { return body_ != nullptr && !removing_; }
    BodyType type() const { return type_; }
    int fixtureCount() const { return fixtureCount_; }
    bool isSensor(int element) const;

    Vec2 linearVelocity() const;  // pixels per second
    void setLinearVelocity(Vec2 v);
    double gravityScale() const;
    void setGravityScale(double scale);
    bool isFixedRotation() const;
    void setFixedRotation(bool fixed);
    bool isBullet() const;
    void setBullet(bool bullet);
    bool isAwake() const;

    // The body's own pose; the attachment follows it after every step.
    Pose pose() const;

    const std::shared_ptr<Attachment>& attachment() const { return attachment_; }
    nlohmann::json& properties() { return properties_; }
    const nlohmann::json& properties() const { return properties_; }
    // A text property, or fallback when it is missing or not text.
    std::string property(const std::string& key, const std::string& fallback = "") const;

    ListenerId addCollisionListener(CollisionListener fn) { return listeners_.add(std::move(fn)); }
    bool removeCollisionListener(ListenerId id) { return listeners_.remove(id); }
    bool hasCollisionListeners() const { return !listeners_.empty(); }

private:
    friend class World;
    Body() = default;

    World* world_ = nullptr;
    b2Body* body_ = nullptr;
    bool removing_ = false;
    BodyType type_ = BodyType::Dynamic;
    int fixtureCount_ = 0;
    std::vector<bool> sensors_;
    std::shared_ptr<Attachment> attachment_;
    void rememberSync(const Pose& p);

    Pose synced_{};                                      // what the world last wrote to or read from the attachment
    float syncedX_ = 0, syncedY_ = 0, syncedAngle_ = 0;  // the body's own values at that moment
    Pose lastPose_{};
    Vec2 lastVelocity_{};
    nlohmann::json properties_;
    ListenerList<CollisionListener> listeners_;
};

struct WorldOptions {
    double pixelsPerMetre = kPixelsPerMetre;
    // The scale at which a body moving at pixelsPerSecond is not slowed by Box2D's per-step cap,
    // even on the longest sub-step; never below the default scale.
    static WorldOptions forSpeed(double pixelsPerSecond);
};

class World {
public:
    // Listeners run inside dispatcher's guarded dispatch. A scale that is not a positive finite
    // number is replaced by the default (logged).
    explicit World(Dispatcher& dispatcher, WorldOptions options = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Position iterations per step (Box2D's default is 3); meant to be set once at start-up.
    void setPositionIterations(int n);
    int positionIterations() const { return positionIterations_; }
    Vec2 gravity() const;  // metres per second squared
    double pixelsPerMetre() const { return ppm_; }
    // The fastest a body may move, in pixels per second, before Box2D's per-step cap slows it.
    double speedLimit() const;

    // Steps the world with each frame's own duration in the runtime's physics phase; the runtime
    // must outlive the world (or call detach first).
    void attach(Runtime& runtime);
    void detach();

    // Nullptr (with a log line) when the definition cannot make a body: no fixtures, a shape that
    // is degenerate, too large or not convex, numbers that are not finite.
    std::shared_ptr<Body> addBody(std::shared_ptr<Attachment> attachment, const BodyDef& def);
    // Safe at any time: inside a collision listener the body goes after the dispatch.
    void removeBody(const std::shared_ptr<Body>& body);
    std::size_t bodyCount() const { return bodies_.size(); }

    ListenerId addCollisionListener(WorldCollisionListener fn) { return listeners_.add(std::move(fn)); }
    bool removeCollisionListener(ListenerId id) { return listeners_.remove(id); }

    // Advances by seconds (long frames are cut into sub-steps), then dispatches the queued contacts.
    void step(double seconds);

    // Longest single Box2D step, and the most sub-steps one frame is cut into; time beyond that
    // (a stalled or suspended app) is dropped rather than simulated.
    static constexpr double kMaxSubStepSeconds = 0.02;
    static constexpr int kMaxSubSteps = 12;

private:
    class ContactQueue;
    friend class Body;

    struct QueuedContact {
        CollisionPhase phase;
        std::shared_ptr<Body> a, b;
        int elementA, elementB;
    };

    void syncFromAttachments();
    void syncToAttachments();
    void dispatchContacts();
    void deliver(const QueuedContact& c);
    void destroyNow(const std::shared_ptr<Body>& body);
    void flushRemovals();

    Dispatcher& dispatcher_;
    std::unique_ptr<b2World> world_;
    std::unique_ptr<ContactQueue> contactQueue_;
    std::vector<std::shared_ptr<Body>> bodies_;
    std::vector<QueuedContact> queue_, delivering_;
    std::vector<std::shared_ptr<Body>> pendingRemoval_;
    ListenerList<WorldCollisionListener> listeners_;
    double ppm_ = kPixelsPerMetre;
    int positionIterations_ = 3;
    int velocityIterations_ = 8;
    bool dispatching_ = false;
    bool destroying_ = false;
    Runtime* runtime_ = nullptr;
    ListenerId hook_ = 0;
};

}  // namespace engine::physics
