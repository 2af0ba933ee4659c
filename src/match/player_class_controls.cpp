// PlayerClass: the local player's joystick and intents, the run sound and the stop intent.
#include <cmath>

#include "match/player_class.h"

namespace match {

namespace d = engine::display;

// Began needs no fighter, so the joystick shows at once; the later phases need both an earlier
// Began and a living entry for localId.
void PlayerClass::handleSwipe(const d::TouchEvent& ev, const std::string& localId,
                              const std::shared_ptr<d::Object>& base, const std::shared_ptr<d::Object>& knob) {
    Joystick& j = st().joystick_;
    if (ev.phase == d::TouchPhase::Began) {
        for (const auto& o : {base, knob}) {
            if (!o) continue;
            o->setPosition(ev.x, ev.y);
            o->setVisible(true);
        }
        // With both latches open, the first turn of a new touch sends its intent whichever way it
        // goes.
        j.rightOpen = j.leftOpen = true;
        j.dX = j.dY = 0;
        j.ddx = ev.x;
        j.ddy = ev.y;
        j.began = true;
        return;
    }
    if (!j.began) return;
    auto local = fighter(localId);
    if (!local) return;

    if (ev.phase == d::TouchPhase::Moved) {
        j.dX = ev.x - j.ddx;
        j.dY = ev.y - j.ddy;
        if (base && knob) {
            // Within a quarter of the base's own width the knob is under the finger; beyond, on
            // the base's rim towards it.
            const double bx = base->x(), by = base->y();
            // With a base 200 wide the reach is 50, so a finger 80 to the right of the centre
            // leaves the knob 50 to the right.
            const double reach = base->width() / 4;
            const double dist = std::hypot(ev.x - bx, ev.y - by);
            if (dist < reach) knob->setPosition(ev.x, ev.y);
            else knob->setPosition(bx + (ev.x - bx) / dist * reach, by + (ev.y - by) / dist * reach);
        }
        // The anchor moves even when the latch is shut, so turning back takes 20 units from the
        // latest anchor, not from where the touch began. Touch at x 100: 125 sends right, 150 only
        // moves the anchor, 130 sends left.
        const auto turn = [&](char face, bool& latch, bool& other, const char* route) {
            j.ddx = ev.x;
            j.ddy = ev.y;
            local->facing = face;
            if (!latch) return;
            local->runActive = true;
            latch = false;
            other = true;
            network().send(route, nlohmann::json::object());
        };
        // Only the horizontal drag picks a direction; between -20 and 20 the anchor stays, so slow
        // movement adds up.
        if (j.dX >= kSwipeStep) turn('R', j.rightOpen, j.leftOpen, kMoveRightRoute);
        else if (j.dX <= -kSwipeStep) turn('L', j.leftOpen, j.rightOpen, kMoveLeftRoute);
        return;
    }

    // Ended or cancelled.
    j.dX = j.dY = 0;
    j.began = false;
    if (base && knob) knob->setPosition(base->x(), base->y());
    for (const auto& o : {base, knob})
        if (o) o->setVisible(false);
    // No intent is sent here: these three values together make localControls send the stop on a
    // later frame.
    if (local->runActive) {
        local->runActive = false;
        local->facing = '-';
        // Each run ends in a stop, even one that began and ended between two frames of the loop.
        local->canStop = true;
    }
}

void PlayerClass::jumpMessage(d::TouchPhase phase, const std::string& localId) {
    if (phase != d::TouchPhase::Began || !fighter(localId)) return;
    playSound(frame::AudioManager::JUMP, kIntentSoundVolume);
    network().send(kJumpRoute, nlohmann::json::object());
}

void PlayerClass::shootMessage(const std::string& localId) {
    auto local = fighter(localId);
    if (!local) return;
    // Read from shootFace because facing turns to '-' when a run ends; anything but 'L' shoots at
    // 0 degrees.
    const int angle = local->shootFace == 'L' ? 180 : 0;
    network().send(kShootRoute, nlohmann::json::array({*EncodeDecode::encode({{"a", angle}})}));
}

void PlayerClass::stopRunSound() {
    auto& m = st();
    if (m.runSound_ && m.s_.audio) m.s_.audio->stopLoopingSounds(frame::AudioManager::RUN_SOUND, m.runSound_);
    m.runSound_.reset();
}

void PlayerClass::localControls(Fighter& f) {
    auto& m = st();
    const bool running = (f.facing == 'R' || f.facing == 'L') && f.runActive;
    if (running && f.onGround) {
        auto* audio = m.s_.audio;
        // Runs every frame, so a new loop starts only when the audio manager no longer remembers
        // the last play id; otherwise loops would pile up.
        if (audio && !(m.runSound_ && audio->isRemembered(frame::AudioManager::RUN_SOUND, *m.runSound_)))
            m.runSound_ = audio->playSound(frame::AudioManager::RUN_SOUND,
                                           frame::AudioOptions{kIntentSoundVolume, -1, std::nullopt});
    } else if (running) {
        // In the air the sound stops but the run goes on, and landing starts the sound again.
        stopRunSound();
    }
    if (f.facing == '-' && !f.runActive && f.canStop) {
        stopRunSound();
        // While offline canStop stays set, so the stop is tried again each frame until connected.
        if (network().connected()) {
            f.canStop = false;
            network().send(kStopRoute, nlohmann::json::object());
        }
    }
    if (running) f.canStop = true;
}

}  // namespace match
