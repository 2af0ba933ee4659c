// The main menu's ways out and its small switches: Start, Reconnect with the ongoing-match
// countdown, invite, sound, and Login's first step (its pages are in mainmenu_login.cpp).
#include <algorithm>

#include "engine/core/log.h"
#include "engine/storage/preferences.h"
#include "screens/mainmenu_scene.h"

namespace screens {

namespace d = engine::display;
using frame::AudioManager;
using frame::AudioOptions;

namespace {
const char* kLog = "MainmenuScene";
const AudioOptions kClick{MainmenuScene::kClickVolume, 0, std::nullopt};

bool listed(const std::vector<std::string>& list, const std::string& code) {
    return std::find(list.begin(), list.end(), code) != list.end();
}
}  // namespace

// ---- Start and Reconnect ----------------------------------------------------------------

void MainmenuScene::onStartEvent(const engine::widget::ButtonEvent& e, bool reconnect) {
    // Both flags hold off every phase, so a cancelled touch reaches onLeave() only while no boost
    // runs and no match start is pending.
    if (boostRunning_ || matchStartPending_) return;
    if (reconnect) {
        // A rejoin needs at least 15 seconds left: 14 is ignored, 15 passes, and so is a store
        // without a time ignored.
        const auto t = frame::SetGetClass(*s_.ui.store).getReconnectTime();
        if (!t || *t < kRejoinMinimumSeconds) return;
    }
    if (e.phase == d::TouchPhase::Cancelled) onLeave();
}

void MainmenuScene::startMatch(bool reconnect, const engine::widget::ImageButton* pressed) {
    if (!mainMenuUI_) return;
    // The fighter is the one selected at the release, whatever is selected while the status file
    // is read.
    const std::string fighter = mainMenuUI_->selectedPlayer;
    // The spinner sits 60 units left of the pressed button, so a button at x 500 puts it at 440;
    // without a button it takes its home place.
    if (pressed) showSpinner(pressed->x() + kStartSpinnerOffsetX, pressed->y());
    else showSpinner();
    // Set before the status file is asked for, because the answer comes later and a second press
    // of Start or Login in between must find the flag up.
    matchStartPending_ = true;
    if (s_.values) s_.values->canQuit = false;
    if (s_.audio) s_.audio->playSound(AudioManager::MAIN_CLICK, kClick);

    frame::SetGetClass store(*s_.ui.store);
    const auto level = store.getUserLvl();
    // Level and experience are copied before the match can change them, giving the menu its
    // pre-match figures afterwards. Only the level also goes to the preferences, and only when
    // there is one.
    store.setPreviousLvl(level);
    if (level && prefs()) prefs()->save({{"previousLvl", *level}});
    store.setPreviousExp(store.getExp());

    if (!s_.fetchFile) {
        startLobby(reconnect, fighter);
        return;
    }
    const bool ios = s_.isIOS && s_.isIOS();
    // The guard ties the answer to the view: if the menu is cleared while the file is on its way,
    // no lobby is started from it.
    s_.fetchFile(statusFilePath(ios),
                 viewLife_.guard([this, reconnect, fighter](const engine::net::HttpResponse& response) {
                     // A file that cannot be read counts as not available: the match goes on.
                     const RemoteStatus status = readRemoteStatus(response);
                     // Both flags must be set to stop the start; a file with just one of them lets
                     // the match go on.
                     if (status.available && status.test) {
                         if (s_.network.showMaintenance) s_.network.showMaintenance();
                         return;
                     }
                     startLobby(reconnect, fighter);
                 }));
}

void MainmenuScene::startLobby(bool reconnect, const std::string& fighter) {
    if (!s_.startLobby) {
        engine::log::error(kLog, "no lobby connector to start a match with");
        onLeave();
        return;
    }
    engine::log::info(kLog, std::string(reconnect ? "rejoin" : "start") + " with " + fighter);
    auto starter = s_.startLobby;  // the connector may replace what holds it
    // These callbacks are bound to the scene's life, not the view's, so they still arrive after
    // the view has been cleared, but not once the scene is gone.
    starter(view(), fighter, life_.guard([this] { onLeave(); }), life_.guard([this] { onLobbyDisconnect(); }),
            reconnect);
}

bool MainmenuScene::canShowStart() const {
    if (!mainMenuUI_) return false;
    frame::SetGetClass store(*s_.ui.store);
    const auto& code = mainMenuUI_->selectedPlayer;
    // A fighter found in either list, locked or purchasable, keeps Start hidden.
    return !listed(store.getLockedcharacters(), code) && !listed(store.getPurchasableCharacters(), code);
}

void MainmenuScene::startOngoingMatchCheck() {
    if (!mainMenuUI_ || !s_.ui.runtime) return;
    const auto t = frame::SetGetClass(*s_.ui.store).getReconnectTime();
    // Without time left the view stays as built, with no button swapped and no timer started.
    if (!t || *t <= 0) return;
    if (mainMenuUI_->startBtn) mainMenuUI_->startBtn->setVisible(false);
    if (auto& r = mainMenuUI_->reconnectBtnGroup; r && r->group) r->group->setVisible(true);
    // The check repeats until reconnectTick() cancels it at zero or the view ends; the first tick
    // comes after 500 ms.
    reconnectCheckTimer_ = s_.ui.runtime->timers().performWithDelay(
        kReconnectCheckMs, viewLife_.guard([this](const engine::TimerEvent&) { reconnectTick(); }), 0);
}

void MainmenuScene::reconnectTick() {
    if (!mainMenuUI_ || !mainMenuUI_->reconnectBtnGroup) return;
    const auto t = frame::SetGetClass(*s_.ui.store).getReconnectTime();
    if (!t) return;
    auto& r = *mainMenuUI_->reconnectBtnGroup;
    // With 3 seconds left this sets the text and the next line returns. At 0 the text is set and
    // then hidden below; a negative time skips it.
    if (*t >= 0 && r.timerText) r.timerText->setText(kOngoingMatch + frame::SetGetClass::calulateTime(*t).value_or(""));
    if (*t > 0) return;
    if (r.timerText) r.timerText->setVisible(false);
    // Start comes back only for a fighter the player may use, as the selection may have moved to a
    // locked one during the countdown.
    if (mainMenuUI_->startBtn && canShowStart()) mainMenuUI_->startBtn->setVisible(true);
    if (r.button) r.button->setVisible(false);
    // The time has run out, so the timer is cancelled from within its own tick; otherwise the swap
    // would run again every 500 ms.
    if (s_.ui.runtime) s_.ui.runtime->timers().cancel(reconnectCheckTimer_);
    reconnectCheckTimer_ = 0;
}

// ---- invite -----------------------------------------------------------------------------

void MainmenuScene::onInvite() {
    if (inviteCooling_) return;
    inviteCooling_ = true;
    if (s_.logFacebookInvite) s_.logFacebookInvite();
    const bool ios = s_.isIOS && s_.isIOS();
    if (s_.showDialog) s_.showDialog("requests", {{"message", ios ? s_.iosStoreUrl : s_.androidStoreUrl}});
    if (s_.ui.runtime) {
        // The hold ends 10 s later even when the menu has gone by then.
        if (s_.holdReload)
            s_.ui.runtime->timers().after(kInviteReloadOffMs, [hold = s_.holdReload()]() mutable { hold.reset(); });
        // Tied to the scene, so the cooling also ends when the view was cleared within the 2
        // seconds.
        s_.ui.runtime->timers().after(kInviteCoolingMs, life_.guard([this] { inviteCooling_ = false; }));
    }
}

// ---- sound ------------------------------------------------------------------------------

void MainmenuScene::applySoundPreference() {
    // A missing preference counts as sound on. Values other than 0 and 1 change nothing.
    const auto s = prefNumber("s").value_or(1);
    if (s == 1) {
        if (s_.audio) s_.audio->unMuteAll();
    } else if (s == 0) {
        if (s_.audio) s_.audio->muteAll();
        if (sound_.soundOFF) sound_.soundOFF->setVisible(true);
        if (sound_.on) sound_.on->setVisible(false);
    }
}

bool MainmenuScene::onSoundTouch(const d::TouchEvent& e) {
    if (e.phase != d::TouchPhase::Began || !mainMenuUI_) return true;
    // The icon on show is the state that gets toggled, not the preference, so the two icons must
    // be kept opposite.
    const bool off = sound_.soundOFF && sound_.soundOFF->isVisible();
    if (off) {
        if (s_.audio) s_.audio->unMuteAll();
        // The music starts a moment after the unmute, and not at all if the view is cleared first.
        later(1, [this] {
            if (s_.audio) s_.audio->playMusic(AudioManager::MAIN_MENU, AudioOptions{kMusicVolume, -1, std::nullopt});
        });
        if (prefs()) prefs()->save({{"s", 1}});
    } else {
        if (s_.audio) s_.audio->muteAll();
        if (prefs()) prefs()->save({{"s", 0}});
    }
    // off is the state before the touch: if sound was off, the on icon now appears and the other
    // goes.
    if (sound_.on) sound_.on->setVisible(off);
    if (sound_.soundOFF) sound_.soundOFF->setVisible(!off);
    return true;
}

// ---- Login ------------------------------------------------------------------------------

void MainmenuScene::onLoginEvent(const engine::widget::ButtonEvent& e) {
    if (matchStartPending_) return;
    if (e.phase == d::TouchPhase::Began) {
        if (s_.audio) s_.audio->playSound(AudioManager::MAIN_CLICK, kClick);
        return;
    }
    // A release counts only inside the button's default image, so sliding off before letting go
    // does nothing.
    if (e.phase != d::TouchPhase::Ended || !e.target || !e.target->defaultImage() ||
        !e.target->defaultImage()->hitsContentPoint({e.x, e.y}))
        return;
    // Without a connection query the player counts as offline.
    const bool connected = s_.network.isConnected && s_.network.isConnected();
    if (!connected && !loginNoticeShown_) {
        // Only the first release in a visit asks for the notice.
        loginNoticeShown_ = true;
        onLobbyDisconnect();
        if (s_.network.showDisconnection) s_.network.showDisconnection();
        return;
    }
    if (!loginPages_) {
        engine::log::warn(kLog, "no sign-in pages to open");
        return;
    }
    loginPages_->open();
}

}  // namespace screens
