/*
 * Runs rigid bodies in a Box2D world and keeps each in step with the thing it is attached to. A
 * step pulls outside moves into Box2D, advances it in short sub-steps, writes the new poses back
 * and then hands the queued contacts to listeners. The order matters: Box2D forbids changes to its
 * world while it steps, so contacts are only recorded then, and listeners run when poses are
 * already current. Removals asked for during dispatch wait until it ends. A Body handle can
 * outlive its Box2D body, so pose and velocity are saved first.
 */
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/dispatch.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/physics/physics.h"

namespace engine::physics {

namespace {

constexpr double kDegPerRad = 180.0 / std::numbers::pi;
// Larger shapes than this make Box2D's broad phase and solver misbehave.
constexpr double kMaxCoordinatePx = 1.0e6;
// What WorldOptions::forSpeed leaves between a speed and the cap.
constexpr double kSpeedMargin = 1.25;

// Pixels and metres of one world.
struct Scale {
    double ppm = kPixelsPerMetre;
    b2Vec2 toMetres(double x, double y) const {
        return b2Vec2(static_cast<float>(x / ppm), static_cast<float>(y / ppm));
    }
    b2Vec2 toMetres(Vec2 v) const { return toMetres(v.x, v.y); }
    float metres(double px) const { return static_cast<float>(px / ppm); }
    // Box2D merges points closer than half its linear slop; refuse such shapes before it asserts.
    double minPointDistancePx() const { return 2 * b2_linearSlop * ppm; }
};

// Bounds the size as well: 2,000,000 px is refused like an infinity, so the "not finite" messages
// also cover coordinates that are merely too large.
bool finite(double v) { return std::isfinite(v) && std::abs(v) <= kMaxCoordinatePx; }
bool finite(Vec2 v) { return finite(v.x) && finite(v.y); }

// Positive when the path o, a, b turns from +x towards +y: (0,0), (1,0), (1,1) gives 1. Zero means
// the three points lie on one line.
double cross(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Strictly convex with no repeated points, in either winding.
bool isConvex(const std::vector<Vec2>& pts, double minPointDistancePx) {
    const std::size_t n = pts.size();
    int sign = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Indices wrap, so the closing edge and its corners are tested too. A square of side 10
        // gives z = 100 at each corner, or -100 with the other winding.
        const Vec2 a = pts[i], b = pts[(i + 1) % n], c = pts[(i + 2) % n];
        if (std::hypot(b.x - a.x, b.y - a.y) < minPointDistancePx) return false;
        const double z = cross(a, b, c);
        if (std::abs(z) < 1e-9) return false;
        const int s = z > 0 ? 1 : -1;
        if (sign != 0 && s != sign) return false;
        sign = s;
    }
    // A star polygon turns one way at each corner yet winds twice; its area gives it away.
    double area = 0;
    double turned = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 a = pts[i], b = pts[(i + 1) % n], c = pts[(i + 2) % n];
        area += pts[i].x * pts[(i + 1) % n].y - pts[(i + 1) % n].x * pts[i].y;
        const double t1 = std::atan2(b.y - a.y, b.x - a.x), t2 = std::atan2(c.y - b.y, c.x - b.x);
        // Each turn is brought into (-pi, pi] before it is summed, because atan2 jumps by a full
        // turn: going from 170 to -170 degrees is a turn of 20, not of -340.
        double d = t2 - t1;
        while (d <= -std::numbers::pi) d += 2 * std::numbers::pi;
        while (d > std::numbers::pi) d -= 2 * std::numbers::pi;
        turned += d;
    }
    // A convex outline turns through 360 degrees in total, with either sign. A five-pointed star
    // turns 144 at each of its five corners, 720 in all, and is refused here although its corners
    // agree in sign.
    return std::abs(area) > 1e-6 && std::abs(std::abs(turned) - 2 * std::numbers::pi) < 1e-3;
}

// Visitor that checks one shape and builds its Box2D form. On success shape points at one of the
// builder's own members, so a builder must not be copied or moved after it has run; addBody keeps
// each behind a unique_ptr for that reason. On refusal shape stays null and error says why.
struct ShapeBuilder {
    Scale scale;
    b2PolygonShape polygon;
    b2CircleShape circle;
    b2ChainShape chain;
    const b2Shape* shape = nullptr;
    std::string error;

    bool operator()(const Box& b) {
        if (!finite(b.x1) || !finite(b.x2) || !finite(b.y1) || !finite(b.y2)) return fail("box corners are not finite");
        const double w = std::abs(b.x2 - b.x1), h = std::abs(b.y2 - b.y1);
        if (w < scale.minPointDistancePx() || h < scale.minPointDistancePx()) return fail("box has no area");
        // Corner order does not matter: (10,0) and (-20,60) give w = 30, h = 60 and centre
        // (-5,30). SetAsBox takes half sizes, here 0.5 by 1 metre at the default scale.
        const Vec2 c{(b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2};
        polygon.SetAsBox(scale.metres(w / 2), scale.metres(h / 2), scale.toMetres(c), 0.0f);
        shape = &polygon;
        return true;
    }
    bool operator()(const Circle& c) {
        if (!std::isfinite(c.radius) || c.radius <= 0 || c.radius > kMaxCoordinatePx || !finite(c.centre))
            return fail("circle radius or centre is invalid");
        circle.m_radius = scale.metres(c.radius);
        circle.m_p = scale.toMetres(c.centre);
        shape = &circle;
        return true;
    }
    bool operator()(const Polygon& p) {
        // The count comes first because the fixed array below has room for b2_maxPolygonVertices
        // points and no more.
        if (p.points.size() < 3 || p.points.size() > static_cast<std::size_t>(b2_maxPolygonVertices))
            return fail("polygon needs 3 to 8 points");
        for (auto& v : p.points)
            if (!finite(v)) return fail("polygon point is not finite");
        if (!isConvex(p.points, scale.minPointDistancePx())) return fail("polygon is not convex");
        b2Vec2 pts[b2_maxPolygonVertices];
        for (std::size_t i = 0; i < p.points.size(); ++i) pts[i] = scale.toMetres(p.points[i]);
        polygon.Set(pts, static_cast<int32>(p.points.size()));
        shape = &polygon;
        return true;
    }
    bool operator()(const Chain& c) {
        const std::size_t least = c.loop ? 3 : 2;
        if (c.points.size() < least) return fail("chain has too few points");
        std::vector<b2Vec2> pts;
        pts.reserve(c.points.size());
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            if (!finite(c.points[i])) return fail("chain point is not finite");
            const Vec2 next = c.points[(i + 1) % c.points.size()];
            // The last point of an open chain has no following edge, so its wrapped distance to
            // the first is ignored. In a loop that edge is real: a list that repeats its first
            // point at the end is refused.
            const bool lastOpen = !c.loop && i + 1 == c.points.size();
            if (!lastOpen && std::hypot(next.x - c.points[i].x, next.y - c.points[i].y) < scale.minPointDistancePx())
                return fail("chain has repeated points");
            pts.push_back(scale.toMetres(c.points[i]));
        }
        if (c.loop) {
            chain.CreateLoop(pts.data(), static_cast<int32>(pts.size()));
        } else {
            // Ghost vertices continue the end edges straight on.
            const b2Vec2 prev = pts[0] + (pts[0] - pts[1]);
            // For points at 0, 1 and 3 metres along a line, prev lies at -1 and next at 5.
            const b2Vec2 next = pts.back() + (pts.back() - pts[pts.size() - 2]);
            chain.CreateChain(pts.data(), static_cast<int32>(pts.size()), prev, next);
        }
        shape = &chain;
        return true;
    }
    bool fail(std::string why) {
        error = std::move(why);
        return false;
    }
};

}  // namespace

// Runs the builder at the default scale. The least distance between points grows with pixels per
// metre, so a world with another scale can judge very small shapes differently.
bool validShape(const Shape& shape, std::string* why) {
    ShapeBuilder sb;
    if (std::visit(sb, shape)) return true;
    if (why) *why = sb.error;
    return false;
}

const char* collisionPhaseName(CollisionPhase phase) { return phase == CollisionPhase::Began ? "began" : "ended"; }

// Box2D calls back in the middle of its step, when the world may not be changed: only queue.
class World::ContactQueue final : public b2ContactListener {
public:
    explicit ContactQueue(World& w) : world_(w) {}
    void BeginContact(b2Contact* c) override { push(CollisionPhase::Began, c); }
    void EndContact(b2Contact* c) override { push(CollisionPhase::Ended, c); }

private:
    void push(CollisionPhase phase, b2Contact* c) {
        // Contacts that end because a body is being destroyed are not reported.
        if (world_.destroying_) return;
        b2Fixture* fa = c->GetFixtureA();
        b2Fixture* fb = c->GetFixtureB();
        // addBody stored this raw pointer. It stays valid because bodies_ owns the Body until its
        // b2Body is destroyed; shared_from_this then lets the queued contact keep both bodies
        // alive until delivery.
        auto* a = reinterpret_cast<Body*>(fa->GetBody()->GetUserData().pointer);
        auto* b = reinterpret_cast<Body*>(fb->GetBody()->GetUserData().pointer);
        if (!a || !b) return;
        world_.queue_.push_back({phase, a->shared_from_this(), b->shared_from_this(),
                                 static_cast<int>(fa->GetUserData().pointer),
                                 static_cast<int>(fb->GetUserData().pointer)});
    }
    World& world_;
};

WorldOptions WorldOptions::forSpeed(double pixelsPerSecond) {
    WorldOptions o;
    // At 6000 pixels per second a 0.02 s step covers 120 px; with the margin that is 150, and 150
    // px over 2 metres gives 75 pixels per metre. Up to 2400 pixels per second the default of 30
    // is enough. Zero, negative or non-finite speeds keep the default.
    if (std::isfinite(pixelsPerSecond) && pixelsPerSecond > 0)
        o.pixelsPerMetre = std::max(kPixelsPerMetre, pixelsPerSecond * World::kMaxSubStepSeconds * kSpeedMargin /
                                                         static_cast<double>(b2_maxTranslation));
    return o;
}

World::World(Dispatcher& dispatcher, WorldOptions options)
    : dispatcher_(dispatcher),
      world_(std::make_unique<b2World>(b2Vec2(0.0f, static_cast<float>(kDefaultGravity)))),
      contactQueue_(std::make_unique<ContactQueue>(*this)) {
    if (std::isfinite(options.pixelsPerMetre) && options.pixelsPerMetre > 0) {
        ppm_ = options.pixelsPerMetre;
    } else {
        log::warn("physics", "scale " + std::to_string(options.pixelsPerMetre) + " refused; the default is used");
    }
    world_->SetContactListener(contactQueue_.get());
    queue_.reserve(64);
    delivering_.reserve(64);
}

World::~World() {
    // The frame hook captures this, so it has to go before anything is torn down.
    detach();
    for (auto& b : bodies_) {
        // Callers may still hold these bodies. Their state is read while the b2Body exists, then
        // both pointers are cleared so that later reads use the saved values.
        b->lastPose_ = b->pose();
        b->lastVelocity_ = b->linearVelocity();
        b->body_ = nullptr;
        b->world_ = nullptr;
    }
    // contactQueue_ is declared after world_ and so is destroyed before it; Box2D must not be left
    // pointing at it.
    world_->SetContactListener(nullptr);
    queue_.clear();
    delivering_.clear();
}

void World::setPositionIterations(int n) { positionIterations_ = std::clamp(n, 1, 100); }

// At the default scale, 2 metres per step * 30 / 0.02 s = 3000 pixels per second. Shorter
// sub-steps allow more, so this is the limit for the longest one.
double World::speedLimit() const { return static_cast<double>(b2_maxTranslation) * ppm_ / kMaxSubStepSeconds; }

Vec2 World::gravity() const {
    const b2Vec2 g = world_->GetGravity();
    return {g.x, g.y};
}

void World::attach(Runtime& runtime) {
    // Without this a second attach would leave the earlier hook in place and step the world twice
    // a frame.
    detach();
    runtime_ = &runtime;
    hook_ = runtime.addHook(Phase::Physics, [this](const FrameEvent& ev) { step(ev.deltaMs / 1000.0); });
}

void World::detach() {
    if (runtime_) runtime_->removeHook(Phase::Physics, hook_);
    runtime_ = nullptr;
    hook_ = 0;
}

// Every refusal comes before CreateBody, so a failed call leaves the world unchanged and has
// nothing to undo.
std::shared_ptr<Body> World::addBody(std::shared_ptr<Attachment> attachment, const BodyDef& def) {
    if (!attachment || !attachment->alive()) {
        log::warn("physics", "body refused: it is attached to nothing");
        return nullptr;
    }
    if (def.fixtures.empty()) {
        log::warn("physics", "body refused: it has no fixtures");
        return nullptr;
    }
    const Pose pose = attachment->pose();
    if (!finite(pose.x) || !finite(pose.y) || !std::isfinite(pose.rotation)) {
        log::warn("physics", "body refused: its position is not finite");
        return nullptr;
    }
    // Build every shape first so that a bad fixture leaves no half-made body behind.
    std::vector<std::unique_ptr<ShapeBuilder>> shapes;
    for (std::size_t i = 0; i < def.fixtures.size(); ++i) {
        const FixtureDef& f = def.fixtures[i];
        auto sb = std::make_unique<ShapeBuilder>();
        sb->scale.ppm = ppm_;
        if (!std::visit(*sb, f.shape)) {
            log::warn("physics", "body refused: fixture " + std::to_string(i + 1) + ": " + sb->error);
            return nullptr;
        }
        // Box2D gives chain shapes no mass, so they cannot carry a moving body.
        if (std::holds_alternative<Chain>(f.shape) && def.type != BodyType::Static) {
            log::warn("physics", "body refused: fixture " + std::to_string(i + 1) + ": a chain needs a static body");
            return nullptr;
        }
        if (!std::isfinite(f.density) || !std::isfinite(f.friction) || !std::isfinite(f.bounce) || f.density < 0) {
            log::warn("physics", "body refused: fixture " + std::to_string(i + 1) + ": bad material numbers");
            return nullptr;
        }
        shapes.push_back(std::move(sb));
    }
    if (!std::isfinite(def.gravityScale) || !std::isfinite(def.linearVelocity.x) ||
        !std::isfinite(def.linearVelocity.y)) {
        log::warn("physics", "body refused: bad gravity scale or velocity");
        return nullptr;
    }

    // The constructor is private, which rules out make_shared. The body must be owned by a
    // shared_ptr from the start, since ContactQueue calls shared_from_this on it.
    std::shared_ptr<Body> body(new Body());
    body->world_ = this;
    body->type_ = def.type;
    body->attachment_ = std::move(attachment);
    body->properties_ = def.properties.is_object() ? def.properties : nlohmann::json::object();
    body->lastPose_ = pose;

    b2BodyDef bd;
    bd.type = def.type == BodyType::Static ? b2_staticBody : b2_dynamicBody;
    const Scale scale{ppm_};
    bd.position = scale.toMetres(pose.x, pose.y);
    bd.angle = static_cast<float>(pose.rotation / kDegPerRad);
    bd.fixedRotation = def.fixedRotation;
    bd.gravityScale = static_cast<float>(def.gravityScale);
    bd.bullet = def.bullet;
    bd.linearVelocity = scale.toMetres(def.linearVelocity);
    bd.userData.pointer = reinterpret_cast<uintptr_t>(body.get());
    body->body_ = world_->CreateBody(&bd);
    // Stores the exact pose beside the floats Box2D made of it, so that the first step does not
    // mistake rounding for movement.
    body->rememberSync(pose);
    for (std::size_t i = 0; i < def.fixtures.size(); ++i) {
        const FixtureDef& f = def.fixtures[i];
        b2FixtureDef fd;
        // CreateFixture clones the shape, so the builders may die when this function returns.
        fd.shape = shapes[i]->shape;
        fd.density = static_cast<float>(f.density);
        fd.friction = static_cast<float>(f.friction);
        fd.restitution = static_cast<float>(f.bounce);
        fd.isSensor = f.sensor;
        // Clamping keeps the sign, which decides whether members collide. Group 40000 becomes
        // 32767; a bare cast to int16 would wrap it to -25536 and stop its members colliding.
        fd.filter.groupIndex = static_cast<int16>(std::clamp(f.group, -32768, 32767));
        // Element numbers count from 1, and ContactQueue reads them back from here.
        fd.userData.pointer = i + 1;
        body->body_->CreateFixture(&fd);
        body->sensors_.push_back(f.sensor);
    }
    body->fixtureCount_ = static_cast<int>(def.fixtures.size());
    body->lastVelocity_ = def.linearVelocity;
    bodies_.push_back(body);
    return body;
}

void World::removeBody(const std::shared_ptr<Body>& body) {
    // Null, another world's body, one already destroyed and one already waiting are all ignored,
    // so repeated calls do no harm.
    if (!body || body->world_ != this || !body->body_ || body->removing_) return;
    if (dispatching_) {
        // alive() turns false at once, so later contacts skip the body, but its b2Body stays until
        // flushRemovals.
        body->removing_ = true;
        pendingRemoval_.push_back(body);
        return;
    }
    destroyNow(body);
}

void World::destroyNow(const std::shared_ptr<Body>& body) {
    if (!body->body_) return;
    // Both getters read the b2Body, so they must run before it is destroyed.
    body->lastPose_ = body->pose();
    body->lastVelocity_ = body->linearVelocity();
    // DestroyBody calls EndContact for touching fixtures before it returns; the flag makes
    // ContactQueue drop those calls.
    destroying_ = true;
    world_->DestroyBody(body->body_);
    destroying_ = false;
    body->body_ = nullptr;
    body->removing_ = false;
    std::erase(bodies_, body);
    // Contacts already queued with this body are stale now.
    std::erase_if(queue_, [&](const QueuedContact& c) { return c.a == body || c.b == body; });
}

void World::flushRemovals() {
    auto pending = std::move(pendingRemoval_);
    pendingRemoval_.clear();
    for (auto& b : pending) destroyNow(b);
}

void World::syncFromAttachments() {
    // Bodies of things that are gone go first; then teleport those whose things were moved.
    for (std::size_t i = 0; i < bodies_.size();) {
        auto& b = bodies_[i];
        if (!b->attachment_->alive()) {
            // destroyNow erases the entry from bodies_ and goes on using its argument, so it gets
            // a copy, not a reference into the vector. The next body then moves into slot i, hence
            // no increment.
            auto keep = b;
            destroyNow(keep);
            continue;
        }
        const Pose p = b->attachment_->pose();
        // Only a pose that differs from the last synced one counts as an outside move; otherwise
        // physics keeps control. A non-finite pose is passed over and not remembered.
        if (p != b->synced_ && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.rotation)) {
            b->body_->SetTransform(Scale{ppm_}.toMetres(p.x, p.y), static_cast<float>(p.rotation / kDegPerRad));
            // SetTransform leaves a sleeping body asleep, and one moved into mid-air would hang
            // there.
            b->body_->SetAwake(true);
            b->rememberSync(p);
        }
        ++i;
    }
}

void World::syncToAttachments() {
    for (auto& b : bodies_) {
        if (b->type_ == BodyType::Static || !b->body_->IsAwake()) continue;
        // An axis that physics left alone keeps the object's exact value (floats would round it).
        const b2Vec2 pos = b->body_->GetPosition();
        const float angle = b->body_->GetAngle();
        // Exact float comparison is intended: both sides were read from Box2D. An object at x =
        // 100.1 whose body only fell keeps 100.1 and gets a new y.
        Pose p = b->synced_;
        if (pos.x != b->syncedX_) p.x = pos.x * ppm_;
        if (pos.y != b->syncedY_) p.y = pos.y * ppm_;
        if (angle != b->syncedAngle_) p.rotation = angle * kDegPerRad;
        if (p == b->synced_) continue;
        b->attachment_->setPose(p);
        // The pose is read back because an attachment may not hold exactly what it was given.
        // Storing p instead could make the next step see a difference and teleport the body.
        b->synced_ = b->attachment_->pose();
        b->syncedX_ = pos.x;
        b->syncedY_ = pos.y;
        b->syncedAngle_ = angle;
    }
}

void World::step(double seconds) {
    // A listener that calls step gets no effect. Writing !(seconds > 0) catches NaN along with
    // zero and negative times.
    if (dispatching_ || !(seconds > 0) || !std::isfinite(seconds)) return;
    syncFromAttachments();
    // A frame of 0.05 s gives 2.5, so three steps of about 0.0167 s. The small subtraction keeps a
    // quotient just above a whole number through rounding from adding a step.
    int steps = static_cast<int>(std::ceil(seconds / kMaxSubStepSeconds - 1e-9));
    steps = std::clamp(steps, 1, kMaxSubSteps);
    // The cap matters once the step count is clamped: a 1 s frame would need 50 steps, gets 12 of
    // 0.02 s, and so simulates 0.24 s.
    const double dt = std::min(seconds / steps, kMaxSubStepSeconds);
    for (int i = 0; i < steps; ++i) world_->Step(static_cast<float>(dt), velocityIterations_, positionIterations_);
    // Attachments are updated before dispatch so that listeners find things where the contacts
    // left them.
    syncToAttachments();
    dispatchContacts();
}

void World::dispatchContacts() {
    if (queue_.empty()) return;
    dispatching_ = true;
    // Swapping gives the loop a list that nothing else changes, and both vectors keep their
    // capacity for later frames.
    std::swap(queue_, delivering_);
    for (const auto& c : delivering_) {
        // A body removed (or whose object went) by an earlier listener gets no later contacts.
        if (!c.a->alive() || !c.b->alive() || !c.a->attachment_->alive() || !c.b->attachment_->alive()) continue;
        deliver(c);
    }
    delivering_.clear();
    dispatching_ = false;
    flushRemovals();
}

// Listeners of a run first, then those of b, then the world's. Liveness is not checked again in
// between, so a body removed by the first group is still reported to the others; its b2Body exists
// until the dispatch ends, so pose and velocity stay readable.
void World::deliver(const QueuedContact& c) {
    const Collision forA{c.phase, c.a, c.b, c.elementA, c.elementB};
    c.a->listeners_.walk([&](CollisionListener& fn) {
        dispatcher_.run("collision", [&] { fn(forA); });
        return false;
    });
    // The same contact with the sides exchanged: if fixture 2 of a touches fixture 1 of b, b sees
    // selfElement 1 and otherElement 2.
    const Collision forB{c.phase, c.b, c.a, c.elementB, c.elementA};
    c.b->listeners_.walk([&](CollisionListener& fn) {
        dispatcher_.run("collision", [&] { fn(forB); });
        return false;
    });
    const WorldCollision ev{c.phase, c.a, c.b, c.elementA, c.elementB};
    listeners_.walk([&](WorldCollisionListener& fn) {
        dispatcher_.run("collision", [&] { fn(ev); });
        return false;
    });
}

// --- Body ---------------------------------------------------------------------------------------

Body::~Body() = default;

// Needs a live b2Body, and must follow any change of transform, since it records the values Box2D
// holds now.
void Body::rememberSync(const Pose& p) {
    synced_ = p;
    const b2Vec2 pos = body_->GetPosition();
    syncedX_ = pos.x;
    syncedY_ = pos.y;
    syncedAngle_ = body_->GetAngle();
}

// Numbers outside 1 to fixtureCount_ give false. The answer comes from the body's own list, so it
// still holds after removal.
bool Body::isSensor(int element) const {
    return element >= 1 && element <= fixtureCount_ && sensors_[static_cast<std::size_t>(element - 1)];
}

Vec2 Body::linearVelocity() const {
    if (!body_) return lastVelocity_;
    const b2Vec2 v = body_->GetLinearVelocity();
    return {v.x * world_->ppm_, v.y * world_->ppm_};
}

void Body::setLinearVelocity(Vec2 v) {
    // Setters test alive(), getters only body_: a body awaiting removal refuses changes but still
    // reports its live state.
    if (!alive() || !std::isfinite(v.x) || !std::isfinite(v.y)) return;
    body_->SetLinearVelocity(Scale{world_->ppm_}.toMetres(v));
}

// Unlike pose and velocity, the gravity scale is not saved: once the b2Body is gone this returns
// 1.
double Body::gravityScale() const { return body_ ? body_->GetGravityScale() : 1.0; }
void Body::setGravityScale(double scale) {
    if (alive() && std::isfinite(scale)) body_->SetGravityScale(static_cast<float>(scale));
}
bool Body::isFixedRotation() const { return body_ && body_->IsFixedRotation(); }
void Body::setFixedRotation(bool fixed) {
    if (alive()) body_->SetFixedRotation(fixed);
}
bool Body::isBullet() const { return body_ && body_->IsBullet(); }
void Body::setBullet(bool bullet) {
    if (alive()) body_->SetBullet(bullet);
}
bool Body::isAwake() const { return body_ && body_->IsAwake(); }

Pose Body::pose() const {
    // destroyNow and the world's destructor fill lastPose_ before they clear body_.
    if (!body_) return lastPose_;
    const b2Vec2 p = body_->GetPosition();
    return {p.x * world_->ppm_, p.y * world_->ppm_, body_->GetAngle() * kDegPerRad};
}

std::string Body::property(const std::string& key, const std::string& fallback) const {
    auto it = properties_.find(key);
    // There is no conversion: a property holding the number 5 gives the fallback, not "5".
    if (it == properties_.end() || !it->is_string()) return fallback;
    return it->get<std::string>();
}

}  // namespace engine::physics
