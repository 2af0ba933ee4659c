#include "screens/level_up_scene.h"

#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/display/transition.h"
#include "engine/storage/preferences.h"
#include "frame/module_keys.h"

namespace screens {

namespace d = engine::display;
using nlohmann::json;

namespace {
constexpr const char* kWhere = "LevelUpScene";
constexpr d::Color kWhite{1, 1, 1, 1};
constexpr d::Color kRed{1, 0, 0, 1};

// Health belongs to the player and the other stats to the bullet, so "damage" gives " Increases
// damage of bullet  ".
std::string description(const std::string& card) {
    return card == "health" ? " Increases health of Player  " : " Increases " + card + " of bullet  ";
}
}  // namespace

LevelUpScene::LevelUpScene(LevelUpSceneServices services) : s_(std::move(services)) {}

// The guard ends before the timers are cancelled. The runtime is tested because create() accepts a
// scene without one.
LevelUpScene::~LevelUpScene() {
    life_.end();
    if (s_.ui.runtime) {
        s_.ui.runtime->timers().cancel(replyTimer_);
        for (auto& [object, timer] : flashTimers_) s_.ui.runtime->timers().cancel(timer);
    }
}

void LevelUpScene::play(std::string_view key, double volume) {
    if (s_.playSound) s_.playSound(key, {.volume = volume, .loops = 0});
}

// ---- create -------------------------------------------------------------------------------

void LevelUpScene::create(const engine::scene::Params&) {
    // Without a runtime or a view nothing is built and ui_ stays null, which clearView allows for.
    if (!s_.ui.runtime || !view()) return;
    ui_ = std::make_unique<LevelUpUIClass>(s_.ui);
    if (s_.store) {
        // The order here must match kStatKinds, because position i becomes the value of card i. A
        // stat the store does not have counts as 0.
        const auto sg = store();
        const std::optional<double> read[5] = {sg.getDamageStat(), sg.getSpeedStat(), sg.getHealthStat(),
                                               sg.getRangeStat(), sg.getFireRateStat()};
        for (std::size_t i = 0; i < values_.size(); ++i) values_[i] = read[i].value_or(0);
    }
    // The level is worked out once per create(), and the lock tests use this figure for the whole
    // visit.
    level_ = shownLevel(values_);

    auto& group = *view();
    ui_->setBackground(group);
    auto& timers = s_.ui.runtime->timers();
    timers.after(kEffectSoundDelayMs,
                 life_.guard([this] { play(frame::AudioManager::LEVEL_UP_ANIMATION, kEffectSoundVolume); }));
    ui_->GamestartAnimation(group, life_.guard([this] { reveal(); }));

    title_ = ui_->createTitleBar(group);
    levelArea_ = ui_->createLevelNumberArea(group, level_);
    cards_ = ui_->createStatsButtonSet(group, values_);
    info_ = ui_->createStatInfoText(group);
    const double cx = s_.ui.stage ? s_.ui.stage->contentCenterX() : 960;
    const double cy = s_.ui.stage ? s_.ui.stage->contentCenterY() : 540;
    prompt_ = ui_->makeText(group, kPrompt, 50, cx, cy - 205, "levelup.prompt");
    if (prompt_) prompt_->setVisible(false);
    // One text object serves both refusals; onCardTouch sets its wording and moves it onto the
    // touched card.
    lockMessage_ = ui_->makeText(group, kLockedText, 35, cx, cy, "levelup.lockMessage", kRed);
    if (lockMessage_) lockMessage_->setVisible(false);
    done_ = ui_->createDoneButton(group, life_.guard([this](const engine::widget::ButtonEvent& e) { onDone(e); }));

    // The cards that can be chosen blink together; a locked or full one stays dim on its card.
    blinkGroup_ = d::Group::create(&group);
    blinkGroup_->setName("levelup.blink");
    blinkGroup_->setVisible(false);
    for (auto& card : cards_.cards) {
        if (!card.available) continue;
        // At level 8 a stat of 20 is locked, and one of 30 is full at any level. Both keep their
        // touch listener, so that a touch can explain the refusal.
        if (isLocked(card.value, level_) || isFull(card.value)) card.available->setAlpha(kLockedOverlayAlpha);
        else blinkGroup_->insert(card.available);
        // The listener keeps a reference to the card, so the elements of cards_.cards must not
        // move or be replaced while the cards can be touched.
        card.available->addTouchListener(life_.guard([this, &card](const d::TouchEvent& e) {
            onCardTouch(card, e);
            return true;
        }));
    }
    // The blink group was added to the view after these two, so they have to be raised above it
    // again.
    if (done_.group) done_.group->toFront();
    if (lockMessage_) lockMessage_->toFront();
    if (done_.inactive)
        done_.inactive->addTouchListener(life_.guard([this](const d::TouchEvent& e) {
            onInactiveDone(e);
            return true;
        }));

    timers.after(kBarsDelayMs, life_.guard([this] {
        startBars();
        if (blinkGroup_) {
            startBlink(s_.ui.runtime->transitions(), blinkGroup_);
            blinking_ = true;
        }
    }));
}

// Runs as the callback of the opening animation. Parts that could not be built are null and are
// passed over.
void LevelUpScene::reveal() {
    auto show = [](const std::shared_ptr<d::Object>& o) {
        if (o) o->setVisible(true);
    };
    show(title_);
    show(levelArea_.group);
    show(cards_.group);
    show(done_.group);
    show(blinkGroup_);
}

// Fills each bar from empty to its current value; a stat of 15 ends at 50 percent.
void LevelUpScene::startBars() {
    for (auto& card : cards_.cards)
        if (card.bar) card.bar->setProgress(statPercent(card.value), kBarMoveMs, kBarMoveDelayMs);
}

// ---- cards --------------------------------------------------------------------------------

void LevelUpScene::onCardTouch(LevelUpCard& card, const d::TouchEvent& e) {
    if (e.phase == d::TouchPhase::Began) {
        play(frame::AudioManager::ABILITY_UPGRADE_CLICK, kSoundVolume);
        return;
    }
    if (e.phase != d::TouchPhase::Ended) return;
    const bool locked = isLocked(card.value, level_), full = isFull(card.value);
    if ((locked || full) && lockMessage_) {
        lockMessage_->setText(locked ? std::string(kLockedText) + engine::numberText(kLockLevel) : kFullText);
        lockMessage_->setPosition(card.x, card.y);
        flash(lockMessage_);
        if (card.black) flash(card.black);
    } else if (!locked && !full) {
        select(card);
    }
    if (levelArea_.instruction) levelArea_.instruction->setFill(kWhite);
}

void LevelUpScene::select(LevelUpCard& card) {
    if (prompt_) {
        stopMoving(s_.ui.runtime->transitions(), prompt_);
        if (auto it = flashTimers_.find(prompt_.get()); it != flashTimers_.end())
            s_.ui.runtime->timers().cancel(it->second);
        prompt_->setVisible(false);
    }
    if (info_.label) info_.label->setText(card.name + " :");
    if (info_.description) info_.description->setText(description(card.name));
    if (info_.group) info_.group->setVisible(true);
    if (!spinnerShown_) {
        if (done_.button) done_.button->setVisible(true);
        if (done_.inactive) done_.inactive->setVisible(false);
    }
    if (chosenCard_ && chosenCard_ != &card) showNormal(*chosenCard_);
    if (card.valueText) card.valueText->setVisible(false);
    if (card.raised) {
        card.raised->setText(engine::numberText(card.value + kStatStep));
        card.raised->setVisible(true);
    }
    if (card.bar) card.bar->setProgress(statPercent(card.value + kStatStep));
    if (card.available) card.available->setVisible(false);
    if (card.selected) card.selected->setVisible(true);
    chosenCard_ = &card;
    // While the request runs the selection moves on screen only.
    if (!waiting_) choice_ = card.request;
}

// The counterpart of select(): each card part changed there has to be restored here, so extend the
// two together.
void LevelUpScene::showNormal(LevelUpCard& card) {
    if (card.valueText) card.valueText->setVisible(true);
    if (card.raised) card.raised->setVisible(false);
    if (card.bar) card.bar->setProgress(statPercent(card.value));
    if (card.available) card.available->setVisible(true);
    if (card.selected) card.selected->setVisible(false);
}

// Shows the object at full strength, holds it for kFlashHoldMs and then fades it out. A second
// flash during the hold drops the old timer and starts the hold afresh. At the end the object is
// transparent but still marked visible.
void LevelUpScene::flash(const std::shared_ptr<d::Object>& object) {
    if (!object || object->isRemoved()) return;
    auto& timers = s_.ui.runtime->timers();
    auto& transitions = s_.ui.runtime->transitions();
    stopMoving(transitions, object);
    if (auto it = flashTimers_.find(object.get()); it != flashTimers_.end()) timers.cancel(it->second);
    object->setVisible(true);
    object->setAlpha(1);
    object->toFront();
    // The timer must not keep the object alive, so it is looked up again when the hold ends and
    // once more before the fade.
    std::weak_ptr<d::Object> weak = object;
    flashTimers_[object.get()] = timers.after(kFlashHoldMs, life_.guard([this, weak] {
        auto o = weak.lock();
        if (!o) return;
        auto& tr = s_.ui.runtime->transitions();
        d::TweenOptions in;
        in.time = 1;
        // The fade is chained to the end of a 1 ms tween to full alpha, so the two never compete
        // for the same value.
        in.onComplete = [&tr, weak] {
            d::TweenOptions out;
            out.time = kFlashFadeMs;
            if (auto again = weak.lock()) d::transitionTo(tr, again, d::TweenTo{.alpha = 0}, std::move(out));
        };
        d::transitionTo(tr, o, d::TweenTo{.alpha = 1}, std::move(in));
    }));
}

// ---- Done ---------------------------------------------------------------------------------

void LevelUpScene::onInactiveDone(const d::TouchEvent& e) {
    if (e.phase != d::TouchPhase::Began) return;
    if (levelArea_.instruction) levelArea_.instruction->setFill(kRed);
    flash(prompt_);
}

// Works on release. Without a choice it only colours the instruction; without a connection it
// gives up the screen; otherwise it sends one request.
void LevelUpScene::onDone(const engine::widget::ButtonEvent& e) {
    if (e.phase == d::TouchPhase::Began) {
        play(frame::AudioManager::MAIN_CLICK, kSoundVolume);
        return;
    }
    // waiting_ stops a second press from sending the upgrade twice, and leaving_ stops presses
    // while the screen is going.
    if (!endedInside(e) || waiting_ || leaving_) return;
    if (!choice_) {
        if (levelArea_.instruction) levelArea_.instruction->setFill(kRed);
        return;
    }
    // A missing isConnected counts as no connection. leaving_ is set before the view is cleared,
    // so nothing started later can leave a second time.
    if (!s_.network.isConnected || !s_.network.isConnected()) {
        leaving_ = true;
        clearView();
        stopBlink();
        if (s_.network.showDisconnection) s_.network.showDisconnection();
        return;
    }
    waiting_ = true;
    if (done_.button) done_.button->setVisible(false);
    if (done_.spinner) {
        done_.spinner->setVisible(true);
        startSpin(s_.ui.runtime->transitions(), done_.spinner);
    }
    spinnerShown_ = true;
    // The timer is started before the request, so a reply that arrives during the call itself
    // finds a timer to cancel.
    replyTimer_ = s_.ui.runtime->timers().after(s_.replyTimeoutMs, life_.guard([this] { onReplyTimeout(); }));
    // The body names the stat by its request name with a count of 1: the range card sends
    // {"distance": 1}.
    if (s_.network.updateSkillPoints)
        s_.network.updateSkillPoints(json{{*choice_, 1}}, life_.guard([this](const json& reply) { onReply(reply); }));
}

void LevelUpScene::onReply(const json& reply) {
    // A reply that comes after the timeout is dropped here, before it can touch the store.
    if (leaving_) return;
    s_.ui.runtime->timers().cancel(replyTimer_);
    replyTimer_ = 0;
    if (!reply.is_object() || reply.contains("error")) {
        // The server spent nothing: no stat changes here either, whatever else the reply holds.
        engine::log::warn(kWhere, "the upgrade was refused: " + reply.dump().substr(0, 200));
        leaveTo({{"destroy", true}});
        return;
    }
    bool unlocked = false;
    if (auto chars = reply.find("chars"); chars != reply.end()) {
        // A value that is not a string becomes an empty entry, which fails the length test below
        // and ends in the warning.
        const std::string entry = chars->is_string() ? chars->get<std::string>() : std::string();
        const std::string code = entry.substr(0, 2);
        // The first two characters are the fighter's code and a third one, if it is P, marks it
        // purchasable: "r2P" gives code "r2" and true. The code must be in the catalogue before
        // anything is stored.
        if (entry.size() >= 2 && frame::SetGetClass::findCharacter(code)) {
            const bool purchasable = entry.size() >= 3 && entry[2] == 'P';
            if (s_.store) store().updateLockedCharList(entry, purchasable);
            if (s_.preferences) s_.preferences->save({{"unlockID", code}});
            unlocked = true;
        } else {
            // An unknown code would be celebrated on every visit of the menu: it is not kept.
            engine::log::warn(kWhere,
                              "the reply names a fighter that is not in the catalogue: " + chars->dump().substr(0, 40));
        }
    }
    json params = json::object();
    if (auto done = reply.find("done"); done != reply.end()) {
        // The new stats are stored before the points are read, so the count is not taken from the
        // state before the upgrade. With 2 points left destroy is true, with 0 it is false.
        if (s_.store) store().setStatsData(*done);
        const double left = s_.store ? store().getupgradePoint().value_or(0) : 0;
        params["destroy"] = left > 0;
    } else {
        engine::log::warn(kWhere, "the reply carries no stats: " + reply.dump().substr(0, 200));
        params["destroy"] = true;
    }
    if (unlocked) params["unlock"] = true;
    if (done_.spinner) {
        stopMoving(s_.ui.runtime->transitions(), done_.spinner);
        done_.spinner->setVisible(false);
    }
    leaveTo(std::move(params));
}

void LevelUpScene::onReplyTimeout() {
    replyTimer_ = 0;
    if (leaving_) return;
    // Set directly and not through leaveTo(), because this way out shows the disconnection instead
    // of the menu.
    leaving_ = true;
    engine::log::warn(kWhere, "no answer to the upgrade request");
    clearView();
    stopBlink();
    if (s_.network.showDisconnection) s_.network.showDisconnection();
}

// Sets leaving_ itself, so a caller must not set it beforehand or the scene change would be
// skipped.
void LevelUpScene::leaveTo(json params) {
    if (leaving_) return;
    leaving_ = true;
    if (manager()) manager()->gotoScene(frame::keys::MAINMENU_SCENE, "fade", kFadeMs, std::move(params));
}

// ---- hide, destroy ------------------------------------------------------------------------

void LevelUpScene::stopBlink() {
    if (blinkGroup_ && s_.ui.runtime) stopMoving(s_.ui.runtime->transitions(), blinkGroup_);
    blinking_ = false;
}

// Several ways out lead here, some of them one after another, so the view class is cleared only if
// that has not happened yet.
void LevelUpScene::clearView() {
    if (done_.spinner && s_.ui.runtime) stopMoving(s_.ui.runtime->transitions(), done_.spinner);
    if (ui_ && !ui_->isCleared()) ui_->clear();
}

// The view is cleared as the hiding begins, while the blink runs on until it is complete. With no
// points left, or no store to ask, the scene is then removed; otherwise it is kept.
void LevelUpScene::hide(engine::scene::ScenePhase phase) {
    if (phase == engine::scene::ScenePhase::Will) {
        clearView();
        return;
    }
    stopBlink();
    const double left = s_.store ? store().getupgradePoint().value_or(0) : 0;
    if (!(left > 0) && manager()) manager()->removeScene(sceneName());
}

// The timers and tweens are stopped while their objects are still held, and the guard ends last.
void LevelUpScene::destroy() {
    clearView();
    stopBlink();
    life_.end();
}

}  // namespace screens
