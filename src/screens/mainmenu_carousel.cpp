/*
 * Shows the menu's fighters in a row that moves one place at a time and keeps Start, Reconnect,
 * the lock tip or the purchase in step with the fighter in the middle. Construction builds texts,
 * scroll area and entries in that order, then centres a fighter or celebrates a newly unlocked
 * one. Arrows, drags and focusOn all end in swipeRight or swipeLeft, which store the new place in
 * ui_.sx and pass it to centreFighter. Frame callbacks advance the skeletons with a step picked
 * from the measured frame rate. Deferred callbacks that capture this go through life_.guard, and
 * stop() ends life_ before it cancels tweens and frame callbacks.
 */
#include "screens/mainmenu_carousel.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/display/transition.h"
#include "engine/storage/preferences.h"
#include "frame/audio_manager.h"
#include "frame/set_get_class.h"
#include "screens/main_menu_ui_class.h"
#include "screens/view_parts.h"

namespace screens {

namespace d = engine::display;
using frame::AudioManager;
using frame::AudioOptions;

namespace {
const char* kLog = "FighterCarousel";
const char* kCharacterDir = "images/character/";
const char* kNoName = "  CHARACTER  NAME  ";
constexpr double kCentredLift = 100;  // the centred fighter's feet above the area's bottom
constexpr double kBackDrop = 150;     // the others' feet below the area's middle
constexpr double kLockLift = 30, kLockBuiltLift = 20, kLockSmall = 0.6;
constexpr double kPassiveLeft = 300, kPassiveFirst = 50, kPassivePitch = 80, kPassiveText = 85;
constexpr double kArrowOffset = 190;  // either side of the name
constexpr double kNameGap = 50;       // between the centred fighter's feet and its name
// Both times count from startCelebration, so the fighter turns black 300 ms before the unlock
// animation starts.
constexpr double kCelebrationBlackMs = 700, kCelebrationStartMs = 1000;
// Seconds per frame for the celebrated copy, whatever the frame rate; it equals the step
// stepForFrameRate gives at 60 frames a second.
constexpr double kCopyStep = 0.025;

bool listed(const std::vector<std::string>& list, const std::string& code) {
    return std::find(list.begin(), list.end(), code) != list.end();
}

// The minus sign comes from the number itself, with no plus for gains: 12 gives " 12%" and -5
// gives " -5%".
std::string percentText(int v) { return " " + std::to_string(v) + "%"; }
}  // namespace

// Turns a frame rate into the seconds an animation advances per frame. Slow frames get a larger
// step, but not the full time that passed: at 30 frames a second a frame lasts about 0.033 s and
// the step is 0.04, while at 5 it lasts 0.2 s and the step is 0.07. A rate outside the brackets,
// such as 0 or 120, takes 0.025.
double FighterCarousel::stepForFrameRate(long long fps) {
    if (fps > 50 && fps <= 65) return 0.025;
    if (fps >= 40 && fps <= 49) return 0.03;
    if (fps >= 30 && fps <= 39) return 0.04;
    if (fps >= 20 && fps <= 29) return 0.05;
    if (fps >= 10 && fps <= 19) return 0.06;
    if (fps >= 1 && fps <= 9) return 0.07;
    return 0.025;
}

FighterCarousel::FighterCarousel(MainMenuUIClass& ui, d::Group& group, ApplyPassives applyPassives,
                                 engine::widget::ButtonHandler purchase, CarouselHost host)
    : ui_(ui), applyPassives_(std::move(applyPassives)), host_(std::move(host)) {
    // The object's address makes the tag differ between carousels alive at the same time, so
    // cancelling by tag stops this one's tweens and leaves another's running.
    tag_ = "FighterCarousel#" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    ui_.characters = frame::SetGetClass(*ui_.s_.store).getCharactersList();
    ui_.NOC = ui_.characters.size();

    // An unlock code that names no fighter of the list is dropped: nothing could be celebrated.
    if (host_.preferences) {
        // An absent value or the number 0 means that no unlock is waiting. Zero is also what gets
        // saved when a code is dropped here or its celebration ends.
        if (auto v = host_.preferences->getValue("unlockID"); v && !(v->is_number() && v->get<double>() == 0)) {
            const std::string code = v->is_string() ? v->get<std::string>() : "";
            const bool known = std::any_of(ui_.characters.begin(), ui_.characters.end(),
                                           [&](const frame::CharacterEntry* c) { return c->short_ == code; });
            if (known) unlockCode_ = code;
            else {
                engine::log::warn(kLog, "the unlocked fighter " + v->dump() + " is not in the list; dropped");
                host_.preferences->save({{"unlockID", 0}});
            }
        }
    }
    if (!unlockCode_.empty()) unlockAnimation = buildUnlockSkeleton(group);
    // The order matters: buildScrollArea reads the place of charName and connects purchaseButton,
    // both made by buildTexts, and buildEntries needs the scroll area and its height.
    buildTexts(group);
    buildScrollArea(group, std::move(purchase));
    buildEntries();
    // The area takes every touch on it: what stands in Start's place lies above it.
    for (const std::shared_ptr<d::Object>& o :
         {std::shared_ptr<d::Object>(ui_.startBtn), std::shared_ptr<d::Object>(lockTip.group),
          std::shared_ptr<d::Object>(charPurchaseGrp),
          ui_.reconnectBtnGroup ? std::shared_ptr<d::Object>(ui_.reconnectBtnGroup->group) : nullptr})
        if (o) o->toFront();
    if (ui_.s_.runtime)
        ui_.spineAnimationGameLoop = ui_.s_.runtime->frameEvents().add(life_.guard([this](const engine::FrameEvent& e) {
            (void)e;
            onFrame();
        }));
    // The celebration centres the unlocked fighter itself, so the last played one is not looked up
    // in this case.
    if (!unlockCode_.empty()) {
        startCelebration(group, unlockCode_);
        return;
    }
    // If the remembered code is no longer in the list, focusOn falls back to the first fighter.
    std::string last = MainMenuUIClass::kDefaultFighter;
    if (host_.preferences)
        if (auto v = host_.preferences->getValue("lastPlayed"); v && v->is_string()) last = v->get<std::string>();
    focusOn(last);
}

FighterCarousel::~FighterCarousel() { stop(); }

// Ends life_ first, then takes back what was handed to the runtime. The loop ids are set to 0 at
// the end, so the destructor can run this again after an earlier stop() without removing a
// callback twice.
void FighterCarousel::stop() {
    life_.end();
    if (auto* rt = ui_.s_.runtime) {
        rt->transitions().cancelTag(tag_);
        if (ui_.spineAnimationGameLoop) rt->frameEvents().remove(ui_.spineAnimationGameLoop);
        if (ui_.spineAnimationGameLoop2) rt->frameEvents().remove(ui_.spineAnimationGameLoop2);
    }
    ui_.spineAnimationGameLoop = ui_.spineAnimationGameLoop2 = 0;
}

// Gives a reference and makes no copy here; callers fetch the list again at each use instead of
// keeping it, so a changed list shows at the next centring.
std::vector<std::string>& FighterCarousel::lockedCharacters() const {
    return frame::SetGetClass(*ui_.s_.store).getLockedcharacters();
}
std::vector<std::string>& FighterCarousel::purchasable() const {
    return frame::SetGetClass(*ui_.s_.store).getPurchasableCharacters();
}

bool FighterCarousel::isLocked(const std::string& shortCode) const { return listed(lockedCharacters(), shortCode); }

// Place and index run in opposite directions: ui_.sx of kSpacing is index 0, 0 is index 1 and
// -kSpacing is index 2. Rounding picks the nearest place. A result below 0 becomes 0, but nothing
// limits it at the upper end, so callers must check it against the list's size.
std::size_t FighterCarousel::centredIndex() const {
    const double k = std::round(1 - ui_.sx / kSpacing);
    return k < 0 ? 0 : std::size_t(k);
}

// Without a runtime there are no timers, and fn is dropped without being called.
void FighterCarousel::later(double ms, std::function<void()> fn) {
    if (ui_.s_.runtime) ui_.s_.runtime->timers().after(ms, life_.guard(std::move(fn)));
}

void FighterCarousel::playSelection() {
    if (host_.audio)
        host_.audio->playSound(AudioManager::PLAYER_SELECTION, AudioOptions{kSoundVolume, 0, std::nullopt});
}

// ---- building ---------------------------------------------------------------------------

std::shared_ptr<CarouselSkeleton> FighterCarousel::buildFighterSkeleton(std::size_t index, bool atCatalogueScale,
                                                                        d::Group* parent) {
    // Returns null when a service, the atlas or the skeleton data is lacking, or the index is out
    // of range; callers must allow for an entry without a skeleton.
    auto& s = ui_.s_;
    if (!s.skeletons || !s.textures || index >= ui_.characters.size()) return nullptr;
    const frame::CharacterEntry& entry = *ui_.characters[index];
    auto atlas = s.textures->getTexture(entry.texture);
    if (!atlas) return nullptr;
    const frame::Color c = frame::SetGetClass(*s.store).getUserColor();
    s.skeletons->setSlotColor(c.r, c.g, c.b, c.a);
    // The scale is applied in one of two ways. The celebration's copy has entry.scale read into
    // its data, since its group is not scaled. A carousel fighter is read at 1, and its group is
    // scaled to entry.scale when it is centred; using both would apply the scale twice.
    auto data = s.skeletons->readSkeletonData(kCharacterDir + entry.json, atCatalogueScale ? entry.scale : 1);
    if (!data) return nullptr;
    auto out = std::make_shared<CarouselSkeleton>();
    out->skeleton = s.skeletons->newSkeleton(data, parent);
    auto sheet = atlas->getImageSheet();
    out->skeleton->setImageFactory([sheet](const engine::skeleton::RegionAttachment& att) {
        return d::Image::fromSheet(nullptr, sheet, att.path);
    });
    out->skeleton->flipX = false;
    out->skeleton->setSkin(entry.skin);
    // Fighters start as black silhouettes; paint gives them their colours later, on arrival in the
    // middle if they are not locked.
    out->skeleton->color = {0, 0, 0, 1};
    out->skeleton->setToSetupPose();
    out->bounds.update(*out->skeleton);
    out->states = s.skeletons->newAnimationState(*out->skeleton);
    out->bodySlot = out->skeleton->findSlot("Head");
    return out;
}

// A null result does not cancel the celebration's set-up: startCelebration still runs and ends it
// when its timer finds no unlockAnimation.
std::shared_ptr<CarouselSkeleton> FighterCarousel::buildUnlockSkeleton(d::Group& group) {
    auto& s = ui_.s_;
    if (!s.skeletons || !s.textures || !s.stage) return nullptr;
    auto atlas = s.textures->getTexture(kUnlockAtlas);
    auto data = atlas ? s.skeletons->readSkeletonData(kUnlockSkeleton, 2) : nullptr;
    if (!data) return nullptr;
    auto out = std::make_shared<CarouselSkeleton>();
    out->skeleton = s.skeletons->newSkeleton(data, &group);
    out->skeleton->group()->setName("mainmenu.unlockAnimation");
    auto sheet = atlas->getImageSheet();
    out->skeleton->setImageFactory([sheet](const engine::skeleton::RegionAttachment& att) {
        return d::Image::fromSheet(nullptr, sheet, att.path);
    });
    const double w = s.stage->viewableWidth(), h = s.stage->viewableHeight();
    // It stands over the carousel's middle.
    out->skeleton->group()->setPosition(ui_.left_ + ui_.carouselCentreX(), ui_.top_ + h * (w / h < 1.4 ? 0.755 : 0.74));
    out->skeleton->flipX = false;
    out->skeleton->setToSetupPose();
    out->states = s.skeletons->newAnimationState(*out->skeleton);
    return out;
}

void FighterCarousel::buildTexts(d::Group& group) {
    const double h = ui_.s_.stage ? ui_.s_.stage->viewableHeight() : 1080;
    const double cx = ui_.left_ + ui_.carouselCentreX();
    charName = ui_.makeText(group, kNoName, 65, cx, ui_.top_ + kNameY * h, "mainmenu.charName");

    // The tip and the purchase stand where Start does, which they replace.
    const auto start = ui_.startPlace();
    auto [tipW, tipH] = ui_.frameSize("Unlocktipbase");
    // Keeps the tip's right edge at least 8 inside ui_.right_. With a right edge of 1920 and a tip
    // 500 wide, the centre goes no further than 1920 - 250 - 8 = 1662, even if Start's centre lies
    // beyond that.
    const double tipX = std::min(start.x, ui_.right_ - tipW / 2 - 8);
    (void)tipH;
    lockTip.group = d::Group::create(&group);
    lockTip.group->setName("mainmenu.lockTip");
    auto& tg = *lockTip.group;
    lockTip.base = ui_.image(tg, "Unlocktipbase", tipX, start.y, "mainmenu.lockTip.base");
    lockTip.glow = ui_.image(tg, "Unlocktipglow", tipX, start.y, "mainmenu.lockTip.glow");
    lockTip.icon = ui_.image(tg, "damageicon", tipX - 160, start.y, "mainmenu.lockTip.icon");
    lockTip.text = ui_.makeText(tg, "Unlock  at", 50, tipX + 5, start.y, "mainmenu.lockTip.text");
    lockTip.value = ui_.makeText(tg, "30", 50, tipX + 165, start.y, "mainmenu.lockTip.value");
    lockTip.group->setVisible(false);

    charPurchaseGrp = d::Group::create(&group);
    charPurchaseGrp->setName("mainmenu.charPurchaseGrp");
    purchaseGlow = ui_.image(*charPurchaseGrp, "Purchasglow", start.x, start.y, "mainmenu.charPurchaseGrp.glow");
    purchaseButton =
        ui_.button(*charPurchaseGrp, "Purchaseup", "Purchasedown", start.x, start.y, "mainmenu.charPurchaseGrp.button");
    // The price stands above its button.
    const double buttonTop = purchaseButton ? start.y - purchaseButton->height() / 2 : start.y - 60;
    priceText = ui_.makeText(*charPurchaseGrp, "250", 65, start.x, buttonTop - 45, "mainmenu.charPurchaseGrp.price");
    charPurchaseGrp->setVisible(false);
}

void FighterCarousel::buildScrollArea(d::Group& group, engine::widget::ButtonHandler purchase) {
    auto& s = ui_.s_;
    // Connected before the early return below, because the purchase button works without a scroll
    // area. If input or stage is lacking, no area is made, buildEntries adds nothing and
    // centreFighter returns at once.
    if (purchaseButton) purchaseButton->setOnRelease(std::move(purchase));
    if (!s.input || !s.stage) return;
    areaWidth_ = 0.55 * s.stage->viewableWidth();
    areaHeight_ = 0.55 * s.stage->viewableHeight();
    areaX_ = ui_.left_ + ui_.carouselCentreX();
    // The centred fighter's feet stand a little above its name.
    areaY_ = charName ? charName->y() - kNameGap + kCentredLift - areaHeight_ / 2 : ui_.top_ + areaHeight_ / 2;
    engine::widget::ScrollViewOptions o;
    o.x = areaX_;
    o.y = areaY_;
    o.width = areaWidth_;
    o.height = areaHeight_;
    o.hideBackground = true;
    // With the view locked, a drag is read by onSwipeTouch and turned into moves of one whole
    // place through scrollToPosition.
    o.isLocked = true;
    o.leftPadding = o.rightPadding = 0.35 * areaWidth_;
    o.listener = life_.guard([this](const d::TouchEvent& e) { onSwipeTouch(e); });
    scrollArea = engine::widget::ScrollView::create(&group, *s.input, std::move(o));
    scrollArea->setName("mainmenu.charScrollArea");

    const double nameY = charName ? charName->y() : areaY_;
    // Builds one arrow: the sound comes on press, the move on release. ui_.sx is read at the
    // release, so the move starts from the place current at that time.
    auto arrow = [&](double x, const char* name, bool towardsFirst) {
        auto b = ui_.button(group, "arrowup", "arrowdown", x, nameY, name);
        if (!b) return b;
        b->setOnEvent(life_.guard([this](const engine::widget::ButtonEvent& e) {
            if (e.phase == d::TouchPhase::Began) playSelection();
        }));
        b->setOnRelease(life_.guard([this, towardsFirst](const engine::widget::ButtonEvent&) {
            if (towardsFirst) swipeRight(ui_.sx);
            else swipeLeft(ui_.sx);
        }));
        return b;
    };
    buttonL = arrow(areaX_ - kArrowOffset, "mainmenu.buttonL", true);
    // Both arrows use the same art; the negative x scale mirrors it for the left one.
    if (buttonL) buttonL->setScale(-1, 1);
    buttonR = arrow(areaX_ + kArrowOffset, "mainmenu.buttonR", false);
}

// Adds one element per character even when its skeleton could not be built, because
// scroll_Elements[i] and ui_.characters[i] must stand for the same fighter throughout.
void FighterCarousel::buildEntries() {
    if (!scrollArea) return;
    auto& content = *scrollArea->content();
    const double mid = areaHeight_ / 2;
    for (std::size_t i = 0; i < ui_.characters.size(); ++i) {
        const frame::CharacterEntry& entry = *ui_.characters[i];
        const std::string name = "mainmenu.scroll_Elements." + std::to_string(i);
        ScrollElement el;
        el.char_ = buildFighterSkeleton(i, false, &content);
        if (el.char_) {
            auto g = el.char_->skeleton->group();
            g->setName(name + ".char");
            g->setPosition(entryX(i), mid + kBackDrop);
            frame::setAnimationByName(*el.char_->states, 0, "Idle1", true, {});
            if (i == 1) {
                // The second stands centred until the first centring.
                g->setPosition(entryX(i), areaHeight_ - kCentredLift);
                // centreFighter recognises an enlarged fighter by a group scale above 1, so this
                // scale is also what lets the first centring shrink it again.
                g->setScale(entry.scale, entry.scale);
                el.char_->skeleton->setToSetupPose();
                paint(*el.char_, 1);
                if (charName) charName->setText(entry.name);
            }
        }
        // The glow shines behind the padlock.
        el.lockedGlow = ui_.image(content, "Lockglow", entryX(i), mid - kLockBuiltLift, name + ".lockedGlow");
        el.locked = ui_.image(content, "Lockbase", entryX(i), mid - kLockBuiltLift, name + ".locked");
        for (const auto& img : {el.locked, el.lockedGlow})
            if (img) {
                img->setScale(kLockSmall, kLockSmall);
                img->setVisible(false);
            }
        // The row advances in the loop's header, so a passive with value 0 is skipped but leaves
        // its gap. With mid at 297 the rows are 247, 327 and 407; if the second value is 0, the
        // third still stands at 407.
        double y = mid - kPassiveFirst;
        for (std::size_t p = 0; p < entry.passive.size(); ++p, y += kPassivePitch) {
            const auto& passive = entry.passive[p];
            if (passive.val == 0) continue;
            CarouselPassive cp;
            const std::string pn = name + ".passive." + std::to_string(p);
            cp.icon = ui_.image(content, passive.icon, entryX(i) - kPassiveLeft, y, pn + ".icon");
            cp.val = ui_.makeText(content, percentText(passive.val), 45, entryX(i) - kPassiveLeft + kPassiveText, y,
                                  pn + ".val", 0);
            if (cp.val) cp.val->setFill(passive.val > 0 ? d::Color{0, 1, 0, 1} : d::Color{1, 0, 0, 1});
            if (cp.icon) cp.icon->setVisible(false);
            if (cp.val) cp.val->setVisible(false);
            // Only passives with a value other than 0 get here, so a non-empty list later means
            // there is something to show.
            el.passive.push_back(std::move(cp));
        }
        scroll_Elements.push_back(std::move(el));
    }
}

// ---- moving -----------------------------------------------------------------------------

void FighterCarousel::swipeRight(double position) {
    if (position >= kSpacing) return;
    ui_.sx = position + kSpacing;
    centreFighter(ui_.sx);
    if (scrollArea) scrollArea->scrollToPosition(ui_.sx, kMoveMs);
}

void FighterCarousel::swipeLeft(double position) {
    // The place of the last fighter: with five it is -3 * kSpacing, which centreFighter turns into
    // index 1 + 3 = 4. With fewer than two the limit is kSpacing, so no move left is made from
    // there.
    const double last = ui_.NOC && *ui_.NOC >= 2 ? -kSpacing * double(*ui_.NOC - 2) : kSpacing;
    if (position <= last) return;
    ui_.sx = position - kSpacing;
    centreFighter(ui_.sx);
    if (scrollArea) scrollArea->scrollToPosition(ui_.sx, kMoveMs);
}

// Returns the index of the fighter, or 0 if the code is unknown. For index 3, ui_.sx runs through
// kSpacing, 0, -kSpacing and -2 * kSpacing. Each step calls centreFighter in full, portrait
// included, and cancels the tweens of the step before, so the last step decides where things come
// to rest.
std::size_t FighterCarousel::focusOn(const std::string& shortCode) {
    std::size_t index = 0;
    for (std::size_t i = 0; i < ui_.characters.size(); ++i)
        if (ui_.characters[i]->short_ == shortCode) {
            index = i;
            break;
        }
    // One move right of the starting position centres the first fighter; then one move left per
    // place.
    swipeRight(0);
    for (std::size_t i = 0; i < index; ++i) swipeLeft(ui_.sx);
    return index;
}

// A shade of 0 gives a black silhouette and 1 the fighter's own colours; alpha stays 1 in both
// cases.
void FighterCarousel::paint(CarouselSkeleton& s, double shade) {
    s.skeleton->color = {float(shade), float(shade), float(shade), 1};
}

void FighterCarousel::showStartWhenHidden() {
    // A match that can still be rejoined keeps Reconnect in Start's place.
    const auto t = frame::SetGetClass(*ui_.s_.store).getReconnectTime();
    // Only a time above 0 brings up Reconnect; with no time, or 0, Start is shown instead.
    if (t && *t > 0) {
        if (ui_.reconnectBtnGroup && ui_.reconnectBtnGroup->group) ui_.reconnectBtnGroup->group->setVisible(true);
        return;
    }
    if (ui_.startBtn && !ui_.startBtn->isVisible()) ui_.startBtn->setVisible(true);
}

void FighterCarousel::hideStart() {
    if (ui_.startBtn) ui_.startBtn->setVisible(false);
    if (ui_.reconnectBtnGroup && ui_.reconnectBtnGroup->group) ui_.reconnectBtnGroup->group->setVisible(false);
}

// Makes the fighter at the given place the selected one, in two stages. Portrait, padlocks and
// whatever stands in Start's place change at once; colours, name and passives follow in the
// tween's onComplete, when the fighter arrives. Tweens of an earlier move are cancelled first, so
// two moves do not pull at the same groups.
void FighterCarousel::centreFighter(double position) {
    if (!ui_.s_.runtime || scroll_Elements.empty()) return;
    auto& transitions = ui_.s_.runtime->transitions();
    transitions.cancelTag(tag_);
    // Kept as a double until the range is checked, because converting a negative value to an
    // unsigned index is undefined.
    const double kk = std::round(1 - position / kSpacing);
    if (kk < 0 || kk >= double(scroll_Elements.size())) return;
    const auto target = std::size_t(kk);
    const frame::CharacterEntry& entry = *ui_.characters[target];
    ScrollElement& el = scroll_Elements[target];

    // Set for a locked fighter too, so selectedPlayer alone does not show that it may be played.
    ui_.selectedPlayer = entry.short_;
    if (host_.setPortrait) host_.setPortrait(entry.short_);

    const auto& locked = lockedCharacters();
    const bool isTargetLocked = listed(locked, entry.short_);
    // Every padlock is set anew, not just the target's, so that refresh() shows changes to the
    // locked list across the whole row.
    for (std::size_t i = 0; i < scroll_Elements.size(); ++i) {
        const bool l = listed(locked, ui_.characters[i]->short_);
        for (const auto& img : {scroll_Elements[i].locked, scroll_Elements[i].lockedGlow})
            if (img) img->setVisible(l);
    }
    // The blinking is started by the host, which is not given tag_, so cancelling by tag cannot be
    // relied on to stop it. Alpha goes back to 1 before a new blink, since the old one may have
    // stopped half faded.
    if (lockTip.glow) d::cancelTransitions(transitions, *lockTip.glow);
    if (isTargetLocked) {
        if (host_.setPortrait) host_.setPortrait("locked");
        hideStart();
        if (entry.unlock && lockTip.icon && ui_.MainMenu_texture)
            if (auto f = ui_.MainMenu_texture->getFrameIndex(entry.unlock->stat))
                lockTip.icon->setFrame(ui_.sheet_MENU, *f);
        if (entry.unlock && lockTip.value) lockTip.value->setText(entry.unlock->v);
        if (lockTip.glow) {
            lockTip.glow->setAlpha(1);
            if (host_.blink) host_.blink(lockTip.glow);
        }
        if (charPurchaseGrp) charPurchaseGrp->setVisible(false);
        if (lockTip.group) lockTip.group->setVisible(true);
    } else {
        if (lockTip.group) lockTip.group->setVisible(false);
        if (charPurchaseGrp) charPurchaseGrp->setVisible(false);
        showStartWhenHidden();
    }

    if (purchaseGlow) {
        d::cancelTransitions(transitions, *purchaseGlow);
        purchaseGlow->setAlpha(1);
    }
    // Comes after the locked branch and overrides it: a fighter on both lists keeps its padlock
    // and the "locked" portrait, but the purchase replaces the lock tip.
    if (listed(purchasable(), entry.short_)) {
        if (lockTip.group) lockTip.group->setVisible(false);
        hideStart();
        if (entry.cost > 0 && priceText) priceText->setText(std::to_string(entry.cost));
        if (purchaseGlow && host_.blink) host_.blink(purchaseGlow);
        if (charPurchaseGrp) charPurchaseGrp->setVisible(true);
    }

    const double mid = areaHeight_ / 2;
    // Padlock and glow move together, at full size for the centred fighter and at 0.6 for one
    // leaving the middle.
    auto moveLock = [&](ScrollElement& e, std::size_t i, double scale, double y) {
        for (const auto& img : {e.locked, e.lockedGlow}) {
            d::TweenOptions o;
            o.time = kMoveMs;
            o.tag = tag_;
            d::transitionTo(transitions, img, d::TweenTo{.x = entryX(i), .y = y, .xScale = scale, .yScale = scale}, o);
        }
    };
    moveLock(el, target, 1, mid - kLockLift);
    if (el.char_) {
        d::TweenOptions o;
        o.time = kMoveMs;
        o.tag = tag_;
        o.onComplete = life_.guard([this, target] {
            if (target >= scroll_Elements.size() || !scroll_Elements[target].char_) return;
            ScrollElement& e = scroll_Elements[target];
            const frame::CharacterEntry& c = *ui_.characters[target];
            // Looked up again on arrival, because the store's list may have changed while the
            // tween ran.
            const bool nowLocked = isLocked(c.short_);
            paint(*e.char_, nowLocked ? 0 : 1);
            e.char_->skeleton->setToSetupPose();
            frame::setAnimationByName(*e.char_->states, 0, "Idle2", true, {});
            if (charName) charName->setText(c.name);
            // Called with false for every arrival, and with true afterwards only for an unlocked
            // fighter that has passives to show. Keep this order, or the false call would come
            // last.
            if (applyPassives_) applyPassives_(target, false);
            if (!e.passive.empty() && !nowLocked) {
                for (auto& p : e.passive) {
                    if (p.icon) p.icon->setVisible(true);
                    if (p.val) p.val->setVisible(true);
                }
                if (applyPassives_) applyPassives_(target, true);
            }
        });
        d::transitionTo(transitions, el.char_->skeleton->group(),
                        d::TweenTo{.y = areaHeight_ - kCentredLift, .xScale = entry.scale, .yScale = entry.scale},
                        std::move(o));
    }

    for (std::size_t i = 0; i < scroll_Elements.size(); ++i) {
        ScrollElement& e = scroll_Elements[i];
        // Finds the fighters to shrink by size, not by remembering the previous target. One whose
        // shrinking was interrupted at 1.3 is still above 1 and is picked up by the next move,
        // while those at rest on 1 are left alone.
        if (i == target || !e.char_ || e.char_->skeleton->group()->xScale() <= 1) continue;
        // The leaving fighter's passives disappear at the start of the move; the new one's appear
        // only on its arrival, so the two sets do not overlap.
        for (auto& p : e.passive) {
            if (p.icon) p.icon->setVisible(false);
            if (p.val) p.val->setVisible(false);
        }
        moveLock(e, i, kLockSmall, mid);
        d::TweenOptions o;
        o.time = kMoveMs;
        o.tag = tag_;
        o.onComplete = life_.guard([this, i] {
            if (i >= scroll_Elements.size() || !scroll_Elements[i].char_) return;
            auto& s = *scroll_Elements[i].char_;
            paint(s, 0);
            s.skeleton->setToSetupPose();
            frame::setAnimationByName(*s.states, 0, "Idle1", true, {});
        });
        d::transitionTo(transitions, e.char_->skeleton->group(),
                        d::TweenTo{.y = mid + kBackDrop, .xScale = 1.0, .yScale = 1.0}, std::move(o));
    }
}

void FighterCarousel::refresh() {
    // Centring the same place again reads the store's lists anew.
    centreFighter(ui_.sx);
}

// A drag moves one place per direction. After a move to the right fR is 0, so dragging further
// right does nothing more; ui_.tx is now the point of that move, and going back by kSwipe from
// there moves left and frees the right again. A new touch frees both.
void FighterCarousel::onSwipeTouch(const d::TouchEvent& e) {
    if (e.phase == d::TouchPhase::Began) {
        ui_.tx = e.x;
        ui_.fR = ui_.fL = 1;
        return;
    }
    if (e.phase != d::TouchPhase::Moved) return;
    const double dx = e.x - ui_.tx;
    if (dx >= kSwipe && ui_.fR == 1) {
        playSelection();
        ui_.fR = 0;
        ui_.fL = 1;
        ui_.tx = e.x;
        swipeRight(ui_.sx);
    } else if (dx <= -kSwipe && ui_.fL == 1) {
        playSelection();
        ui_.fL = 0;
        ui_.fR = 1;
        ui_.tx = e.x;
        swipeLeft(ui_.sx);
    }
}

// ---- the frame loops --------------------------------------------------------------------

long long FighterCarousel::measureFps() {
    // Each call replaces ui_.prevTime, which both frame loops share, so the rate covers the time
    // since the last call from either loop. A gap of 25 ms gives 40, for which stepForFrameRate
    // returns 0.03.
    const double now = ui_.s_.runtime ? ui_.s_.runtime->clock().engineMs() : 0;
    const double dt = now - ui_.prevTime;
    ui_.prevTime = now;
    // Two frames at the same time give no rate; the step table then takes its default.
    if (dt <= 0) return 0;
    return static_cast<long long>(std::floor(1000 / dt));
}

// Time is advanced first, then the pose is applied to the bones, and only then are world
// transforms computed from them; another order would draw an outdated pose. The bounds are taken
// before this, so they describe the pose of the previous step.
void FighterCarousel::step(CarouselSkeleton& s, double seconds) {
    s.bounds.update(*s.skeleton);
    s.states->update(seconds);
    s.states->apply(*s.skeleton);
    s.skeleton->updateWorldTransform();
}

void FighterCarousel::onFrame() {
    const double seconds = stepForFrameRate(measureFps());
    for (auto& e : scroll_Elements)
        if (e.char_) step(*e.char_, seconds);
}

// Runs beside onFrame, not instead of it, so the carousel's own fighters keep moving during the
// celebration.
void FighterCarousel::onCelebrationFrame() {
    ui_.lastTime = ui_.s_.runtime ? ui_.s_.runtime->clock().engineMs() : 0;
    if (unlockAnimation) step(*unlockAnimation, stepForFrameRate(measureFps()));
    if (unLockchar) step(*unLockchar, kCopyStep);
}

// ---- the unlock celebration -------------------------------------------------------------

void FighterCarousel::startCelebration(d::Group& group, const std::string& shortCode) {
    // Darkens the screen, centres the fighter and prepares a hidden copy over the unlock
    // animation. After 700 ms the carousel's fighter turns black; after 1000 ms Unlockhero1 plays,
    // then the copy appears and Unlockhero2 plays, and endCelebration clears up.
    auto& s = ui_.s_;
    if (s.stage) {
        const auto& area = s.stage->area();
        const double w = s.stage->viewableWidth(), h = s.stage->viewableHeight();
        invisibleArea = d::Rect::create(&group, area.screenOriginX() + w / 2, area.screenOriginY() + h / 2, w, h);
        invisibleArea->setFill({0, 0, 0, 1});
        invisibleArea->setAlpha(0.8);
        invisibleArea->setName("mainmenu.invisibleArea");
        // Returning true claims the touch, so that the menu beneath the dark sheet is not operated
        // meanwhile.
        invisibleArea->addTouchListener([](const d::TouchEvent&) { return true; });
        if (charName) charName->setY(ui_.top_ + kNameYCelebrating * h);
    }
    const std::size_t k = focusOn(shortCode);
    unLockchar = buildFighterSkeleton(k, true, &group);
    if (unLockchar && unlockAnimation) {
        auto g = unLockchar->skeleton->group();
        g->setName("mainmenu.unLockchar");
        g->setPosition(unlockAnimation->skeleton->group()->x(), unlockAnimation->skeleton->group()->y());
        paint(*unLockchar, 1);
        g->setVisible(false);
    }
    bringCelebrationToFront();

    // The centring's onComplete paints an unlocked fighter in full colour, so the blackening has
    // to come after it. This holds only while kMoveMs is shorter than this delay.
    later(kCelebrationBlackMs, [this, k] {
        if (k < scroll_Elements.size() && scroll_Elements[k].char_) paint(*scroll_Elements[k].char_, 0);
    });
    later(kCelebrationStartMs, [this, shortCode] {
        std::size_t m = 0;
        for (std::size_t i = 0; i < ui_.characters.size(); ++i)
            if (ui_.characters[i]->short_ == shortCode) {
                m = i;
                break;
            }
        // Until this loop is added, neither the unlock animation nor the copy advances.
        if (ui_.s_.runtime)
            ui_.spineAnimationGameLoop2 = ui_.s_.runtime->frameEvents().add(
                life_.guard([this](const engine::FrameEvent&) { onCelebrationFrame(); }));
        if (!unlockAnimation) {
            // Without its art the celebration has nothing to show: it ends at once.
            endCelebration(m);
            return;
        }
        frame::ListenerTable first;
        first.onStart = life_.guard([this, m](int) {
            if (host_.audio)
                host_.audio->playSound(AudioManager::HERO_UNLOCK_SOUND, AudioOptions{kSoundVolume, 0, std::nullopt});
            if (m >= scroll_Elements.size()) return;
            auto& e = scroll_Elements[m];
            for (const auto& img : {e.locked, e.lockedGlow})
                if (img) img->setVisible(false);
            // The carousel's fighter makes room for the copy, which stands at the unlock
            // animation's position; endCelebration makes it visible again.
            if (e.char_) e.char_->skeleton->group()->setVisible(false);
        });
        first.onComplete = life_.guard([this, m](int, int) {
            // The timer lets the animation state return from its own callback before animations
            // are changed. The next one is set on the same state that has just reported its end.
            later(1, [this, m] {
                if (unLockchar) {
                    frame::setAnimationByName(*unLockchar->states, 0, "Idle2", true, {});
                    unLockchar->skeleton->group()->setVisible(true);
                }
                // Painted while still hidden, so the fighter is already in colour when
                // endCelebration shows it.
                if (m < scroll_Elements.size() && scroll_Elements[m].char_) paint(*scroll_Elements[m].char_, 1);
                later(1, [this, m] {
                    frame::ListenerTable second;
                    second.onComplete =
                        life_.guard([this, m](int, int) { later(1, [this, m] { endCelebration(m); }); });
                    // If the animation cannot be played, no onComplete will come, so the
                    // celebration is ended here; otherwise the dark sheet would stay up.
                    if (!playAnimation(*unlockAnimation->states, 0, "Unlockhero2", false, second)) endCelebration(m);
                });
            });
        });
        if (!playAnimation(*unlockAnimation->states, 0, "Unlockhero1", false, first)) endCelebration(m);
    });
}

// Each toFront puts its object above the ones before, so the order of the calls is the stacking:
// dark sheet, animation, copy, name.
void FighterCarousel::bringCelebrationToFront() {
    if (invisibleArea) invisibleArea->toFront();
    if (unlockAnimation) unlockAnimation->skeleton->group()->toFront();
    if (unLockchar) unLockchar->skeleton->group()->toFront();
    if (charName) charName->toFront();
}

// Can be reached by several paths; invisibleArea serves as the sign that the celebration is still
// open, and a call after its reset does nothing.
void FighterCarousel::endCelebration(std::size_t m) {
    if (!invisibleArea) return;  // ended already
    const double h = ui_.s_.stage ? ui_.s_.stage->viewableHeight() : 1080;
    if (unlockAnimation) unlockAnimation->skeleton->group()->setVisible(false);
    if (charName) charName->setY(ui_.top_ + kNameY * h);
    if (ui_.s_.runtime && ui_.spineAnimationGameLoop2)
        ui_.s_.runtime->frameEvents().remove(ui_.spineAnimationGameLoop2);
    ui_.spineAnimationGameLoop2 = 0;
    swipeRight(ui_.sx);
    swipeLeft(ui_.sx);
    // Saved before leaveForLevelUp, because a true result returns early; with the code still
    // stored, the next carousel would celebrate again.
    if (host_.preferences) host_.preferences->save({{"unlockID", 0}});
    unlockCode_.clear();
    // When the host leaves for the level-up, the dark sheet stays over the menu and no rating is
    // offered.
    if (host_.leaveForLevelUp && host_.leaveForLevelUp()) return;
    invisibleArea->removeSelf();
    invisibleArea.reset();
    if (unLockchar) unLockchar->skeleton->group()->setVisible(false);
    if (m < scroll_Elements.size() && scroll_Elements[m].char_)
        scroll_Elements[m].char_->skeleton->group()->setVisible(true);
    if (host_.offerRating) host_.offerRating();
}

}  // namespace screens
