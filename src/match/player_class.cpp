// PlayerClass: building fighters, the fighter loop, buffering and interpolation.
#include "match/player_class.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/physics/display_body.h"

namespace match {

namespace d = engine::display;
namespace ph = engine::physics;

namespace {

constexpr const char* kWhere = "PlayerClass";
constexpr const char* kPlayerLayer = "PlayerLayer";
constexpr double kProxyWidth = 50, kProxyHeight = 115;
constexpr double kBlinkMs = 100;
constexpr double kFlashMs = 50;
// Has to be even for the flash to end in white: flash() starts with hit true, so ticks 1 and 3
// turn the skeleton red and ticks 2 and 4 turn it white again. At 50 ms a tick the whole flash
// takes 200 ms.
constexpr int kFlashTicks = 4;
constexpr double kBarMoveMs = 150, kBarDelayMs = 1;

}  // namespace

bool SkeletonFigure::play(int track, const std::string& name, bool loop, const frame::ListenerTable& listeners) {
    if (!*this) return false;
    if (!state->data().findAnimation(name)) {
        engine::log::warn(kWhere, "the skeleton has no animation \"" + name + "\"");
        return false;
    }
    // Track 0 carries the whole-body animations such as running and idling. Without the reset,
    // parts that the new animation does not move would keep the pose of the last one. Other tracks
    // play over it and leave the pose alone.
    if (track == 0) skeleton->setToSetupPose();
    frame::setAnimationByName(*state, track, name, loop, listeners);
    return true;
}

void SkeletonFigure::step(double seconds) {
    if (!*this) return;
    // The bounds are taken from the pose of the step before. The rest has to run in this order:
    // time advances, the animation sets the bones, and the world transforms are computed from
    // them.
    bounds.update(*skeleton);
    state->update(seconds);
    state->apply(*skeleton);
    skeleton->updateWorldTransform();
}

void Fighter::placeProxy(double px, double py) {
    if (!proxy) return;
    proxy->setPosition(px, py);
    // Fighters are where the server says: a body that gathered speed between two placements would
    // drift from the drawn figure and reach platforms it is not on.
    if (body) body->setLinearVelocity({0, 0});
}

void Bullet::remove(engine::physics::World* world) {
    tPos.reset();
    if (world && body) world->removeBody(body);
    if (image) image->removeSelf();
}

// ---- the shared state ----------------------------------------------------------------------------

namespace {

// The loop's steps that reach beyond the fighters, as the fighter class does them itself.
std::shared_ptr<const FighterLoopHooks> ownHooks(PlayerClassState* m) {
    // shared_from_this is called when a hook runs, not here: this function runs inside the state's
    // constructor, when no shared pointer owns the state yet and the call would throw.
    auto self = [m] { return PlayerClass(m->shared_from_this()); };
    FighterLoopHooks h;
    h.watchdog = [self] { self().watchdog(); };
    h.localControls = [self](Fighter& local) { self().localControls(local); };
    h.staleReconnect = [self] { self().inGameReconnect(); };
    h.isConnected = [self] { return self().network().connected(); };
    return std::make_shared<const FighterLoopHooks>(std::move(h));
}

}  // namespace

PlayerClassState::PlayerClassState(PlayerClassServices services)
    : s_(std::move(services)), store_(*s_.store), hooks_(ownHooks(this)) {}

PlayerClassState::~PlayerClassState() {
    if (loop_ && s_.runtime) s_.runtime->frameEvents().remove(loop_);
}

PlayerClass PlayerClass::new_() const {
    PlayerClass p(m_);
    // clear() destroys the bullets sheet at the end of a match, so it is fetched again here for
    // the next one; a sheet still alive is kept.
    if (st().s_.textures && (!st().bullets_ || st().bullets_->isDestroyed()))
        st().bullets_ = st().s_.textures->getTexture("bullets");
    return p;
}

// An unknown id and a table entry of another type both give nullptr.
std::shared_ptr<Fighter> PlayerClass::fighter(const std::string& id) const {
    auto& table = st().store_.getPlayerTable();
    auto it = table.find(id);
    if (it == table.end()) return nullptr;
    return std::dynamic_pointer_cast<Fighter>(it->second);
}

std::shared_ptr<Bullet> PlayerClass::bullet(const std::string& bulletId) const {
    auto& table = st().store_.getBulletTable();
    auto it = table.find(bulletId);
    if (it == table.end()) return nullptr;
    return std::dynamic_pointer_cast<Bullet>(it->second);
}

// The id given to startRuntime wins. Until there is one, the store's local id decides, which is
// what createPlayer relies on for the bar's colour when it runs before the loop has started. With
// neither, nobody is local.
bool PlayerClass::isLocal(const std::string& id) const {
    const auto& local = st().localId_ ? st().localId_ : st().store_.getLocalID();
    return local && *local == id;
}

frame::Color PlayerClass::colorOf(const std::string& id) const {
    // A colour letter that is not a player colour leaves the skin without one: white.
    return st().store_.getPlayerColor(id).value_or(frame::Color{1, 1, 1, 1});
}

// ---- building ------------------------------------------------------------------------------------

std::shared_ptr<Fighter> PlayerClass::createPlayer(engine::tilemap::TileMap& map, const frame::SkinInfo& skin,
                                                   const std::string& id) {
    auto& s = st().s_;
    auto layer = map.layer(kPlayerLayer);
    if (!layer) {
        engine::log::warn(kWhere, "the map has no layer \"" + std::string(kPlayerLayer) + "\"; no fighter for " + id);
        return nullptr;
    }
    st().playerLayer_ = layer;
    if (!s.skeletons || !s.textures) {
        engine::log::warn(kWhere, "no skeleton runtime or texture manager; no fighter for " + id);
        return nullptr;
    }
    auto data = s.skeletons->readSkeletonData("images/character/" + skin.json, 1);
    if (!data) {
        engine::log::warn(kWhere, "no skeleton \"" + skin.json + "\"; no fighter for " + id);
        return nullptr;
    }

    auto f = std::make_shared<Fighter>();
    f->id = id;
    f->skin = skin;
    // Made without a parent and put into the layer as the last step, when the fighter is complete;
    // the early returns above leave nothing on the display.
    f->group = d::Group::create();

    // Bottom to top: proxy, skeleton, health bar, name.
    f->proxy = d::Rect::create(f->group.get(), 0, 0, kProxyWidth, kProxyHeight);
    // The proxy is not drawn: it carries the physics body, while the skeleton is what the player
    // sees.
    f->proxy->setAlpha(0);
    f->proxy->setName("fighter.proxy");

    const frame::Color c = colorOf(id);
    // The colour is set on the skeleton runtime before newSkeleton is called. Each channel is
    // chosen by itself: a skin that gives only r takes g, b and a from the player's colour.
    s.skeletons->setSlotColor(skin.r.value_or(c.r), skin.g.value_or(c.g), skin.b.value_or(c.b), skin.a.value_or(c.a));
    f->figure.skeleton = s.skeletons->newSkeleton(data, f->group.get());
    auto texture = s.textures->getTexture(skin.texture);
    auto* textures = s.textures;
    // The factory keeps a plain pointer to the texture manager, which therefore has to live for as
    // long as the skeleton can ask for images.
    f->figure.skeleton->setImageFactory([texture, textures](const engine::skeleton::RegionAttachment& att) {
        return std::static_pointer_cast<d::Object>(textures->newImageRect({.texture = texture, .frame = att.path}));
    });
    auto& sk = *f->figure.skeleton;
    sk.group()->setName("fighter.skeleton");
    sk.group()->setPosition(0, kProxyHeight);
    sk.flipX = true;  // facing right
    sk.flipY = false;
    sk.setToSetupPose();
    // A missing skin is logged and the fighter is built all the same.
    if (!sk.setSkin(skin.name)) engine::log::warn(kWhere, "skeleton \"" + skin.json + "\" has no skin " + skin.name);
    f->figure.state = s.skeletons->newAnimationState(sk);
    // Bounds need world transforms, so these are computed once here; otherwise the first update
    // would read a skeleton that has not been laid out.
    sk.updateWorldTransform();
    f->figure.bounds.update(sk);

    if (s.bars) {
        frame::ProgressBarOptions o;
        o.texture = s.textures->getTexture("healthbar");
        o.empty = "healthbarbase";
        o.red = "healthbarbase";
        o.green = "healthbar";
        o.full = "healthbar";
        o.color = isLocal(id) ? "green" : "red";
        o.defaultRed = 0;
        o.defaultGreen = 0;
        o.defaultProgress = 100;
        o.group = f->group.get();
        o.x = -120;
        o.y = -200;
        o.name = "healthbar";
        f->healthBar = s.bars->new_(o);
    }
    d::TextOptions to;
    // A placeholder until setUpFighter writes the player's name between the same spaces.
    to.text = "  playerName  ";
    to.font = s.textures->getFontFileName("Bronic").value_or("");
    to.fontSize = 43;
    to.x = 0;
    to.y = -230;
    f->name = d::Text::create(f->group.get(), to);
    f->name->setName("fighter.name");
    f->onGround = true;

    if (s.world) {
        ph::BodyDef def;
        def.type = ph::BodyType::Dynamic;
        def.fixedRotation = true;
        // The order of the fixtures matters: a collision names the element it touched, and the
        // feet listener compares that with Fighter::kFeetElement. The first box is the solid one;
        // the two sensors are strips 2 and 3 units high along its edges at y 115 and y -115.
        def.fixtures = {
            ph::FixtureDef{
                .shape = ph::Box{-50, -115, 50, 115}, .density = 1, .friction = 0.1, .bounce = 0, .group = -2},
            ph::FixtureDef{.shape = ph::Box{-50, 115, 50, 117}, .sensor = true},
            ph::FixtureDef{.shape = ph::Box{-50, -118, 50, -115}, .sensor = true},
        };
        f->body = ph::addBody(*s.world, f->proxy, def);
    }
    layer->insert(f->group);
    return f;
}

void PlayerClass::setUpFighter(const std::shared_ptr<Fighter>& f, const std::string& id, double spawnX, double spawnY,
                               const std::string& playerName) {
    if (!f) return;
    f->id = id;
    f->objType = "Player";
    if (f->name) f->name->setText("  " + playerName + "  ");
    // The feet rule: standing on a platform; other ground does not count.
    if (f->body && !f->feetListener) {
        // Added once, so setting up the same fighter again does not double it. Only the start of a
        // contact is looked at; the flag is cleared by applyStateCodes when a state's code leaves
        // the ground. The raw pointer avoids a fighter that owns itself through its own listener.
        f->feetListener = f->body->addCollisionListener(f->life.guard([raw = f.get()](const ph::Collision& c) {
            if (c.phase == ph::CollisionPhase::Began && c.selfElement == Fighter::kFeetElement && c.other &&
                c.other->property("type") == "platform")
                raw->onGround = true;
        }));
    }
    st().store_.setPlayerTable(f, id);
    // From here the proxy hangs in the layer itself, so it is given the same coordinates as the
    // fighter's group and not an offset within it.
    if (auto layer = playerLayer(); layer && f->proxy) layer->insert(f->proxy);
    f->placeProxy(spawnX, spawnY);
    if (f->group) f->group->setPosition(spawnX, spawnY);
}

// ---- the loop ------------------------------------------------------------------------------------

void PlayerClass::startRuntime(const std::string& localId) {
    auto& m = st();
    m.localId_ = localId;
    // The first step of the skeletons is one frame, not the time since the application started.
    if (m.s_.runtime) m.previousFrameTime_ = m.s_.runtime->clock().engineMs() / 1000.0;
    // A second call while the loop runs changes only the local id and the time base; there is
    // never a second listener.
    if (m.loop_ || !m.s_.runtime) return;
    // A plain pointer keeps the listener small enough to be copied without allocating every
    // frame; the state removes the listener before it goes.
    m.loop_ = m.s_.runtime->frameEvents().add(
        [raw = &m](const engine::FrameEvent& ev) { PlayerClass(raw->shared_from_this()).frame(ev); });
}

void PlayerClass::stopRuntime() {
    auto& m = st();
    if (m.loop_ && m.s_.runtime) m.s_.runtime->frameEvents().remove(m.loop_);
    // Zeroed so that startRuntime can add the listener again and the destructor does not remove it
    // a second time. Fighters and buffers are left as they are.
    m.loop_ = 0;
}

void PlayerClass::frame(const engine::FrameEvent& ev) {
    // A hook may replace the hooks; this frame keeps the ones it started with.
    const std::shared_ptr<const FighterLoopHooks> hooks = st().hooks_;
    // The order of the steps counts. The local fighter is placed before its controls run, and
    // interpolation follows the controls, so where the buffer yields a position it wins over
    // whatever they did to the fighter's place.
    skeletonStep(ev.time);
    if (hooks->watchdog) hooks->watchdog();
    healthAndVisibility();
    placeLocalOnce();
    if (hooks->localControls && st().localId_) {
        if (auto local = fighter(*st().localId_)) hooks->localControls(*local);
    }
    interpolateAll();
    cullBullets();
}

void PlayerClass::skeletonStep(double frameTime) {
    const double now = frameTime / 1000.0;
    // In seconds: a frame at 5016 ms after one at 5000 ms gives 0.016. A frame time earlier than
    // the last one gives 0, so animations never run backwards.
    const double step = std::max(0.0, now - st().previousFrameTime_);
    st().previousFrameTime_ = now;
    for (auto& [id, base] : st().store_.getPlayerTable()) {
        auto* f = dynamic_cast<Fighter*>(base.get());
        if (!f) continue;
        f->figure.step(step);
        // The hit effect advances by a fixed step per frame, whatever time has passed.
        if (f->getHit) f->getHit.step(kHitEffectStep);
    }
}

void PlayerClass::healthAndVisibility() {
    auto& table = st().store_.getPlayerTable();
    for (auto& [id, info] : st().store_.getPlayerInfoTable()) {
        auto it = table.find(id);
        if (it == table.end() || !info.health) continue;
        auto* f = dynamic_cast<Fighter*>(it->second.get());
        if (!f) continue;
        // This only shows a fighter. At health 0 the group keeps the visibility it has.
        if (*info.health > 0 && f->group) f->group->setVisible(true);
        setHealth(*f, *info.health);
    }
}

void PlayerClass::setHealth(Fighter& f, double health) {
    if (!f.healthBar) return;
    // Set only on a change: a bar asked every frame would restart its movement every frame.
    if (health == 100 && f.healthBar->getProgress() != 100) f.healthBar->setProgress(100, kBarMoveMs, kBarDelayMs);
    // Downward changes move the bar and flash the fighter. With the bar at 100, a health of 75
    // does both; once the bar reads 75, the same health on the next frame does nothing.
    if (f.healthBar->getProgress() > health) {
        f.healthBar->setProgress(health, kBarMoveMs, kBarDelayMs);
        flash(f);
    }
}

void PlayerClass::flash(Fighter& f) {
    auto* runtime = st().s_.runtime;
    if (!runtime || !f.figure) return;
    f.hit = true;
    // A new hit restarts the flash. Two timers at once would flip the same hit flag and spoil each
    // other's colours.
    if (f.gotHitTimer) runtime->timers().cancel(f.gotHitTimer);
    f.figure.skeleton->color = {1, 1, 1, 1};
    f.gotHitTimer = runtime->timers().performWithDelay(kFlashMs, f.life.guard([raw = &f](const engine::TimerEvent& ev) {
        if (!raw->figure) return;
        if (raw->hit) {
            raw->figure.skeleton->color = {1, 0, 0, 1};
            raw->hit = false;
        } else {
            raw->figure.skeleton->color = {1, 1, 1, 1};
            raw->hit = true;
        }
        // The id is forgotten on the last tick, so that neither a later flash nor clear() cancels
        // a timer that has finished.
        if (ev.count >= kFlashTicks) raw->gotHitTimer = 0;
    }),
                                                       kFlashTicks);
}

void PlayerClass::placeLocalOnce() {
    auto& m = st();
    if (m.localPlaced_ || !m.localId_) return;
    auto local = fighter(*m.localId_);
    if (!local) return;
    // Until the fighter exists each frame tries again. Once it does, the single attempt is used
    // up, even if the store has no position for it; clear() allows the next one.
    m.localPlaced_ = true;
    const auto& entry = m.store_.getLocalPlayer();
    if (entry && entry->x && entry->y) local->placeProxy(*entry->x, *entry->y);
}

void PlayerClass::interpolateAll() {
    auto& m = st();
    const auto offset = m.store_.getServerClockOffSet();
    if (!offset || !m.s_.runtime) return;
    // The server's present time moved back by kRenderDelayMs: with a wall clock of 10000 and an
    // offset of 250 it is 10250 less the delay. Drawing that far in the past gives states time to
    // arrive on both sides of the moment shown.
    const double renderTime = m.s_.runtime->clock().wallMs() - kRenderDelayMs + *offset;
    auto& table = m.store_.getPlayerTable();
    for (auto& [id, info] : m.store_.getPlayerInfoTable()) {
        auto it = table.find(id);
        if (it == table.end()) continue;
        auto* f = dynamic_cast<Fighter*>(it->second.get());
        if (!f) continue;
        const auto at = interpolate(f->Buffer, renderTime);
        if (!at) continue;  // fewer than two states: it stays where it is
        if (f->group) f->group->setPosition(at->x, at->y);
        f->placeProxy(at->x, at->y);
        // Runs on every frame for which this state is the newer one. A state with neither code
        // skips the call, so facing and animation stay as they are.
        if (at->newer->f != MoveCode::None || at->newer->js != JumpCode::None) applyStateCodes(*f, *at->newer);
    }
}

void PlayerClass::applyStateCodes(Fighter& f, const FighterState& state) {
    const CodeAction act = match::applyCodes(f.movementFlag, state.f, state.js, f.alive);
    // The drawn side and the shooting side change together; a fighter without a figure still gets
    // its shootFace.
    if (act.face != Facing::Unchanged) {
        const bool right = act.face == Facing::Right;
        if (f.figure) f.figure.skeleton->flipX = right;
        f.shootFace = right ? 'R' : 'L';
    }
    if (act.leaveGround) f.onGround = false;
    switch (act.start) {
        case StartAnimation::Run: f.figure.play(0, "Run", true); break;
        case StartAnimation::Idle: f.figure.play(0, "Idle1_glow", true); break;
        case StartAnimation::Jump: f.figure.play(0, "Jump_vertical", false); break;
        case StartAnimation::None: break;
    }
}

void PlayerClass::moveSet(const std::string& localId) {
    auto& m = st();
    const auto offset = m.store_.getServerClockOffSet();
    if (!m.store_.getMsgStore() || !offset) return;
    // Until the local fighter exists nothing is buffered for anyone, the other fighters included.
    if (!fighter(localId)) return;
    // An unknown round trip counts as 0 in the stale test.
    const double roundTrip = m.store_.getRoundTripTime().value_or(0);
    auto& table = m.store_.getPlayerTable();
    for (auto& [id, info] : m.store_.getPlayerInfoTable()) {
        auto it = table.find(id);
        if (it == table.end()) continue;
        if (auto* f = dynamic_cast<Fighter*>(it->second.get())) bufferOne(*f, info, id == localId, roundTrip, *offset);
    }
}

void PlayerClass::bufferOne(Fighter& f, const frame::PlayerInfo& info, bool local, double roundTrip, double offset) {
    auto state = FighterState::of(info);
    if (!state) {
        engine::log::warn(kWhere, "a state of " + info.id + " without time or position; not buffered");
        return;
    }
    // Room for the new state first, whether or not it is taken.
    if (f.Buffer.size() > StateBuffer::kCapacity - 1) f.Buffer.dropOldest();
    if (local) {
        auto& m = st();
        const double age = std::abs(m.s_.runtime->clock().wallMs() + offset - state->ts);
        if (isStaleState(age, roundTrip, f.Buffer.size())) {
            m.stale_.stale();
            const auto hooks = m.hooks_;
            const bool connected = hooks->isConnected && hooks->isConnected();
            if (m.stale_.wantsReconnect() && connected && !m.store_.getIsReconnectPopVisible().value_or(false) &&
                hooks->staleReconnect) {
                engine::log::info(
                    kWhere, std::to_string(m.stale_.count()) + " stale states of the local player in a row (the last " +
                                engine::numberText(std::round(age)) + " ms off the server's clock, round trip " +
                                engine::numberText(std::round(roundTrip)) + " ms): reconnecting");
                hooks->staleReconnect();
            }
            f.stateCount = f.Buffer.size();
            return;
        }
        m.stale_.fresh();
    }
    f.Buffer.push(*state);
    f.stateCount = f.Buffer.size();
}

void PlayerClass::resetBuffers() {
    for (auto& [id, base] : st().store_.getPlayerTable()) {
        if (auto* f = dynamic_cast<Fighter*>(base.get())) {
            f->Buffer.clear();
            f->stateCount = 0;
        }
    }
}

void PlayerClass::blink(const std::string& id, int count) {
    auto f = fighter(id);
    auto* runtime = st().s_.runtime;
    if (!f || !runtime || count <= 0 || !f->figure) return;
    // A second blink replaces the first. If that one is cut off while the skeleton is hidden, the
    // new one's last tick still shows it.
    if (f->blink_timer) runtime->timers().cancel(f->blink_timer);
    f->blink_timer = runtime->timers().performWithDelay(
        kBlinkMs, f->life.guard([raw = f.get(), count](const engine::TimerEvent& ev) {
            // The skeleton's own group is toggled, not the fighter's, which healthAndVisibility
            // sets visible on every frame while health is above 0 and so would undo the blinking.
            auto& g = raw->figure.skeleton->group();
            // The last tick always shows the skeleton, whatever the parity of count: with 6, ticks
            // 1 to 5 toggle it and tick 6, at 600 ms, makes it visible.
            if (ev.count >= count) {
                g->setVisible(true);
                raw->blink_timer = 0;
            } else {
                g->setVisible(!g->isVisible());
            }
        }),
        count);
}

// Ends what this class has running for a match and forgets its local player. The fighters stay in
// the store's table, and the frame listener is not removed here: that is stopRuntime's part.
void PlayerClass::clear() {
    auto& m = st();
    if (m.s_.runtime) {
        auto& timers = m.s_.runtime->timers();
        for (auto& [id, base] : m.store_.getPlayerTable()) {
            auto* f = dynamic_cast<Fighter*>(base.get());
            if (!f) continue;
            if (f->blink_timer) timers.cancel(f->blink_timer);
            if (f->gotHitTimer) timers.cancel(f->gotHitTimer);
            f->blink_timer = f->gotHitTimer = 0;
        }
    }
    cancelReconnectTimers();
    m.reconnectLife_.renew();  // a return still under way no longer reaches this match
    m.spinning_ = false;
    if (m.s_.runtime) m.s_.runtime->transitions().cancelTag(kTransitionTag);
    // Destroyed in the manager as well as released here; new_ sees that the sheet is gone and
    // fetches it again.
    if (m.s_.textures) m.s_.textures->destroyTexture("bullets");
    m.bullets_.reset();
    m.playerLayer_.reset();
    m.reconnect_ = {};
    m.joystick_ = {};
    m.runSound_.reset();
    m.localId_.reset();
    // Lets placeLocalOnce run again for the local fighter of the next match.
    m.localPlaced_ = false;
    // startRuntime sets this to the current time before the next match's loop; a loop stepping
    // from 0 would advance the skeletons by all the time since the application started.
    m.previousFrameTime_ = 0;
    m.stale_.reset();
}

}  // namespace match
