// The main menu's life (create, show, hide, destroy), its parameters, the profile, level and
// stats panel, and the operations its parts share. Start, Reconnect, invite and sound are in
// mainmenu_start.cpp.
#include "screens/mainmenu_scene.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/display/transition.h"
#include "engine/storage/preferences.h"
#include "frame/module_keys.h"

namespace screens {

namespace d = engine::display;
using frame::AudioManager;
using frame::AudioOptions;

namespace {
const char* kLog = "MainmenuScene";

// A number as the menu shows it; nothing as "0".
std::string numberText(std::optional<double> n) { return n ? engine::numberText(*n) : "0"; }

// Present, and neither null nor false.
bool truthy(const nlohmann::json& params, const char* key) {
    auto it = params.find(key);
    return it != params.end() && !it->is_null() && !(it->is_boolean() && !it->get<bool>());
}

// Reads the number at the start of the text and ignores what follows it, so "12 x" gives 12. Text
// with no leading number leaves end at the start and gives 0, as does a result that is not finite.
double readNumber(const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return end == text.c_str() || !std::isfinite(v) ? 0 : v;
}
}  // namespace

MainmenuScene::MainmenuScene(MainmenuSceneServices services) : s_(std::move(services)) {
    // The object's address makes the tag unique among living scenes, so cancelTag in clearView
    // stops this scene's movements and not another's.
    tag_ = "MainmenuScene#" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
}

MainmenuScene::~MainmenuScene() {
    // Ended before the teardown, so that callbacks guarded by life_ can no longer reach a
    // half-destroyed scene.
    life_.end();
    clearView();
}

// Gives nullopt when there are no preferences, no such key or a value that is not a number.
// Callers that test for 0.0 can thus tell a stored zero from nothing stored.
std::optional<double> MainmenuScene::prefNumber(const char* key) const {
    if (!prefs()) return std::nullopt;
    auto v = prefs()->getValue(key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

// The function is tied to the view, so it is dropped if clearView runs before the time is up.
// Without a runtime it is dropped at once.
void MainmenuScene::later(double ms, std::function<void()> fn) {
    if (!s_.ui.runtime) return;
    s_.ui.runtime->timers().after(ms, viewLife_.guard(std::move(fn)));
}

int MainmenuScene::awaitReply(AwaitedReply& wait, double ms, const char* what, std::function<void()> onGiveUp) {
    const int serial = ++wait.serial;
    if (!s_.ui.runtime) return serial;
    wait.timeout =
        s_.ui.runtime->timers().after(ms, viewLife_.guard([&wait, what, serial, onGiveUp = std::move(onGiveUp)] {
            if (serial != wait.serial) return;
            engine::log::warn(kLog, std::string("the ") + what + " had no answer in time");
            ++wait.serial;
            wait.timeout = 0;
            if (onGiveUp) onGiveUp();
        }));
    return serial;
}

bool MainmenuScene::replyArrived(AwaitedReply& wait, int serial) {
    // A late answer leaves the time-out of a later request running.
    if (serial != wait.serial) return false;
    if (s_.ui.runtime && wait.timeout) s_.ui.runtime->timers().cancel(wait.timeout);
    wait.timeout = 0;
    return true;
}

bool MainmenuScene::reconnectCheckRunning() const {
    return s_.ui.runtime && reconnectCheckTimer_ && s_.ui.runtime->timers().isPending(reconnectCheckTimer_);
}

// ---- create -----------------------------------------------------------------------------

void MainmenuScene::create(const engine::scene::Params& params) {
    if (!s_.ui.store) {
        engine::log::error(kLog, "no state store: the menu cannot be built");
        return;
    }
    frame::SetGetClass store(*s_.ui.store);
    if (s_.ui.input) s_.ui.input->setMultitouch(false);
    if (s_.canReload) s_.canReload(true);

    viewLife_.renew();
    mainMenuUI_ = std::make_unique<MainMenuUIClass>(s_.ui);
    reconnectCheckTimer_ = 0;

    // A room request made from the menu carries no games-played mark.
    store.setGamesPlayed(std::nullopt);

    preMatchExp_ = store.getPreviousExp().value_or(0);
    matchStartPending_ = boostRunning_ = laterPressed_ = inviteCooling_ = loginNoticeShown_ = purchaseRunning_ = false;
    if (s_.values) s_.values->canQuit = true;

    const int level = store.getUserLvl().value_or(1);
    if (level > 1 && prefs() && !prefs()->getValue("previousLvl")) prefs()->save({{"previousLvl", level}});
    // A stored level outside the levels acts as the nearest one outside them: the replay skips it
    // alike, and its arithmetic stays within an int.
    baseLevel_ = static_cast<int>(engine::clampedWhole(prefNumber("previousLvl").value_or(level), 0, kLastLevel + 1));

    passives_ = store.getCharactersPassiveList();

    const bool hasParams = params.is_object() && !params.empty();
    if (hasParams) {
        if (auto u = params.find("username"); u != params.end() && u->is_string())
            store.setUserName(u->get<std::string>());
        for (const char* key : {"profile", "stats", "boost"}) {
            auto it = params.find(key);
            if (it == params.end()) continue;
            if (std::string(key) == "profile") store.setProfileData(*it);
            else if (std::string(key) == "stats") store.setStatsData(*it);
            else store.setBoostData(*it);
        }
    }

    store.setUserLvl(store.getExp());
    progress_ = levelProgress(store);
    boostedProgress_ = boostedLevelProgress(store);

    buildView();
    setAttributes();
    if (auto* c = carousel(); c && c->celebrating()) c->bringCelebrationToFront();
    if (hasParams) handleParams(params);
}

void MainmenuScene::buildView() {
    if (!view() || !mainMenuUI_) return;
    auto& group = *view();
    auto& ui = *mainMenuUI_;
    frame::SetGetClass store(*s_.ui.store);

    ui.setBackground(group);
    profile_ = ui.createProfileset(group, progress_.percent, boostedProgress_);
    if (profile_.ProgressBar) {
        // The bar starts empty; setAttributes, which create calls after the build, fills it to the
        // real values.
        profile_.ProgressBar->setProgress(0, 0, 0);
        profile_.ProgressBar->setGreenProgress(0);
    }
    titleBar_ =
        ui.createTitleBar(group, life_.guard([this](const engine::widget::ButtonEvent& e) { onLoginEvent(e); }));
    if (store.getUserName()) signedInLook();
    gems_ = ui.createGemCounter(group);
    // The boolean passed to onBoostEvent tells the two sources apart: false for this button, true
    // for the one in the boost pop-up.
    boostSet_ = ui.createBoostbuttonSet(
        group, life_.guard([this](const engine::widget::ButtonEvent& e) { onBoostEvent(e, false); }));
    if (store.getBoostGems().value_or(0) > 0) showBoostOffer();

    auto start = ui.createStartButton(
        group, life_.guard([this](const engine::widget::ButtonEvent& e) { onStartEvent(e, false); }));
    // The button is captured as a raw pointer because it holds this handler; a shared_ptr here
    // would make it own itself and never be freed.
    if (start)
        start->setOnRelease(life_.guard([this, raw = start.get()](const engine::widget::ButtonEvent& e) {
            (void)e;
            // A start is refused while a boost is running or an earlier start is still pending, so
            // repeated taps lead to one match start.
            if (!boostRunning_ && !matchStartPending_) startMatch(false, raw);
        }));
    auto reconnect = ui.createReconnectButton(
        group, life_.guard([this](const engine::widget::ButtonEvent& e) { onStartEvent(e, true); }));
    if (reconnect.button)
        reconnect.button->setOnRelease(
            life_.guard([this, raw = reconnect.button.get()](const engine::widget::ButtonEvent&) {
                // Read at the release rather than at the build, since the time left may have
                // dropped below the minimum while the menu was open.
                const auto t = frame::SetGetClass(*s_.ui.store).getReconnectTime();
                if (!boostRunning_ && !matchStartPending_ && t && *t >= kRejoinMinimumSeconds) startMatch(true, raw);
            }));

    ui.createCharScrollArea(group, life_.guard([this](std::size_t index, bool on) { applyPassives(index, on); }),
                            life_.guard([this](const engine::widget::ButtonEvent&) { purchaseFighter(); }),
                            carouselHost());

    stats_ = ui.createStatsButtonSet(group);
    inviteBtn_ = ui.createShareBtn(group, life_.guard([this](const engine::widget::ButtonEvent&) { onInvite(); }));
    sound_ = ui.createSoundBtn(group);
    if (sound_.on) sound_.on->addTouchListener(life_.guard([this](const d::TouchEvent& e) { return onSoundTouch(e); }));
    applySoundPreference();
    startOngoingMatchCheck();

    if (s_.ui.stage) {
        const auto& area = s_.ui.stage->area();
        const double w = s_.ui.stage->viewableWidth(), h = s_.ui.stage->viewableHeight();
        // The rectangle is placed by its centre: with an origin of 0 and a width of 1000, x is
        // 500. It must exist before createLoginPages, which builds nothing without a dimmer.
        dimmer_ = d::Rect::create(&group, area.screenOriginX() + w / 2, area.screenOriginY() + h / 2, w, h);
        dimmer_->setFill({0, 0, 0, 1});
        dimmer_->setAlpha(kDimmerAlpha);
        dimmer_->setVisible(false);
        dimmer_->setName("mainmenu.dimmer");
    }
    createLoginPages(group);
    boostPopUp_ = ui.createBoostPopUp(
        group, life_.guard([this](const engine::widget::ButtonEvent& e) { onBoostEvent(e, true); }),
        life_.guard([this](const engine::widget::ButtonEvent& e) { onLaterEvent(e); }), popUpValues());
    spinner_ = ui.createLoadingSpinner(group);
    if (spinner_) spinner_->setVisible(false);
}

void MainmenuScene::signedInLook() {
    if (titleBar_.signUPstip) titleBar_.signUPstip->setVisible(false);
    if (titleBar_.button) titleBar_.button->setVisible(false);
    // The counts move left into the place the tip and Login leave.
    if (!titleBar_.signUPstip || !titleBar_.KText) return;
    // With the tip at 100, KText at 400 and killCount at 450, the shift is 300 and they land at
    // 100 and 150. A second call finds KText already in the tip's place, so the shift is 0 and
    // nothing moves.
    const double shift = titleBar_.KText->x() - titleBar_.signUPstip->x();
    for (const auto& t : {titleBar_.KText, titleBar_.killCount, titleBar_.MText, titleBar_.MedelCount})
        if (t) t->setX(t->x() - shift);
}

void MainmenuScene::handleParams(const engine::scene::Params& params) {
    frame::SetGetClass store(*s_.ui.store);
    auto* scenes = manager();
    // The cases are tried in order of precedence. An "unlock" only removes the level-up scene and
    // ends here, so neither an offer nor the boost pop-up follows it.
    if (truthy(params, "unlock")) {
        if (scenes) scenes->removeScene(frame::keys::LEVELUP_SCENE);
        return;
    }
    // Only a boolean counts: true removes the level-up scene, false may bring up the rate or like
    // offer. Either way the checks below still run.
    if (auto it = params.find("destroy"); it != params.end() && it->is_boolean()) {
        if (it->get<bool>()) {
            if (scenes) scenes->removeScene(frame::keys::LEVELUP_SCENE);
        } else if (prefNumber("rateUs") == 0.0) {
            if (s_.network.showRateUs) s_.network.showRateUs();
        } else if (prefNumber("fLike") == 0.0) {
            if (s_.network.showFLike) s_.network.showFLike();
        }
    }
    if (truthy(params, "gameOver") && store.getBoostGems().value_or(0) > 0) {
        // The dimmer goes up faintly at once, so the menu is already covered during the 500 ms
        // before the pop-up appears.
        if (dimmer_) {
            dimmer_->setAlpha(0.1);
            dimmer_->toFront();
            dimmer_->setVisible(true);
            swallowOnDimmer();
        }
        later(500, [this] { showBoostPopup(false); });
        return;
    }
    const auto unlockID = prefs() ? prefs()->getValue("unlockID") : std::nullopt;
    // A missing unlockID and a stored 0 both mean that no unlock is waiting. Any other value keeps
    // the player on the menu even with upgrade points to spend.
    const bool noUnlock = !unlockID || (unlockID->is_number() && unlockID->get<double>() == 0);
    if (store.getupgradePoint().value_or(0) > 0 && noUnlock && scenes)
        scenes->gotoScene(frame::keys::LEVELUP_SCENE, "fade", kFadeMs, nlohmann::json::object());
}

// ---- show, hide, destroy ----------------------------------------------------------------

void MainmenuScene::show(engine::scene::ScenePhase phase, const engine::scene::Params&) {
    if (phase != engine::scene::ScenePhase::Did || !s_.audio) return;
    s_.audio->playMusic(AudioManager::MAIN_MENU, AudioOptions{kMusicVolume, -1, std::nullopt});
}

void MainmenuScene::hide(engine::scene::ScenePhase phase) {
    // Sound stops as the transition begins, but the view stays until the second phase so that it
    // can still be seen leaving the screen.
    if (phase == engine::scene::ScenePhase::Will) {
        stopSound();
        return;
    }
    clearView();
    if (manager()) manager()->removeScene(sceneName());
}

void MainmenuScene::destroy() {
    if (s_.ui.runtime && reconnectCheckTimer_) s_.ui.runtime->timers().cancel(reconnectCheckTimer_);
    reconnectCheckTimer_ = 0;
    // After hide the view is already gone, so the sound is left alone: by then the music playing
    // may belong to the next scene.
    if (mainMenuUI_) {
        stopSound();
        clearView();
    }
}

void MainmenuScene::stopSound() {
    if (!s_.audio) return;
    s_.audio->stopAllLoopingSounds();
    s_.audio->stopMusic();
}

void MainmenuScene::clearView() {
    viewLife_.end();
    replayLife_.end();
    if (s_.ui.runtime) {
        if (reconnectCheckTimer_) s_.ui.runtime->timers().cancel(reconnectCheckTimer_);
        s_.ui.runtime->transitions().cancelTag(tag_);
    }
    reconnectCheckTimer_ = 0;
    for (AwaitedReply* wait : {&boostWait_, &purchaseWait_}) {
        if (s_.ui.runtime && wait->timeout) s_.ui.runtime->timers().cancel(wait->timeout);
        wait->timeout = 0;
    }
    dimmerSwallow_ = 0;
    boostSet_ = {};
    boostPopUp_ = {};
    if (loginPages_) loginPages_->clear();
    if (mainMenuUI_) mainMenuUI_->clear();
    mainMenuUI_.reset();
}

// ---- shared operations ------------------------------------------------------------------

void MainmenuScene::spin(const std::shared_ptr<d::Object>& object) {
    if (!object || !s_.ui.runtime) return;
    // One turn runs from 360 down to 0 and then starts again. Both angles look the same, so the
    // jump back is not seen. The weak pointer lets the object go while the loop is running.
    object->setRotation(360);
    d::TweenOptions o;
    o.time = kSpinMs;
    o.tag = tag_;
    std::weak_ptr<d::Object> weak = object;
    o.onComplete = viewLife_.guard([this, weak] {
        if (auto obj = weak.lock()) spin(obj);
    });
    d::transitionTo(s_.ui.runtime->transitions(), object, d::TweenTo{.rotation = 0}, std::move(o));
}

void MainmenuScene::showSpinner(std::optional<double> x, std::optional<double> y, std::optional<double> scale) {
    if (!spinner_ || !mainMenuUI_ || !s_.ui.runtime) return;
    // A position needs both coordinates; with only one given, the spinner goes to its home place.
    if (x && y) {
        spinner_->setPosition(*x, *y);
    } else {
        const auto home = mainMenuUI_->spinnerHome();
        spinner_->setPosition(home.x, home.y);
    }
    if (scale) spinner_->setScale(spinner_->xScale() * *scale, spinner_->yScale() * *scale);
    spinner_->toFront();
    // Any turn still running is cancelled first. Otherwise a second call would leave two loops on
    // the spinner, each restarting itself.
    d::cancelTransitions(s_.ui.runtime->transitions(), *spinner_);
    spin(spinner_);
    spinner_->setVisible(true);
}

void MainmenuScene::onLeave() {
    // Lowering this flag allows Start again, which is why onPurchaseReply calls this method only
    // when no start is pending.
    matchStartPending_ = false;
    if (spinner_) {
        spinner_->setVisible(false);
        if (s_.ui.runtime) d::cancelTransitions(s_.ui.runtime->transitions(), *spinner_);
    }
    if (s_.values) s_.values->canQuit = true;
}

void MainmenuScene::onLobbyDisconnect() {
    stopSound();
    clearView();
}

void MainmenuScene::blink(const std::shared_ptr<d::Object>& object) {
    if (!object || !s_.ui.runtime) return;
    auto& transitions = s_.ui.runtime->transitions();
    // Keeps one loop per object when blink is called again. The cycle fades down to kBlinkAlpha,
    // returns to 1 and then calls blink anew.
    d::cancelTransitions(transitions, *object);
    std::weak_ptr<d::Object> weak = object;
    d::TweenOptions back;
    back.time = kBlinkMs;
    back.tag = tag_;
    back.onComplete = viewLife_.guard([this, weak] {
        if (auto obj = weak.lock()) blink(obj);
    });
    d::TweenOptions down;
    down.time = kBlinkMs;
    down.tag = tag_;
    down.onComplete = viewLife_.guard([this, weak, back] {
        if (auto obj = weak.lock()) d::transitionTo(s_.ui.runtime->transitions(), obj, d::TweenTo{.alpha = 1.0}, back);
    });
    d::transitionTo(transitions, object, d::TweenTo{.alpha = kBlinkAlpha}, std::move(down));
}

void MainmenuScene::setAttributes() {
    if (!mainMenuUI_) return;
    frame::SetGetClass store(*s_.ui.store);
    // Worked out again here because this also runs after the build, for instance from the login
    // pages, when the stored experience may have changed.
    store.setUserLvl(store.getExp());
    progress_ = levelProgress(store);
    boostedProgress_ = boostedLevelProgress(store);

    auto set = [](const TextPtr& t, const std::string& text) {
        if (t) t->setText(text);
    };
    set(profile_.name, store.getUserName().value_or("GUEST"));
    const auto level = store.getUserLvl();
    set(profile_.lvlNum, level ? std::to_string(*level) : "0");
    set(titleBar_.killCount, numberText(store.getKills()));
    set(titleBar_.MedelCount, numberText(store.getWins()));
    set(stats_.damageBtnSet.number, numberText(store.getDamageStat()));
    set(stats_.speedBtnSet.number, numberText(store.getSpeedStat()));
    set(stats_.healthBtnSet.number, numberText(store.getHealthStat()));
    set(stats_.rangeBtnSet.number, numberText(store.getRangeStat()));
    set(stats_.fireRateBtnSet.number, numberText(store.getFireRateStat()));
    set(gems_.gems, numberText(store.getGems()));

    auto& bar = profile_.ProgressBar;
    if (!bar) return;
    // The last level has nothing further to fill towards, so the bar is shown full and the boosted
    // part is skipped.
    if (level == kLastLevel) {
        bar->setProgress(100, 0, 0);
        return;
    }
    bar->setProgress(progress_.percent, 1000, 200);
    if (store.getBoostGems().value_or(0) > 0) bar->setGreenProgress(boostedProgress_, 1000, 200);
}

void MainmenuScene::showStatCard(StatCard& card, Bar& bar, double passive) {
    if (!card.number || !bar) return;
    // The base comes from the card's own text, as a percentage of 30: a stat of 15 gives 50. The
    // modifier has a text of its own, so repeated calls do not add up.
    const double base = readNumber(card.number->text()) / 30 * 100;
    // The passive is a percentage of the base, not points on the bar: with a base of 50, +20 gives
    // 60 and -20 gives 40.
    const double shown = base + passive / 100 * base;
    if (passive == 0) {
        card.number->setFontSize(80);
        if (card.modifier) card.modifier->setVisible(false);
        bar->setGreenProgress(0);
        bar->setRedProgress(0);
        bar->setProgress(shown, 0, 0);
        return;
    }
    card.number->setFontSize(70);
    if (card.modifier) {
        // The plus sign is added by hand, while a minus comes from numberText: "( +20% )" and "(
        // -20% )".
        card.modifier->setText((passive > 0 ? "( +" : "( ") + numberText(passive) + "% )");
        card.modifier->setFill(passive > 0 ? d::Color{0, 1, 0, 1} : d::Color{1, 0, 0, 1});
        card.modifier->setVisible(true);
    }
    if (passive > 0) {
        // For a gain the main fill stays at the base and the green fill runs on to the raised
        // value. The red fill is emptied first, as an earlier fighter's loss may have left it set.
        bar->setRedProgress(0);
        bar->setProgress(base, 0, 0);
        bar->setGreenProgress(shown, 200, 10);
        return;
    }
    // The main fill shrinks from the base, baring the red fill beneath.
    bar->setGreenProgress(0);
    bar->setRedProgress(base);
    // Put back to the base first, so that the shrinking starts there and not from the value an
    // earlier fighter left.
    bar->setProgress(base, 0, 0);
    bar->setProgress(shown, 200, 10);
}

void MainmenuScene::applyPassives(std::size_t index, bool on) {
    struct Row {
        StatCard* card;
        Bar* bar;
        // A pointer to the summary's field, so one loop can pair each stat's card and bar with its
        // own passive.
        std::optional<int> frame::PassiveSummary::*value;
    };
    const Row rows[] = {
        {&stats_.damageBtnSet, &stats_.dProgressBar, &frame::PassiveSummary::d},
        {&stats_.speedBtnSet, &stats_.sProgressBar, &frame::PassiveSummary::s},
        {&stats_.healthBtnSet, &stats_.hProgressBar, &frame::PassiveSummary::h},
        {&stats_.rangeBtnSet, &stats_.rProgressBar, &frame::PassiveSummary::r},
        {&stats_.fireRateBtnSet, &stats_.frProgressBar, &frame::PassiveSummary::fr},
    };
    // Passing 0 returns the five cards to their plain look. With on set, a stat the fighter has no
    // value for is left untouched, so the previous fighter's modifiers must be cleared by this
    // call first.
    if (!on) {
        for (const auto& r : rows) showStatCard(*r.card, *r.bar, 0);
        return;
    }
    // A fighter without an entry in the passive list leaves the cards as they are.
    if (index >= passives_.size()) return;
    const auto& entry = passives_[index];
    for (const auto& r : rows)
        if (const auto& v = entry.*r.value) showStatCard(*r.card, *r.bar, *v);
}

}  // namespace screens
