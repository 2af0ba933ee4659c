// PlayerClass: shots and bullets, hits, deaths and respawns.
#include <cmath>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/display/transition.h"
#include "engine/physics/display_body.h"
#include "match/player_class.h"

namespace match {

namespace d = engine::display;
namespace ph = engine::physics;

namespace {

constexpr const char* kWhere = "PlayerClass";
constexpr const char* kHitEffectFile = "images/character/bullets/Bullethit.json";
constexpr const char* kHeavyGunner = "Heavygunner1";
// Distances from the shooter's position to the point where the bullet appears. Screen y grows
// downwards, so the drop is added.
constexpr double kMuzzleOffset = 28.5, kHeavyMuzzleOffset = 100, kHeavyMuzzleDrop = 50;
constexpr double kBulletRadius = 10;
// How many copies of its shot record a bullet keeps in bullet_Buffer before the oldest is pushed
// out.
constexpr int kBulletRecords = 3;
constexpr double kOwnSoundVolume = 0.9, kOtherSoundVolume = 0.5;
constexpr double kDeathVolume = 0.8, kRespawnVolume = 0.1;
constexpr int kRespawnBlinks = 26;

// Accepts the text only when strtod consumes all of it and the value is finite: "180" gives 180,
// while "180px", "inf" and an empty text give nothing.
std::optional<double> number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

bool isMapPiece(const std::string& type) {
    return type == "side" || type == "ground" || type == "slope" || type == "platform";
}

// The three robots share the old death sound.
bool oldDeathSound(const std::string& skin) {
    return skin == "Robowith" || skin == "Robowithoutgun" || skin == "LaserRobot";
}

}  // namespace

void PlayerClass::playSound(std::string_view key, double volume) {
    if (auto* audio = st().s_.audio) audio->playSound(key, frame::AudioOptions{volume, 0, std::nullopt});
}

// The sound comes from the shooter's skin, so a player without a known skin shoots silently. The
// local player's own shots are louder than the others'.
void PlayerClass::playShotSound(const std::string& shooterId) {
    const frame::SkinInfo* skin = st().store_.getPlayerSkin(shooterId);
    if (skin) playSound(skin->shoot_sound, isLocal(shooterId) ? kOwnSoundVolume : kOtherSoundVolume);
}

// ---- a shot --------------------------------------------------------------------------------------

void PlayerClass::shoot(const ShotData& shot) {
    const std::string pid(shot.pid);  // the decoded frame's id, a view into the letter table
    auto shooter = fighter(pid);
    if (!shooter) return;
    const auto angle = number(shot.a.str()), posX = number(shot.posX.str()), posY = number(shot.posY.str());
    // Only 0 (right) and 180 (left) are directions. A bad shot is dropped here, before it makes a
    // sound or moves the figure.
    if (!angle || !posX || !posY || (*angle != 0 && *angle != 180)) {
        engine::log::warn(kWhere, "shot " + shot.BID + " with direction \"" + shot.a.str() + "\" at \"" +
                                      shot.posX.str() + "\", \"" + shot.posY.str() + "\" dropped");
        return;
    }
    playShotSound(pid);
    // Tells bulletSet() that this shot has been heard, so that it does not play the sound again
    // when the hit is handled.
    if (auto* record = st().store_.getBulletInfoTable(shot.BID)) record->sound = true;
    shooter->figure.play(1, "Shoot", false);

    // Bullet numbers wrap: a bullet still flying under this id goes first, with its image and body.
    if (auto old = bullet(shot.BID)) {
        // Only the table entry goes; the record under this id, just marked as heard, stays for the
        // new shot. The local pointer keeps the old bullet alive until its image and body are
        // removed.
        st().store_.getBulletTable().erase(shot.BID);
        old->remove(world());
    }
    if (auto b = makeBullet(shot, *shooter, *angle, *posX, *posY)) st().store_.setBulletTable(b, shot.BID);
    prepareHitEffect(*shooter);
}

// Builds the image first and then, if there is a physics world, the body that moves it. Returns
// null without a layer, textures or a matching image, and shoot() then stores nothing. Range and
// speed fall back to their defaults separately.
std::shared_ptr<Bullet> PlayerClass::makeBullet(const ShotData& shot, Fighter& shooter, double angle, double posX,
                                                double posY) {
    auto& m = st();
    auto layer = playerLayer();
    if (!layer || !m.s_.textures) return nullptr;
    const std::string pid(shot.pid);
    const frame::BulletParams* params = m.store_.getBulletList(pid);
    double range = params && params->range ? *params->range : kDefaultBulletRange;
    const double speed = params && params->speed ? *params->speed : kDefaultBulletSpeed;

    double offset = kMuzzleOffset, xScale = -1, yScale = 1, muzzleY = posY;
    char face = 'R';
    if (angle == 180) {
        if (shooter.figure) shooter.figure.skeleton->flipX = false;  // the figure faces left
        // The range counts from the shooter's position, not from the muzzle. With posX 500 and a
        // range of 300, a left shot appears at 471.5 and ends at 200; a right shot appears at
        // 528.5 and ends at 800.
        range = -range;
        offset = -kMuzzleOffset;
        xScale = 1;
        face = 'L';
    }
    if (shooter.skin.name == kHeavyGunner) {
        offset = face == 'R' ? kHeavyMuzzleOffset : -kHeavyMuzzleOffset;
        muzzleY = posY + kHeavyMuzzleDrop;
        // A random draw decides whether the image is mirrored vertically, so that successive heavy
        // shots do not look the same; without a runtime it is mirrored.
        yScale = m.s_.runtime && m.s_.runtime->random().range(1, 3) == 1 ? 1 : -1;
    }

    // One texture serves all bullets; it is fetched again only when it has been destroyed in the
    // meantime.
    if (!m.bullets_ || m.bullets_->isDestroyed()) m.bullets_ = m.s_.textures->getTexture("bullets");
    auto b = std::make_shared<Bullet>();
    b->id = shot.BID;
    b->shooter = pid;
    b->shootFace = face;
    b->image = m.s_.textures->newImageRect({.texture = m.bullets_, .frame = shooter.skin.bulletType});
    if (!b->image) {
        engine::log::warn(kWhere, "no bullet image \"" + shooter.skin.bulletType + "\"; shot " + shot.BID + " dropped");
        return nullptr;
    }
    b->image->setName("bullet");
    b->image->setPosition(posX + offset, muzzleY);
    b->image->setScale(xScale, yScale);
    const frame::Color c = colorOf(pid);
    b->image->setFill(
        {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b), static_cast<float>(c.a)});
    // The point at which cullBullets() takes the bullet away; bulletSet() clears it when the
    // bullet is sent into a victim.
    b->tPos = d::Point{posX + range, muzzleY};
    b->bullet_Buffer.reserve(kBulletRecords);
    layer->insert(b->image);

    if (auto* w = world()) {
        const double vx = face == 'R' ? speed : -speed;
        // Warned about once per match state, not once per shot. The requested velocity is set all
        // the same.
        if (std::abs(vx) > w->speedLimit() && !m.warnedSpeed_) {
            m.warnedSpeed_ = true;
            engine::log::warn(kWhere, "bullet speed " + std::to_string(speed) + " is beyond the " +
                                          std::to_string(w->speedLimit()) + " units per second physics carries");
        }
        // Without gravity or rotation the bullet stays level at muzzleY, which is why its range
        // can be judged by x alone.
        ph::BodyDef def;
        def.type = ph::BodyType::Dynamic;
        def.fixtures = {
            ph::FixtureDef{.shape = ph::Circle{kBulletRadius}, .density = 1, .friction = 0, .bounce = 0, .group = -2}};
        def.fixedRotation = true;
        def.bullet = true;
        def.gravityScale = 0;
        def.linearVelocity = {vx, 0};
        b->body = ph::addBody(*w, b->image, def);
        if (b->body) {
            // The listener belongs to the body and the body to the bullet. A strong pointer here
            // would close a circle and keep the bullet alive after it has left the table.
            std::weak_ptr<PlayerClassState> ws = m_;
            std::weak_ptr<Bullet> wb = b;
            b->body->addCollisionListener([ws, wb](const ph::Collision& c) {
                auto s = ws.lock();
                auto bullet = wb.lock();
                if (s && bullet) PlayerClass(s).onMapContact(bullet, c);
            });
        }
    }
    return b;
}

void PlayerClass::prepareHitEffect(Fighter& shooter) {
    auto& m = st();
    auto layer = playerLayer();
    if (!layer || !m.s_.skeletons || !m.s_.textures) return;
    const frame::Color c = colorOf(shooter.id);
    // One effect per fighter for the whole match: each shot returns it to its setup pose, where it
    // shows nothing until a bullet strikes.
    if (!shooter.getHit) {
        // When the data cannot be read the fighter stays without an effect: playHitEffect() then
        // does nothing, and the next shot tries again.
        auto data = m.s_.skeletons->readSkeletonData(kHitEffectFile, 1);
        if (!data) return;
        SkeletonFigure fx;
        fx.skeleton = m.s_.skeletons->newSkeleton(data, layer.get());
        auto texture = m.s_.textures->getTexture("gethit");
        auto* textures = m.s_.textures;
        fx.skeleton->setImageFactory([texture, textures](const engine::skeleton::RegionAttachment& att) {
            return std::static_pointer_cast<d::Object>(textures->newImageRect({.texture = texture, .frame = att.path}));
        });
        fx.skeleton->group()->setName("hiteffect");
        fx.skeleton->flipX = fx.skeleton->flipY = false;
        fx.state = m.s_.skeletons->newAnimationState(*fx.skeleton);
        shooter.getHit = std::move(fx);
    } else {
        // An animation still running from the last hit would pose the skeleton again after the
        // reset below.
        shooter.getHit.state->clearTracks();
        layer->insert(shooter.getHit.skeleton->group());  // on top, as a new one would be
    }
    auto& sk = *shooter.getHit.skeleton;
    sk.color = {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b), static_cast<float>(c.a)};
    sk.group()->setPosition(0, 0);
    // The order matters: the pose sets the bones, the world transform is computed from them, and
    // the bounds are measured on the result.
    sk.setToSetupPose();
    sk.updateWorldTransform();
    shooter.getHit.bounds.update(sk);
}

void PlayerClass::playHitEffect(Fighter& shooter, double x, double y) {
    if (!shooter.getHit) return;
    shooter.getHit.skeleton->group()->setPosition(x, y);
    shooter.getHit.play(0, "Bullethit", false);
}

// Handles only the first touch of a map piece. Hits on players are not decided here; they come as
// records and are handled in bulletSet(). The effect is placed before the bullet is removed, while
// its position can still be read.
void PlayerClass::onMapContact(const std::shared_ptr<Bullet>& b, const ph::Collision& c) {
    if (c.phase != ph::CollisionPhase::Began || !c.other || !isMapPiece(c.other->property("type"))) return;
    if (auto shooter = fighter(b->shooter)) playHitEffect(*shooter, b->x(), b->y());
    forget(*b, true);
    b->remove(world());
}

// The caller must hold its own pointer to the bullet: erasing the table entry may release the
// table's, and b.id is read afterwards.
void PlayerClass::forget(const Bullet& b, bool withRecord) {
    auto& table = st().store_.getBulletTable();
    auto it = table.find(b.id);
    // Ids are reused, so the entry may already be a newer bullet. Comparing the objects keeps a
    // late callback of the old one from removing the new one or its record.
    if (it == table.end() || it->second.get() != &b) return;
    table.erase(it);
    if (withRecord) st().store_.getBulletInfoTable().erase(b.id);
}

void PlayerClass::cullBullets() {
    auto& m = st();
    auto& table = m.store_.getBulletTable();
    auto& records = m.store_.getBulletInfoTable();
    for (auto it = table.begin(); it != table.end();) {
        auto* b = dynamic_cast<Bullet*>(it->second.get());
        // A bullet without tPos is on its way into a victim and is removed at the end of that
        // flight, not by its range.
        if (!b || !b->tPos || !records.count(it->first)) {
            ++it;
            continue;
        }
        const double x = b->x();
        // The comparison follows the flight: with an end at 800 a right shot goes at x 800 or
        // more, with an end at 200 a left shot goes at 200 or less.
        const bool past = b->shootFace == 'R' ? x >= b->tPos->x : x <= b->tPos->x;
        if (!past) {
            ++it;
            continue;
        }
        // Its shot record stays.
        b->remove(world());
        it = table.erase(it);
    }
}

// ---- hits ----------------------------------------------------------------------------------------

void PlayerClass::bulletSet(const std::string& localId) {
    auto& m = st();
    if (!fighter(localId) || !m.store_.getServerClockOffSet()) return;
    auto& table = m.store_.getBulletTable();
    auto& records = m.store_.getBulletInfoTable();

    for (auto it = table.begin(); it != table.end();) {
        auto b = std::dynamic_pointer_cast<Bullet>(it->second);
        auto rec = records.find(it->first);
        if (!b || rec == records.end()) {
            ++it;
            continue;
        }
        const frame::BulletInfo& r = rec->second;
        // A victim who is not in the match takes no bullet.
        if (r.r && r.vid && fighter(*r.vid)) {
            // Without an end point cullBullets() leaves the bullet alone, so it can reach a victim
            // who stands beyond its range.
            b->tPos.reset();
            simulateBulletTowardsTarget(*r.vid, b->id, r.pid.value_or(""), r.ts.value_or(0));
        }
        bool drop = false;
        auto& kept = b->bullet_Buffer;
        if (kept.size() >= kBulletRecords) {
            // The bullet goes when the copy pushed out was already a hit. If a hit record without
            // a victim stays in place, an empty buffer grows to 1, 2 and 3 copies, and the fourth
            // pass drops the bullet.
            drop = kept.front().r.has_value();
            kept.erase(kept.begin());
        }
        kept.push_back(r);
        // A hit pushes out one more old copy and is stored again: [a, b] becomes [b, r, r].
        if (r.r) {
            kept.erase(kept.begin());
            kept.push_back(r);
        }
        if (drop) {
            b->remove(world());
            it = table.erase(it);
            continue;
        }
        ++it;
    }

    // Must follow the first pass, which still needs the records erased here. A record that names a
    // victim is used up whether or not that victim is present, so a hit sounds once; records
    // without a victim stay.
    for (auto it = records.begin(); it != records.end();) {
        const frame::BulletInfo& r = it->second;
        if (!r.vid) {
            ++it;
            continue;
        }
        if (!fighter(*r.vid)) {
            engine::log::info(kWhere, "hit " + it->first + " on " + *r.vid + ", who is not in the match, dropped");
        } else {
            playSound(frame::AudioManager::ON_HIT, isLocal(*r.vid) ? kOwnSoundVolume : kOtherSoundVolume);
            // The shot was never heard, for instance because shoot() did not handle it, so its
            // sound is made up for here.
            if (r.sound == false && r.pid) playShotSound(*r.pid);
            auto shooter = r.pid ? fighter(*r.pid) : nullptr;
            auto& infos = m.store_.getPlayerInfoTable();
            auto info = infos.find(*r.vid);
            if (shooter && info != infos.end() && info->second.x && info->second.y)
                playHitEffect(*shooter, *info->second.x, *info->second.y);
        }
        it = records.erase(it);
    }
}

void PlayerClass::simulateBulletTowardsTarget(const std::string& victimId, const std::string& bulletId,
                                              const std::string& /*shooterId*/, double /*serverTime*/) {
    auto& m = st();
    auto b = bullet(bulletId);
    auto victim = fighter(victimId);
    if (!b || !victim || !b->onDisplay() || !m.s_.runtime) return;
    const double tx = victim->x(), ty = victim->y();
    // Only the horizontal distance sets the time: 250 units at a speed of 1000 would take 250 ms.
    // The target is where the victim stands now; later moves are not followed.
    const double ms = std::abs(tx - b->x()) / kHitFlightSpeed * 1000;
    // Into the victim at the flight speed, whatever the bullet's own speed.
    if (b->body) b->body->setLinearVelocity({0, 0});
    auto& transitions = m.s_.runtime->transitions();
    if (b->flight) transitions.cancel(b->flight);
    std::weak_ptr<PlayerClassState> ws = m_;
    std::weak_ptr<Bullet> wb = b;
    d::TweenOptions o;
    o.time = ms;
    // Match and bullet may both be gone before the flight ends, so they are held weakly. forget()
    // comes before remove() so that the table no longer lists a bullet without an image.
    o.onComplete = [ws, wb] {
        auto s = ws.lock();
        auto bullet = wb.lock();
        if (!s || !bullet) return;
        PlayerClass p(s);
        p.forget(*bullet, true);
        bullet->remove(p.world());
    };
    b->flight = d::transitionTo(transitions, b->image, d::TweenTo{.x = tx, .y = ty}, std::move(o));
}

// ---- deaths and respawns -------------------------------------------------------------------------

void PlayerClass::setControlsVisible(bool visible) {
    for (auto* w : {&st().reconnect_.controls, &st().reconnect_.shootButton})
        if (auto o = w->lock()) o->setVisible(visible);
}

void PlayerClass::dead(const std::string& id, const std::string& killerId) {
    // Goes on only when the store holds an explicit false for this player, so the death must be
    // recorded before this call; an unknown state is not taken as a death.
    if (id.empty() || killerId.empty() || st().store_.getAlive(id) != false) return;
    auto f = fighter(id);
    if (!f) return;
    const bool local = isLocal(id);
    if (local) {
        f->runActive = false;
        f->facing = '-';
    }
    std::weak_ptr<PlayerClassState> ws = m_;
    frame::ListenerTable l;
    l.onStart = f->life.guard([ws, raw = f.get(), local](int) {
        auto s = ws.lock();
        if (!s) return;
        PlayerClass p(s);
        if (local) p.setControlsVisible(false);
        p.playSound(
            oldDeathSound(raw->skin.name) ? frame::AudioManager::DEATH_SOUND : frame::AudioManager::DEATH_SOUND_NEW,
            kDeathVolume);
    });
    // The figure is hidden only after the animation has been seen, then put back into its setup
    // pose so that the next Spawn does not begin from the dead one.
    l.onEnd = f->life.guard([raw = f.get()](int) {
        raw->canHide = true;
        if (raw->group) raw->group->setVisible(false);
        if (raw->figure) raw->figure.skeleton->setToSetupPose();
    });
    f->figure.play(0, "Death", false, l);
}

void PlayerClass::respawn(const std::string& id) {
    auto f = fighter(id);
    if (!f) return;
    playSound(frame::AudioManager::RESPAWN_SOUND, kRespawnVolume);
    st().store_.setAlive(true, id);
    if (auto overlay = st().reconnect_.overlay.lock()) overlay->setAlpha(0.1);
    std::weak_ptr<PlayerClassState> ws = m_;
    const bool local = isLocal(id);
    frame::ListenerTable l;
    // dead() left the group hidden. It is shown when Spawn starts, not earlier, so that the figure
    // does not appear before its animation.
    l.onStart = f->life.guard([ws, raw = f.get(), id](int) {
        if (raw->group) raw->group->setVisible(true);
        if (auto s = ws.lock()) PlayerClass(s).blink(id, kRespawnBlinks);
    });
    // The counterpart of dead(), which hides the controls when Death starts: the local player gets
    // them back only when Spawn has ended.
    l.onEnd = f->life.guard([ws, local](int) {
        auto s = ws.lock();
        if (s && local) PlayerClass(s).setControlsVisible(true);
    });
    f->figure.play(0, "Spawn", false, l);
}

}  // namespace match
