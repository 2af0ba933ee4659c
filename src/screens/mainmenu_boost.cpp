// The main menu's boost: the offer under the profile corner, the post-match experience pop-up that
// replays the match's gain level by level, the Boost request and the bar's animation after it.
// The view builders (createBoostbuttonSet, createBoostPopUp) come first, the scene's handlers after.
#include <cmath>

#include "engine/core/numbers.h"
#include "engine/display/transition.h"
#include "engine/storage/preferences.h"
#include "frame/module_keys.h"
#include "screens/mainmenu_scene.h"
#include "screens/view_parts.h"

namespace screens {

namespace d = engine::display;
using frame::AudioManager;
using frame::AudioOptions;
using nlohmann::json;

namespace {
const AudioOptions kOnce{0.8, 0, std::nullopt};
// The step is the amount divided by this and rounded down: 1000 gives 33, and the 31st tick passes
// 1000 with 1023.
constexpr int kCountTicks = 30;  // a figure counts up in about this many ticks
constexpr int kMostTicks = 100;  // and never in more
constexpr double kTickMs = 10;
// Repeated from main_menu_ui_class.cpp, where the constants are local to that file, so a change
// has to be made in both.
constexpr double kMargin = 24, kGap = 20;  // as the rest of the menu

std::string whole(double v) { return engine::numberText(std::round(v)); }
std::string padded(double v) { return "  " + whole(v) + "  "; }

// Accepts nothing but a JSON true: a 1 or the string "true" counts as refused. A reply that is not
// an object finds no key and is refused as well.
bool doneTrue(const json& reply) {
    auto it = reply.find("done");
    return it != reply.end() && it->is_boolean() && it->get<bool>();
}
// Absent, non-numeric and non-finite values all become nullopt; integers are converted to double.
std::optional<double> numberIn(const json& reply, const char* key) {
    auto it = reply.find(key);
    if (it == reply.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}
}  // namespace

// ---- view -------------------------------------------------------------------------------

BoostButtonSet MainMenuUIClass::createBoostbuttonSet(d::Group& group, engine::widget::ButtonHandler handler) {
    // Hangs under the profile plate: the top edge is ph + kGap below top_ and the left edge is on
    // the margin. The glow is created before the button so that it lies behind it. The group stays
    // hidden until showBoostOffer().
    BoostButtonSet b;
    b.group = d::Group::create(&group);
    b.group->setName("mainmenu.boostSet");
    auto& g = *b.group;
    auto [pw, ph] = frameSize("profilebase");
    auto [w, h] = frameSize("boostup");
    const double x = left_ + kMargin + w / 2, y = top_ + ph + kGap + h / 2;
    b.glow = image(g, "boostglow", x, y, "mainmenu.boostSet.glow");
    if (b.glow) b.glow->setAlpha(0.8);
    b.button = button(g, "boostup", "boostdown", x, y, "mainmenu.boostSet.button");
    if (b.button) b.button->setOnEvent(std::move(handler));
    // The offer's words and price beside the button.
    b.boostText = makeText(g, "  GAIN  2X  XP  ", 38, x + w / 2, y - 22, "mainmenu.boostSet.boostText", 0);
    b.gemCostText = makeText(g, "  0  ", 38, x + w / 2, y + 22, "mainmenu.boostSet.gemCostText", 0);
    b.group->setVisible(false);
    (void)pw;
    return b;
}

// Lays out the whole pop-up around the centre of the visible area and leaves both groups hidden.
// The texts get starting figures from popUpValues(); showBoostPopup() and the fill steps overwrite
// them later.
BoostPopUp MainMenuUIClass::createBoostPopUp(d::Group& group, engine::widget::ButtonHandler boost,
                                             engine::widget::ButtonHandler later, const BoostPopUpValues& v) {
    BoostPopUp p;
    const auto& atlas = BoostPopUp_texture;
    const double cx = (left_ + right_) / 2, cy = (top_ + bottom_) / 2;
    p.group1 = d::Group::create(&group);
    p.group1->setName("mainmenu.boostPopUp");
    p.group2 = d::Group::create(&group);
    p.group2->setName("mainmenu.boostPopUp.front");
    auto& g1 = *p.group1;
    auto& g2 = *p.group2;
    const std::string n = "mainmenu.boostPopUp.";

    p.frame = image(g1, "popupbaseboost", cx, cy, n + "frame", atlas);
    // The label ends at cx and the value starts there, so the pair stays joined while the figure
    // counts up. The other label and value pairs below work the same way.
    p.xpGained_Text = makeText(g1, "  Xp  Gained  :  ", 35, cx, cy - 240, n + "xpGained_Text", 1);
    p.xpGained_Value = makeText(g1, whole(v.gXP), 35, cx, cy - 240, n + "xpGained_Value", 0);

    // The bar covers cy - 90 to cy - 14, and the figures, tip and boost lines are measured down
    // from it: cy + 26, cy + 96 and cy + 156.
    const double barW = 756, barH = 76, barTop = cy - 90;
    frame::ProgressBarOptions o;
    o.texture = atlas;
    o.empty = "levelbase2";
    o.full = "levelbar2";
    o.red = o.green = "levelbarboosted2";
    o.defaultProgress = o.defaultRed = o.defaultGreen = 0;
    o.x = cx - barW / 2;
    o.y = barTop;
    o.name = "Boost";
    // Tested here because bar() would otherwise put the menu's atlas in place of an absent one.
    p.ProgressBar = atlas ? bar(g1, o) : nullptr;

    p.Text1 = makeText(g1, "  Level  ", 28, cx - barW / 2 + 40, barTop - 70, n + "Text1");
    p.currentLevel_Text = makeText(g1, padded(v.cLvl), 55, cx - barW / 2 + 40, barTop - 30, n + "currentLevel_Text");
    p.Text2 = makeText(g1, "  Level  ", 28, cx + barW / 2 - 40, barTop - 70, n + "Text2");
    p.nextLevel_Text = makeText(g1, padded(v.nLvl), 55, cx + barW / 2 - 40, barTop - 30, n + "nextLevel_Text");
    const double figuresY = barTop + barH + 40;
    p.slash_Text = makeText(g1, "  /  ", 45, cx, figuresY, n + "slash_Text");
    // Half the slash's real width, so that the earned figure ends and the level's figure starts
    // right at its sides whatever the font.
    const double half = p.slash_Text ? p.slash_Text->width() / 2 : 20;
    p.xp_Text = makeText(g1, whole(v.xp), 45, cx - half, figuresY, n + "xp_Text", 1);
    p.lvlxp_Text = makeText(g1, whole(v.lvlXP), 45, cx + half, figuresY, n + "lvlxp_Text", 0);
    p.tipText = makeText(g1, "  Boost  To  Gain  2x  More  Experience  ", 40, cx, figuresY + 70, n + "tipText");
    p.boostXP_Text = makeText(g1, "  2X  Boost  Xp :  +", 43, cx + 60, figuresY + 130, n + "boostXP_Text", 1);
    p.boostXP_Value = makeText(g1, whole(v.boostXP), 43, cx + 60, figuresY + 130, n + "boostXP_Value", 0);
    for (const auto& t : {p.boostXP_Text, p.boostXP_Value})
        if (t) t->setFill({1, 1, 0, 1});

    // Lives in the second group to lie above the bar, unlike the profile corner's glow, which is
    // created under its bar.
    p.levelBarGlow = image(g2, "levelbaseboost2", cx, barTop + barH / 2, n + "levelBarGlow", atlas);
    if (p.levelBarGlow) p.levelBarGlow->setAlpha(0.8);
    const double buttonsY = cy + 245, boostX = cx - 170;
    p.glow = image(g2, "boostglow2", boostX, buttonsY, n + "glow", atlas);
    if (p.glow) p.glow->setAlpha(0.8);
    p.button = button(g2, "boostup2", "boostdown2", boostX, buttonsY, n + "button", atlas);
    if (p.button) p.button->setOnEvent(std::move(boost));
    // The price ends just left of its button.
    const double buttonHalf = p.button ? p.button->width() / 2 : 160;
    p.gemCostText = makeText(g2, padded(v.gems), 50, boostX - buttonHalf, buttonsY, n + "gemCostText", 1);
    p.laterBtn = button(g2, "laterup", "laterdown", cx + 200, buttonsY, n + "laterBtn", atlas);
    if (p.laterBtn) p.laterBtn->setOnEvent(std::move(later));
    p.group1->setVisible(false);
    p.group2->setVisible(false);
    return p;
}

// ---- the offer --------------------------------------------------------------------------

void MainmenuScene::showBoostOffer() {
    // The price is read from the store at each showing, since the text was built with a
    // placeholder 0.
    if (!mainMenuUI_) return;
    if (profile_.levelBarGlow) profile_.levelBarGlow->setVisible(true);
    if (boostSet_.gemCostText)
        boostSet_.gemCostText->setText(padded(frame::SetGetClass(*s_.ui.store).getBoostGems().value_or(0)));
    if (boostSet_.group) boostSet_.group->setVisible(true);
    if (boostSet_.glow) blink(boostSet_.glow);
}

void MainmenuScene::hideBoostOffer() {
    if (profile_.levelBarGlow) profile_.levelBarGlow->setVisible(false);
    if (boostSet_.group) boostSet_.group->setVisible(false);
    // The blink is a running transition and has to be cancelled; hiding the group alone would
    // leave it going on the hidden glow.
    if (boostSet_.glow && s_.ui.runtime) d::cancelTransitions(s_.ui.runtime->transitions(), *boostSet_.glow);
}

// Swaps the pressed button, its glow and its price for the spinner and back. popup selects which
// of the two offers is meant.
void MainmenuScene::setBusyLook(bool popup, bool busy) {
    const ButtonPtr& button = popup ? boostPopUp_.button : boostSet_.button;
    for (const std::shared_ptr<d::Object>& o :
         {std::shared_ptr<d::Object>(popup ? boostPopUp_.glow : boostSet_.glow), std::shared_ptr<d::Object>(button),
          std::shared_ptr<d::Object>(popup ? boostPopUp_.gemCostText : boostSet_.gemCostText)})
        if (o) o->setVisible(!busy);
    if (busy) {
        // The button is already hidden here but keeps its coordinates, so the spinner turns where
        // it stood.
        if (button) showSpinner(button->x(), button->y());
        else showSpinner();
    } else {
        onLeave();
    }
}

// ---- Boost ------------------------------------------------------------------------------

void MainmenuScene::onBoostEvent(const engine::widget::ButtonEvent& e, bool popup) {
    if (!popup && matchStartPending_) return;
    if (!endedInside(e)) return;
    // A second press while the first runs sends nothing.
    if (boostRunning_) return;
    boostRunning_ = true;
    if (!s_.network.isConnected || !s_.network.isConnected() || !s_.network.boost) {
        onLobbyDisconnect();
        if (s_.network.showDisconnection) s_.network.showDisconnection();
        return;
    }
    setBusyLook(popup, true);
    // A late answer only updates the store.
    const int serial = awaitReply(boostWait_, s_.boostReplyTimeoutMs, "boost", [this, popup] {
        setBusyLook(popup, false);
        boostRunning_ = false;
    });
    s_.network.boost(life_.guard([this, popup, serial](const json& reply) { onBoostReply(reply, popup, serial); }));
}

// Writes an accepted reply into the store and returns true; a refused one changes nothing. It
// touches no display object, so it also serves answers that come too late.
bool MainmenuScene::takeBoostReply(const json& reply) {
    if (!doneTrue(reply)) return false;
    frame::SetGetClass store(*s_.ui.store);
    store.setupgradePoint(numberIn(reply, "points"));
    store.setExp(numberIn(reply, "exp"));
    // The level is set from the experience just stored, so this must follow setExp().
    store.setUserLvl(store.getExp());
    store.setGems(numberIn(reply, "gems"));
    // The offer is used up, so its record goes back to zeros.
    store.setBoostData(frame::BoostRecord{0, 0, 0});
    return true;
}

void MainmenuScene::onBoostReply(const json& reply, bool popup, int serial) {
    const bool current = replyArrived(boostWait_, serial) && mainMenuUI_;
    if (!current) {
        // Too late for its animation, but the server has taken the gems: the store follows it.
        if (takeBoostReply(reply) && mainMenuUI_) {
            hideBoostOffer();
            setAttributes();
        }
        return;
    }
    if (!takeBoostReply(reply)) {
        setBusyLook(popup, false);
        boostRunning_ = false;
        return;
    }
    frame::SetGetClass store(*s_.ui.store);
    if (store.getUserLvl() == kLastLevel) {
        if (!popup && profile_.ProgressBar) profile_.ProgressBar->setProgress(100, 0, 0);
        onLeave();
        if (popup) closeBoostPopup();
        hideBoostOffer();
        if (store.getupgradePoint().value_or(0) > 0) openLevelUp();
        else boostRunning_ = false;
        if (s_.audio) s_.audio->playSound(AudioManager::BOOSTING_SOUND, kOnce);
        if (gems_.gems) gems_.gems->setText(whole(store.getGems().value_or(0)));
        return;
    }
    ShowBoostProgress(popup);
    if (s_.audio) s_.audio->playSound(AudioManager::BOOSTING_SOUND, kOnce);
}

void MainmenuScene::openLevelUp() {
    if (manager()) manager()->gotoScene(frame::keys::LEVELUP_SCENE, "fade", kFadeMs, json::object());
}

// Runs after takeBoostReply(), so the store already holds the new experience while the bar still
// shows the state before the boost. Each path ends in finishBoost(), at once when there is no bar
// to animate.
void MainmenuScene::ShowBoostProgress(bool popup) {
    Bar bar = popup ? boostPopUp_.ProgressBar : profile_.ProgressBar;
    if (!bar) {
        finishBoost();
        return;
    }
    // The level is read when the lambda is called, not when it is made; levels 7 and 8 show for a
    // player who has just reached 7.
    auto setLevelTexts = [this](const LevelProgress& lp) {
        const int level = frame::SetGetClass(*s_.ui.store).getUserLvl().value_or(0);
        if (boostPopUp_.currentLevel_Text) boostPopUp_.currentLevel_Text->setText(padded(level));
        if (boostPopUp_.nextLevel_Text) boostPopUp_.nextLevel_Text->setText(padded(level + 1));
        if (boostPopUp_.xp_Text) boostPopUp_.xp_Text->setText(whole(lp.earned));
        if (boostPopUp_.lvlxp_Text) boostPopUp_.lvlxp_Text->setText(whole(lp.span));
    };
    auto finish = viewLife_.guard([this] { finishBoost(); });
    // The green part is the preview of the boosted fill, so 100 or more means the boost carries
    // the player over the level's end.
    if (bar->getGreenProgress() >= 100) {
        // The boost completes the level: the bar runs full, empties and fills to the new level.
        bar->setGreenProgress(0);
        bar->setProgress(100, 1000, 10, viewLife_.guard([this, bar, popup, setLevelTexts, finish] {
            bar->setProgress(0, 1, 10, viewLife_.guard([this, bar, popup, setLevelTexts, finish] {
                // The corner's bar stops here, empty; finishBoost() then calls setAttributes().
                // The pop-up goes on to fill towards the new level.
                if (!popup) {
                    finish();
                    return;
                }
                if (s_.audio) s_.audio->playSound(AudioManager::LEVEL_UP, kOnce);
                // Measured against the new level, as the store was updated before the animation
                // began.
                const LevelProgress lp = levelProgress(frame::SetGetClass(*s_.ui.store));
                setLevelTexts(lp);
                bar->setProgress(lp.percent, 1000, 10, finish);
            }));
        }));
        return;
    }
    const LevelProgress lp = levelProgress(frame::SetGetClass(*s_.ui.store));
    if (popup) {
        setLevelTexts(lp);
        if (boostPopUp_.boostXP_Value)
            boostPopUp_.boostXP_Value->setText(whole(frame::SetGetClass(*s_.ui.store).getXP().value_or(0)));
    }
    // The fill is followed by the final figure, the sound and a pause of a second, so the result
    // can be read before everything closes.
    bar->setProgress(lp.percent, 1000, 10, viewLife_.guard([this, popup, lp, finish] {
        if (popup && boostPopUp_.xp_Text) boostPopUp_.xp_Text->setText(whole(lp.earned));
        if (s_.audio) s_.audio->playSound(AudioManager::BOOSTED_SOUND, kOnce);
        later(1000, finish);
    }));
}

// The common end of a boost. Closing the pop-up has to come before hiding the offer, since closing
// restarts the blink that hiding cancels.
void MainmenuScene::finishBoost() {
    closeBoostPopup();
    hideBoostOffer();
    onLeave();
    setAttributes();
    // boostRunning_ is released only when the player stays on this menu; on the way to the
    // level-up scene it keeps further presses out.
    if (frame::SetGetClass(*s_.ui.store).getupgradePoint().value_or(0) > 0) openLevelUp();
    else boostRunning_ = false;
}

// ---- the post-match pop-up --------------------------------------------------------------

std::optional<LevelProgress> MainmenuScene::previousLevelProgress() const {
    frame::SetGetClass store(*s_.ui.store);
    const auto P = store.getPreviousLvl();
    if (!P || *P < 1) return std::nullopt;
    const auto& T = frame::SetGetClass::levelXpTable();
    const double e = store.getPreviousExp().value_or(0);
    // Above 25 the bar counts as full, and the earned figure is what lies beyond the table's entry
    // 25.
    if (*P > 25) return LevelProgress{100, double(store.getLevelDiffXP(25).value_or(0)), e - T[25]};
    const double span = store.getLevelDiffXP(*P).value_or(0);
    if (span <= 0) return std::nullopt;
    // Subtracts what was still lacking from the level's span. With a span of 200, a table entry of
    // 300 and 150 experience, 200 - (300 - 150) = 50 is earned, or 25 percent.
    const double earned = span - (T[std::size_t(*P)] - e);
    return LevelProgress{std::min(earned / span * 100, 100.0), span, earned};
}

void MainmenuScene::blinkPopupGlows() {
    if (boostPopUp_.levelBarGlow) blink(boostPopUp_.levelBarGlow);
    if (boostPopUp_.glow) blink(boostPopUp_.glow);
}

void MainmenuScene::swallowOnDimmer() {
    // A non-zero id means the listener is already there; without the test a second one would be
    // added and the first id lost.
    if (!dimmer_ || dimmerSwallow_) return;
    // Returning true consumes the touch, so that it does not reach the menu behind the pop-up.
    dimmerSwallow_ = dimmer_->addTouchListener([](const d::TouchEvent&) { return true; });
}

void MainmenuScene::replayLater(double ms, std::function<void()> fn) { later(ms, replayLife_.guard(std::move(fn))); }

void MainmenuScene::showBoostPopup(bool continuing) {
    if (laterPressed_ || !mainMenuUI_) return;
    // A replay's steps end with the pop-up: once a boost or Later has closed it, a step still
    // pending (a timer, a fill's completion) neither reopens it nor counts on.
    if (!continuing) replayLife_.renew();
    if (boostRunning_) {
        if (boostPopUp_.ProgressBar) boostPopUp_.ProgressBar->setProgress(0, 0, 0);
        fillToCurrent(std::nullopt, 0, continuing);
        return;
    }
    const int L = frame::SetGetClass(*s_.ui.store).getUserLvl().value_or(0);
    replayLater(500, [this, L, continuing] {
        frame::SetGetClass store(*s_.ui.store);
        auto& p = boostPopUp_;
        auto setText = [](const TextPtr& t, const std::string& text) {
            if (t) t->setText(text);
        };
        if (dimmer_) {
            dimmer_->setAlpha(kDimmerAlpha);
            dimmer_->setVisible(true);
            dimmer_->toFront();
        }
        for (const auto& g : {p.group1, p.group2})
            if (g) {
                g->toFront();
                g->setVisible(true);
            }
        if (spinner_) spinner_->toFront();
        if (baseLevel_ == kLastLevel && L == kLastLevel) {
            const double top = store.getLevelDiffXP(25).value_or(0);
            setText(p.currentLevel_Text, padded(25));
            setText(p.nextLevel_Text, padded(26));
            setText(p.xp_Text, whole(top));
            setText(p.lvlxp_Text, whole(top));
            setText(p.xpGained_Value, whole(store.getXP().value_or(0)));
            if (p.ProgressBar) p.ProgressBar->setProgress(100, 0, 0);
            blinkPopupGlows();
            return;
        }
        const int diff = L - baseLevel_;
        const auto previous = previousLevelProgress();
        const int shown = diff >= 1 ? baseLevel_ : L;
        if (diff < 0 || !previous || shown < 1 || shown > 25) {
            // Nothing to replay (no pre-match level, or a level below the one before): the pop-up
            // shows where the player stands now.
            const LevelProgress now = levelProgress(store);
            setText(p.currentLevel_Text, padded(L));
            setText(p.nextLevel_Text, padded(L + 1));
            setText(p.xp_Text, whole(now.earned));
            setText(p.lvlxp_Text, whole(now.span));
            if (p.ProgressBar) p.ProgressBar->setProgress(now.percent, 0, 0);
            blinkPopupGlows();
            return;
        }
        if (!continuing) {
            if (p.ProgressBar) p.ProgressBar->setProgress(previous->percent, 0, 0);
            setText(p.xpGained_Value, "0");
        }
        setText(p.currentLevel_Text, padded(shown));
        setText(p.nextLevel_Text, padded(shown + 1));
        setText(p.lvlxp_Text, whole(store.getLevelDiffXP(shown).value_or(0)));
        if (diff >= 1) fillLevelPassed(previous->earned, previous->span, continuing);
        else fillToCurrent(previous->earned, previous->span, continuing);
    });
}

void MainmenuScene::countUp(std::function<bool(int tick)> tick) {
    if (!s_.ui.runtime) return;
    auto id = std::make_shared<engine::TimerId>(0);
    *id = s_.ui.runtime->timers().performWithDelay(
        kTickMs, replayLife_.guard([this, id, tick = std::move(tick)](const engine::TimerEvent& e) {
            if (s_.audio) s_.audio->playSound(AudioManager::PROGRESS_BAR_FILLING, kOnce);
            if (tick(e.count) && s_.ui.runtime) s_.ui.runtime->timers().cancel(*id);
        }),
        kMostTicks);
}

void MainmenuScene::fillLevelPassed(double start, double span, bool continuing) {
    (void)span;
    if (continuing) start = 0;
    progress_ = levelProgress(frame::SetGetClass(*s_.ui.store));
    if (boostPopUp_.xp_Text) boostPopUp_.xp_Text->setText(whole(start));
    replayLater(100, [this, start] {
        if (baseLevel_ < 1 || baseLevel_ > 25) return;
        const auto& T = frame::SetGetClass::levelXpTable();
        const double s = T[std::size_t(baseLevel_)] - T[std::size_t(baseLevel_ - 1)];
        replayLater(200, [this, start, s] {
            const double step = std::floor(s / kCountTicks);
            auto gained = std::make_shared<double>(0);
            auto x = std::make_shared<double>(start);
            countUp([this, gained, x, step, s](int) {
                *gained += step;
                *x += step;
                auto& p = boostPopUp_;
                if (p.xp_Text) p.xp_Text->setText(whole(std::min(*x, s)));
                if (*gained >= s) {
                    frame::SetGetClass store(*s_.ui.store);
                    if (p.xpGained_Value) p.xpGained_Value->setText(whole(store.getExp().value_or(0) - preMatchExp_));
                    return true;
                }
                if (p.xpGained_Value) p.xpGained_Value->setText(whole(*gained));
                return false;
            });
            if (!boostPopUp_.ProgressBar) return;
            boostPopUp_.ProgressBar->setProgress(100, 1000, 1, replayLife_.guard([this] {
                if (s_.audio) s_.audio->playSound(AudioManager::LEVEL_UP, kOnce);
                ++baseLevel_;
                showBoostPopup(true);
                if (boostPopUp_.ProgressBar) boostPopUp_.ProgressBar->setProgress(0, 0, 0);
                blinkPopupGlows();
            }));
        });
    });
}

void MainmenuScene::fillToCurrent(std::optional<double> start, double span, bool continuing) {
    (void)span;
    if (continuing && start) start = 0;
    if (dimmer_) dimmer_->setVisible(true);
    swallowOnDimmer();
    if (boostPopUp_.group1) boostPopUp_.group1->setVisible(true);
    frame::SetGetClass store(*s_.ui.store);
    progress_ = levelProgress(store);
    boostedProgress_ = boostedLevelProgress(store);
    if (start && boostPopUp_.xp_Text) boostPopUp_.xp_Text->setText(whole(*start));
    replayLater(200, [this, start] {
        const double total = frame::SetGetClass(*s_.ui.store).getExp().value_or(0) - preMatchExp_;
        for (const auto& t : {boostPopUp_.xpGained_Text, boostPopUp_.xpGained_Value})
            if (t) t->setVisible(true);
        replayLater(200, [this, start, total] {
            const LevelProgress lp = progress_;
            const double boosted = boostedProgress_;
            if (start) {
                const double step = std::floor(total / kCountTicks);
                const bool counted = boostPopUp_.xpGained_Value && boostPopUp_.xpGained_Value->text() == whole(total);
                auto gained = std::make_shared<double>(counted ? total : 0);
                const double gainStep = counted ? 0 : step;
                auto x = std::make_shared<double>(*start);
                countUp([this, gained, gainStep, x, step, lp](int) {
                    *gained += gainStep;
                    *x += step;
                    auto& p = boostPopUp_;
                    if (p.xp_Text) p.xp_Text->setText(whole(std::min(*x, lp.earned)));
                    if (*x >= lp.earned) {
                        if (p.xpGained_Value)
                            p.xpGained_Value->setText(whole(frame::SetGetClass(*s_.ui.store).getXP().value_or(0)));
                        return true;
                    }
                    if (p.xpGained_Value) p.xpGained_Value->setText(whole(*gained));
                    return false;
                });
            }
            if (!boostPopUp_.ProgressBar) return;
            boostPopUp_.ProgressBar->setProgress(lp.percent, 1000, 1, replayLife_.guard([this, lp, boosted] {
                if (boostPopUp_.xp_Text) boostPopUp_.xp_Text->setText(whole(lp.earned));
                if (!boostPopUp_.ProgressBar) return;
                boostPopUp_.ProgressBar->setGreenProgress(boosted, 1000, 1,
                                                          replayLife_.guard([this] { blinkPopupGlows(); }));
            }));
        });
    });
}

void MainmenuScene::closeBoostPopup() {
    replayLife_.end();
    if (dimmer_) {
        dimmer_->setVisible(false);
        if (dimmerSwallow_) dimmer_->removeTouchListener(dimmerSwallow_);
    }
    dimmerSwallow_ = 0;
    for (const auto& g : {boostPopUp_.group1, boostPopUp_.group2})
        if (g) g->setVisible(false);
    if (s_.ui.runtime)
        for (const auto& o : {boostPopUp_.levelBarGlow, boostPopUp_.glow})
            if (o) d::cancelTransitions(s_.ui.runtime->transitions(), *o);
    if (boostSet_.glow) blink(boostSet_.glow);
}

void MainmenuScene::onLaterEvent(const engine::widget::ButtonEvent& e) {
    if (boostRunning_ || laterPressed_) return;
    if (!endedInside(e)) return;
    closeBoostPopup();
    // Keeps showBoostPopup() from opening or continuing the pop-up from now on.
    laterPressed_ = true;
    frame::SetGetClass store(*s_.ui.store);
    const long long games = store.getTotalGamesPlayed().value_or(0);
    // At most one follow-up opens: spending upgrade points comes before the rating request, and
    // that before the like request.
    if (store.getupgradePoint().value_or(0) > 0) openLevelUp();
    else if (prefNumber("rateUs") == 0.0 && games > 1) {
        if (s_.network.showRateUs) s_.network.showRateUs();
    } else if (prefNumber("fLike") == 0.0 && games > 1) {
        if (s_.network.showFLike) s_.network.showFLike();
    }
}

// Gathers the figures createBoostPopUp() starts with. The defaults for xp and lvlXP stay unless
// progress_ holds a real span, so progress_ has to be filled beforehand to matter.
BoostPopUpValues MainmenuScene::popUpValues() const {
    frame::SetGetClass store(*s_.ui.store);
    BoostPopUpValues v;
    const auto level = store.getUserLvl();
    v.cLvl = level.value_or(0);
    v.nLvl = v.cLvl + 1;
    if (progress_.span > 0) {
        v.xp = progress_.earned;
        v.lvlXP = progress_.span;
    }
    // Both figures are the same amount because a boost grants the match's gain once more: a gain
    // of 120 is offered as + 120.
    v.gXP = v.boostXP = store.getXP().value_or(100);
    v.gems = store.getBoostGems().value_or(0);
    return v;
}

}  // namespace screens
