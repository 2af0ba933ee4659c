// PlayerClass: the silence watchdog, the in-match reconnect with its pop-up, and the give-up.
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/display/transition.h"
#include "frame/module_keys.h"
#include "match/player_class.h"

namespace match {

namespace d = engine::display;

namespace {
constexpr const char* kWhere = "PlayerClass";
}

// ---- the pop-up ----------------------------------------------------------------------------------

void PlayerClass::writeCountdown() {
    // The parts of the pop-up are held weakly, so each is locked again on every write; without the
    // text there is nothing to do.
    auto& e = st().reconnect_;
    auto text = e.text.lock();
    if (!text) return;
    if (auto frame = e.frame.lock()) text->setPosition(frame->x() + kTextOffsetX, frame->y());
    text->setText("  Trying To Reconnect(" + std::to_string(st().reconnectCount_) + ")... ");
}

void PlayerClass::slideReconnectArea(double y) {
    auto& m = st();
    auto group = m.reconnect_.group.lock();
    if (!group || !m.s_.runtime) return;
    auto& transitions = m.s_.runtime->transitions();
    // A hide can come while the show is still sliding. The running slide is cancelled first, or
    // two tweens would pull at the same y.
    if (m.slide_) transitions.cancel(m.slide_);
    d::TweenOptions o;
    o.time = kSlideMs;
    o.tag = kTransitionTag;
    m.slide_ = d::transitionTo(transitions, group, d::TweenTo{.y = y}, std::move(o));
}

// Each turn starts the next from its completion, so the chain runs until spinning_ is cleared, the
// spinner is gone or there is no runtime.
void PlayerClass::spin() {
    auto& m = st();
    auto spinner = m.reconnect_.spinner.lock();
    if (!m.spinning_ || !spinner || spinner->isRemoved() || !m.s_.runtime) {
        m.spinning_ = false;
        return;
    }
    // Back to the full angle before each tween to 0; without this the second turn would go from 0
    // to 0 and stand still.
    spinner->setRotation(360);
    d::TweenOptions o;
    o.time = kSpinMs;
    o.tag = kTransitionTag;
    o.onComplete = m.life_.guard([raw = &m] { PlayerClass(raw->shared_from_this()).spin(); });
    d::transitionTo(m.s_.runtime->transitions(), spinner, d::TweenTo{.rotation = 0}, std::move(o));
}

void PlayerClass::showReconnet() {
    auto& m = st();
    if (!m.s_.scenes.currentSceneName || m.s_.scenes.currentSceneName() != frame::keys::GAME_SCENE) return;
    auto& e = m.reconnect_;
    // One count per step: 30000 ms until the give-up and a step of 1000 ms would start the text at
    // 30.
    const int seconds = static_cast<int>(std::lround(m.s_.reconnectGiveUpMs / kCountdownStepMs));
    m.reconnectCount_ = seconds;
    if (auto group = e.group.lock()) group->toFront();
    if (auto overlay = e.overlay.lock()) overlay->setAlpha(kDimmedAlpha);
    writeCountdown();
    if (!m.countdownTimer_ && m.s_.runtime && seconds > 0) {
        m.countdownTimer_ = m.s_.runtime->timers().performWithDelay(
            kCountdownStepMs, m.life_.guard([raw = &m, seconds](const engine::TimerEvent& ev) {
                raw->reconnectCount_ = std::max(0, raw->reconnectCount_ - 1);
                // On the last repeat the id is cleared, so that the next showing can start a
                // countdown of its own.
                if (ev.count >= seconds) raw->countdownTimer_ = 0;
                PlayerClass(raw->shared_from_this()).writeCountdown();
            }),
            seconds);
    }
    slideReconnectArea(kShownY);
    if (auto spinner = e.spinner.lock()) {
        spinner->setVisible(true);
        // A turn left over from an earlier showing is cancelled first, so that two chains do not
        // turn the same spinner.
        if (m.s_.runtime) d::cancelTransitions(m.s_.runtime->transitions(), *spinner);
        m.spinning_ = true;
        spin();
    }
}

void PlayerClass::hideReconnet() {
    auto& m = st();
    auto& e = m.reconnect_;
    if (!e.group.lock()) return;
    if (auto overlay = e.overlay.lock()) overlay->setAlpha(kPlayAlpha);
    slideReconnectArea(kHiddenY);
    // Cleared before the cancel, so that a completion still on its way finds it false and spin()
    // stops there.
    m.spinning_ = false;
    if (auto spinner = e.spinner.lock(); spinner && m.s_.runtime)
        d::cancelTransitions(m.s_.runtime->transitions(), *spinner);
}

// ---- the watchdog, the reconnect and the give-up -------------------------------------------------

void PlayerClass::cancelReconnectTimers() {
    auto& m = st();
    if (m.s_.runtime) {
        auto& timers = m.s_.runtime->timers();
        for (auto id : {m.countdownTimer_, m.connectTimer_, m.giveUpTimer_})
            if (id) timers.cancel(id);
    }
    m.countdownTimer_ = m.connectTimer_ = m.giveUpTimer_ = 0;
}

// Compares the time since the last message with silenceMs. Before the first message there is
// nothing to measure, so nothing happens. Silence starts one reconnect, not one per check, because
// the pop-up is asked first.
void PlayerClass::watchdog() {
    auto& m = st();
    const auto last = m.store_.getLastMsgReceiveTime();
    if (!last || !m.s_.runtime) return;
    const double silent = m.s_.runtime->clock().wallMs() - *last;
    if (silent >= m.s_.silenceMs) {
        if (!reconnectShowing()) {
            engine::log::info(kWhere,
                              "no message for " + std::to_string(static_cast<long long>(silent)) + " ms: reconnecting");
            inGameReconnect();
        }
    } else if (network().connected() && !reconnectShowing()) {
        // Messages again after a reconnect: its countdown and its give-up are over.
        auto& timers = m.s_.runtime->timers();
        // The ids are walked by pointer so that each is also set to 0, which stands for "no timer"
        // in the checks elsewhere.
        for (auto* id : {&m.countdownTimer_, &m.giveUpTimer_}) {
            if (*id) timers.cancel(*id);
            *id = 0;
        }
    }
}

// Marks the pop-up as visible, shows it, tears the old connection down and then sets two timers:
// one that asks for the new connection after a short delay, one that limits the whole try. Outside
// the game scene showReconnet() draws nothing, but the reconnect still runs.
void PlayerClass::inGameReconnect() {
    auto& m = st();
    if (reconnectShowing()) return;
    m.store_.setIsReconnectPopVisible(true);
    showReconnet();
    if (m.s_.network.teardown) m.s_.network.teardown();
    if (!m.s_.runtime) return;
    auto& timers = m.s_.runtime->timers();
    for (auto* id : {&m.connectTimer_, &m.giveUpTimer_}) {
        if (*id) timers.cancel(*id);
        *id = 0;
    }
    // Renewed before the guards below are made, so that both timers and both replies belong to
    // this try and not to an earlier one.
    m.reconnectLife_.renew();
    m.connectTimer_ = timers.after(kConnectDelayMs, m.reconnectLife_.guard([raw = &m] {
        raw->connectTimer_ = 0;
        if (!raw->s_.network.reconnect) return;
        raw->s_.network.reconnect(
            raw->reconnectLife_.guard(
                [raw](const nlohmann::json&) { PlayerClass(raw->shared_from_this()).onReentered(); }),
            raw->reconnectLife_.guard([raw] {
                engine::log::warn(kWhere, "the server refused the player's return: leaving the match");
                PlayerClass(raw->shared_from_this()).giveUp();
            }));
    }));
    // Started together with the connect timer, so the connect delay counts towards the time
    // allowed.
    m.giveUpTimer_ = timers.after(m.s_.reconnectGiveUpMs, m.reconnectLife_.guard([raw = &m] {
        raw->giveUpTimer_ = 0;
        PlayerClass p(raw->shared_from_this());
        // Being connected is not enough: while the pop-up still shows, the player has not returned
        // to the match and the try counts as failed.
        if (p.network().connected() && !p.reconnectShowing()) return;
        engine::log::warn(kWhere, "no return to the match in time: leaving it");
        p.giveUp();
    }));
}

void PlayerClass::onReentered() {
    auto& m = st();
    // Nothing here stops the countdown or the give-up; watchdog() does that once messages arrive
    // and the pop-up is gone.
    network().send(kInGameReconnectRoute, nlohmann::json::object());
    m.stale_.reset();
    if (m.receiver_.rejoined) m.receiver_.rejoined();
    else resetBuffers();
}

void PlayerClass::giveUp() {
    auto& m = st();
    cancelReconnectTimers();
    // The replies of the abandoned connect were guarded by the old life; a new one keeps a late
    // refusal from leading back here.
    m.reconnectLife_.renew();
    hideReconnet();
    m.store_.setIsReconnectPopVisible(false);
    // No watchdog may reconnect behind the notice.
    stopRuntime();
    // Each may clear this state: take them first.
    auto matchLeft = m.receiver_.matchLeft;
    auto disconnection = m.reconnect_.disconnection;
    auto notice = m.s_.network.showDisconnection;
    if (matchLeft) matchLeft();
    if (disconnection) disconnection();
    if (notice) notice();
}

}  // namespace match
