/*
 * Turns touches on the move area, the shoot button and the jump button into calls on the fighter
 * class. The first two arrive through listeners that attach() registers; jump arrives through a
 * handler handed out for a button widget. Handlers do nothing until the match has started and a
 * local id is known, then weigh whether the fighter lives and whether the reconnect pop-up shows.
 * The move area and the shoot button each remember the touch that owns them, so a second finger
 * can take over without the first one's release ending its action.
 */
#include "match/match_controls.h"

namespace match {

namespace d = engine::display;
using Phase = d::TouchPhase;

MatchControls::MatchControls(MatchControlsServices services, PlayerClass players)
    : s_(std::move(services)), players_(std::move(players)) {}

MatchControls::~MatchControls() {
    // detach() removes only the touch listeners, so the repeating timer has to be cancelled
    // separately.
    cancelAutoFire();
    detach();
}

void MatchControls::detach() {
    if (parts_.moveArea && moveListener_) parts_.moveArea->removeTouchListener(moveListener_);
    if (parts_.shootbtn && shootListener_) parts_.shootbtn->removeTouchListener(shootListener_);
    // Zeroed ids make a second call do nothing, which lets both attach() and the destructor call
    // this.
    moveListener_ = shootListener_ = 0;
}

void MatchControls::attach(MatchControlsParts parts) {
    // Must run before parts_ is replaced, because the old listeners are removed through the old
    // parts.
    detach();
    parts_ = std::move(parts);
    if (parts_.moveArea)
        moveListener_ =
            parts_.moveArea->addTouchListener(life_.guard([this](const d::TouchEvent& ev) { return onMove(ev); }));
    if (parts_.shootbtn)
        shootListener_ =
            parts_.shootbtn->addTouchListener(life_.guard([this](const d::TouchEvent& ev) { return onShoot(ev); }));
}

engine::widget::ButtonHandler MatchControls::jumpHandler() {
    // No id is kept for this handler and detach() does not remove it, so the captured this relies
    // on life_ alone.
    return life_.guard([this](const engine::widget::ButtonEvent& ev) { onJump(ev); });
}

bool MatchControls::alive() const {
    if (!s_.store) return false;
    frame::SetGetClass store(*s_.store);
    const auto& id = store.getLocalID();
    // A missing local id or a missing alive entry counts as dead.
    return id && store.getAlive(*id).value_or(false);
}

bool MatchControls::reconnectShowing() const {
    return s_.store && frame::SetGetClass(*s_.store).getIsReconnectPopVisible().value_or(false);
}

bool MatchControls::controlsVisible() const { return parts_.controls && parts_.controls->isVisible(); }

void MatchControls::shootLook(bool pressed) {
    if (!controlsVisible()) return;
    if (parts_.shootbtn) parts_.shootbtn->setVisible(!pressed);
    if (parts_.pressed) parts_.pressed->setVisible(pressed);
}

void MatchControls::focus(const std::shared_ptr<d::Object>& o, std::uint64_t touchId) {
    // A null object lets go of the focus of that touch.
    if (s_.input) s_.input->setFocus(o, touchId);
}

void MatchControls::cancelAutoFire() {
    if (bulletShootMsgTimer_ && s_.runtime) s_.runtime->timers().cancel(bulletShootMsgTimer_);
    bulletShootMsgTimer_ = 0;
    shootTouch_.reset();
}

// ---- the move area -------------------------------------------------------------------------------

bool MatchControls::onMove(const d::TouchEvent& ev) {
    if (!started() || !s_.store) return true;
    const auto localId = frame::SetGetClass(*s_.store).getLocalID();
    if (!localId) return true;
    if (ev.phase == Phase::Began) {
        // A press refused here is not recorded, so the same finger cannot steer after a respawn
        // until it is lifted and pressed again.
        if (!alive() || reconnectShowing()) return true;
        moveTouch_ = ev.id;
        players_.handleSwipe(ev, *localId, parts_.dpadBase, parts_.dpad);
        focus(parts_.moveArea, ev.id);
        return true;
    }
    if (moveTouch_ != ev.id) {
        // A finger the joystick does not follow (any more): only its focus is let go.
        if (ev.phase != Phase::Moved) focus(nullptr, ev.id);
        return true;
    }
    if (ev.phase == Phase::Moved) {
        // Death or the pop-up only pauses steering: moveTouch_ is kept, so the held finger steers
        // again afterwards.
        if (alive() && !reconnectShowing()) players_.handleSwipe(ev, *localId, parts_.dpadBase, parts_.dpad);
        return true;
    }
    // A release ends the run whatever else holds: the stop must follow a run.
    players_.handleSwipe(ev, *localId, parts_.dpadBase, parts_.dpad);
    moveTouch_.reset();
    focus(nullptr, ev.id);
    return true;
}

// ---- the jump button -----------------------------------------------------------------------------

void MatchControls::onJump(const engine::widget::ButtonEvent& ev) {
    if (!started() || !s_.store) return;
    // Comes before the alive check, so a dead player's press can still ask for the board to close.
    if (ev.phase == Phase::Began && s_.hideFullBoard) s_.hideFullBoard();
    if (!alive() || reconnectShowing()) return;
    if (const auto& localId = frame::SetGetClass(*s_.store).getLocalID()) players_.jumpMessage(ev.phase, *localId);
}

// ---- the shoot button ----------------------------------------------------------------------------

bool MatchControls::onShoot(const d::TouchEvent& ev) {
    if (!started() || !s_.store) return true;
    const auto localId = frame::SetGetClass(*s_.store).getLocalID();
    if (!localId) return true;
    switch (ev.phase) {
        case Phase::Began: {
            if (s_.hideFullBoard) s_.hideFullBoard();
            if (reconnectShowing()) return true;
            if (alive()) {
                shootLook(true);
                players_.shootMessage(*localId);
            }
            // One auto-fire at a time, owned by the touch that started it.
            cancelAutoFire();
            shootTouch_ = ev.id;
            if (s_.runtime) {
                // Started even when the fighter is dead: a button held through the respawn then
                // begins firing at the next tick. The final 0 sets no repeat limit, so the timer
                // runs until cancelAutoFire().
                bulletShootMsgTimer_ =
                    s_.runtime->timers().performWithDelay(kAutoFireMs, life_.guard([this](const engine::TimerEvent&) {
                        if (!alive() || !s_.store) return;
                        const auto& id = frame::SetGetClass(*s_.store).getLocalID();
                        if (!id) return;
                        // Repeated at each shot because a press made while dead has not yet
                        // changed the look.
                        shootLook(true);
                        players_.shootMessage(*id);
                    }),
                                                          0);
            }
            focus(parts_.shootbtn, ev.id);
            return true;
        }
        case Phase::Moved: return true;
        case Phase::Ended:
        case Phase::Cancelled:
            // If finger 1 fires and finger 2 then presses, finger 2 owns the timer: lifting 1
            // changes nothing, lifting 2 stops the fire. With no owner, a release still restores
            // the button.
            if (!shootTouch_ || *shootTouch_ == ev.id) {
                shootLook(false);
                cancelAutoFire();
            }
            focus(nullptr, ev.id);
            return true;
    }
    return true;
}

}  // namespace match
