#include "screens/level_up_ui_class.h"

#include "engine/core/log.h"
#include "engine/core/numbers.h"

namespace screens {

namespace d = engine::display;

namespace {
// Where the cards sit around the middle of the screen.
constexpr double kColumn = 420;
constexpr double kUpperRowY = -20;
constexpr double kLowerRowY = 250;
constexpr double kBarBelow = 72;
}  // namespace

// Returns a pointer into this set's own array, so it holds only while the set stays where it is;
// an unknown name gives nullptr.
LevelUpCard* LevelUpStatsSet::find(const std::string& name) {
    for (auto& c : cards)
        if (c.name == name) return &c;
    return nullptr;
}

// parts_ is built from the stored s_, which works because s_ is declared before it. Without a
// texture manager the atlas is null, which is logged but does not stop construction.
LevelUpUIClass::LevelUpUIClass(LevelUpUIServices services)
    : s_(services),
      parts_(s_.textures, s_.input, s_.textures ? s_.textures->getTexture(kAtlas) : nullptr, fontOf(s_.textures)) {
    if (s_.textures) effectAtlas_ = s_.textures->getTexture(kAnimationAtlas);
    if (!parts_.atlas()) engine::log::error("LevelUpUIClass", "the levelup atlas does not load");
    const ScreenEdges e = edgesOf(s_.stage);
    left_ = e.left;
    top_ = e.top;
    right_ = e.right;
    bottom_ = e.bottom;
    cx_ = e.cx;
    cy_ = e.cy;
}

LevelUpUIClass::~LevelUpUIClass() { clear(); }

TextPtr LevelUpUIClass::makeText(d::Group& group, const std::string& text, double size, double x, double y,
                                 const std::string& name, d::Color color) const {
    return parts_.text(group, text, size, x, y, name, color);
}

std::string LevelUpUIClass::setBackground(d::Group& group) {
    // The image is stretched to span the edges exactly. If it does not load, the screen goes
    // without it and the font is still returned.
    if (auto bg = d::Image::fromFile(&group, kBackground, right_ - left_, bottom_ - top_)) {
        bg->setName("levelup.background");
        bg->setPosition((left_ + right_) / 2, (top_ + bottom_) / 2);
    }
    return parts_.font();
}

ImagePtr LevelUpUIClass::createTitleBar(d::Group& group) {
    const auto [w, h] = parts_.frameSize("congratulations");
    // Half the frame's height plus 20 leaves a gap of 20 between the top edge and the title.
    auto title = parts_.image(group, "congratulations", cx_, top_ + h / 2 + 20, "levelup.title");
    if (title) title->setVisible(false);
    (void)w;
    return title;
}

LevelNumberArea LevelUpUIClass::createLevelNumberArea(d::Group& group, double level) {
    LevelNumberArea a;
    a.group = d::Group::create(&group);
    a.group->setName("levelup.levelArea");
    a.level = parts_.text(*a.group, engine::numberText(level), 100, left_ + 190, cy_ + kUpperRowY, "levelup.level");
    a.instruction = parts_.text(*a.group, kInstruction, 35, cx_, bottom_ - 50, "levelup.instruction");
    a.group->setVisible(false);
    return a;
}

LevelUpCard LevelUpUIClass::card(d::Group& group, const StatKind& kind, double value, double x, double y) {
    LevelUpCard c;
    c.name = kind.card;
    c.request = kind.request;
    c.value = value;
    c.x = x;
    c.y = y;
    const std::string name = std::string("levelup.card.") + kind.card;
    c.base = parts_.image(group, "statbaseup", x, y, name + ".base");
    const auto [bw, bh] = parts_.frameSize("statbaseup");
    c.icon = parts_.image(group, kind.icon, x - bw / 4, y - bh / 6, name + ".icon");
    c.valueText = parts_.text(group, engine::numberText(value), 75, x + bw / 6, y - bh / 6, name + ".value");
    c.available = parts_.image(group, "statavailable", x, y, name + ".available");
    c.selected = parts_.image(group, "statselected", x, y, name + ".selected");
    if (c.selected) c.selected->setVisible(false);
    c.black = parts_.image(group, "statblack", x, y, name + ".black");
    if (c.black) c.black->setVisible(false);
    c.raised = parts_.text(group, engine::numberText(value + kStatStep), 100, x + bw / 6, y - bh / 6, name + ".raised",
                           {1, 1, 0, 1});
    if (c.raised) c.raised->setVisible(false);
    if (s_.progressBars && parts_.atlas()) {
        frame::ProgressBarOptions o;
        o.texture = parts_.atlas();
        o.empty = "statbarempty";
        o.full = "statbar";
        o.red = "statbardown";
        o.green = "statbarup";
        o.useContainer = true;
        o.defaultProgress = 0;
        o.defaultRed = 0;
        o.defaultGreen = 0;
        o.group = &group;
        o.x = x;
        o.y = y + kBarBelow;
        o.name = name + ".bar";
        c.bar = s_.progressBars->new_(o);
        if (c.bar) c.bar->getProgressGroup()->setName(name + ".bar");
    }
    return c;
}

LevelUpStatsSet LevelUpUIClass::createStatsButtonSet(d::Group& group, const StatValues& values) {
    LevelUpStatsSet set;
    set.group = d::Group::create(&group);
    set.group->setName("levelup.cards");
    // Three cards above and two below, the lower ones centred under the gaps. With the middle at
    // 960, 540 the upper row is at x 540, 960 and 1380 with y 520, the lower at x 750 and 1170
    // with y 790.
    const d::Point places[5] = {{cx_ - kColumn, cy_ + kUpperRowY},
                                {cx_, cy_ + kUpperRowY},
                                {cx_ + kColumn, cy_ + kUpperRowY},
                                {cx_ - kColumn / 2, cy_ + kLowerRowY},
                                {cx_ + kColumn / 2, cy_ + kLowerRowY}};
    // One index runs through kinds, values and places alike, so their orders must match and
    // kStatKinds may not outgrow the five places.
    for (std::size_t i = 0; i < kStatKinds.size(); ++i)
        set.cards[i] = card(*set.group, kStatKinds[i], values[i], places[i].x, places[i].y);
    set.group->setVisible(false);
    return set;
}

StatInfoText LevelUpUIClass::createStatInfoText(d::Group& group) {
    StatInfoText t;
    t.group = d::Group::create(&group);
    t.group->setName("levelup.statInfo");
    // Both texts start empty and are filled once a stat is to be described.
    t.label = parts_.text(*t.group, "", 55, cx_, cy_ - 235, "levelup.statInfo.label", {1, 1, 0, 1});
    t.description = parts_.text(*t.group, "", 45, cx_, cy_ - 180, "levelup.statInfo.description");
    t.group->setVisible(false);
    return t;
}

DoneSet LevelUpUIClass::createDoneButton(d::Group& group, engine::widget::ButtonHandler handler) {
    DoneSet set;
    set.group = d::Group::create(&group);
    set.group->setName("levelup.doneSet");
    const auto [w, h] = parts_.frameSize("doneup");
    // For a 200 by 80 button on a screen ending at 1920, 1080 this gives x 1760 and y 930, and the
    // spinner below lands at x 1570.
    const double x = right_ - w / 2 - 60, y = bottom_ - h / 2 - 110;
    // The inactive image and the real button share one place; the button starts hidden, so the
    // caller swaps their visibility when Done becomes usable.
    set.inactive = parts_.image(*set.group, "doneinactive", x, y, "levelup.doneInactive");
    set.button = parts_.button(*set.group, "doneup", "donedown", x, y, "levelup.done", std::move(handler));
    if (set.button) set.button->setVisible(false);
    spinnerPlace_ = {x - w / 2 - 90, y};
    set.spinner = parts_.image(*set.group, "spinner", spinnerPlace_.x, spinnerPlace_.y, "levelup.spinner");
    if (set.spinner) {
        set.spinner->setScale(kSpinnerScale, kSpinnerScale);
        set.spinner->setVisible(false);
    }
    set.group->setVisible(false);
    return set;
}

// Reveal is never called from inside this method: each path goes through a 1 ms timer, so the
// caller can finish its own setup first. That takes a runtime; without one there is no timer to
// call it.
void LevelUpUIClass::GamestartAnimation(d::Group& group, std::function<void()> reveal) {
    auto runReveal = [reveal] {
        if (reveal) reveal();
    };
    if (!s_.skeletons || !effectAtlas_ || !s_.runtime) {
        // Without the effect the screen still opens.
        engine::log::warn("LevelUpUIClass", "no level-up effect; revealing at once");
        if (s_.runtime) s_.runtime->timers().after(1, life_.guard(runReveal));
        return;
    }
    auto data = s_.skeletons->readSkeletonData(kEffect, 1);
    if (!data) {
        s_.runtime->timers().after(1, life_.guard(runReveal));
        return;
    }
    effect_ = s_.skeletons->newSkeleton(data, &group);
    effect_->group()->setName("levelup.effect");
    effect_->group()->setPosition(cx_, cy_);
    // The factory holds the sheet itself rather than going through effectAtlas_, which clear()
    // resets.
    auto sheet = effectAtlas_->getImageSheet();
    effect_->setImageFactory([sheet](const engine::skeleton::RegionAttachment& att) -> std::shared_ptr<d::Object> {
        return d::Image::fromSheet(nullptr, sheet, att.path);
    });
    effect_->setToSetupPose();
    effectState_ = s_.skeletons->newAnimationState(*effect_);
    effect_->updateWorldTransform();

    auto* runtime = s_.runtime;
    // Reveals first, then returns the skeleton to its setup pose so that nothing the start
    // animation changed carries over into the loop.
    auto afterStart = life_.guard([this, runReveal] {
        runReveal();
        if (!effect_ || !effectState_) return;
        effect_->setToSetupPose();
        playAnimation(*effectState_, 0, kEffectLoop, true);
    });
    frame::ListenerTable listeners;
    // A follow-up on the same track starts from a 1 ms timer, never inside the end listener.
    listeners.onEnd = life_.guard([runtime, afterStart](int) { runtime->timers().after(1, afterStart); });
    // If the start animation cannot be played, no end event will come, so the follow-up is
    // scheduled here instead.
    if (!playAnimation(*effectState_, 0, kEffectStart, false, listeners)) runtime->timers().after(1, afterStart);

    // Each frame advances the effect by a fixed step, not by the time elapsed: 60 frames move it
    // 0.96 seconds, 30 frames 0.48. The state must be applied before the world transforms are
    // computed from it.
    effectLoop_ = runtime->frameEvents().add(life_.guard([this](const engine::FrameEvent&) {
        if (!effect_ || !effectState_ || effect_->group()->isRemoved()) return;
        effectState_->update(kEffectStepSeconds);
        effectState_->apply(*effect_);
        effect_->updateWorldTransform();
    }));
}

void LevelUpUIClass::clear() {
    // The destructor calls this too, so an earlier call by the owner must not release the atlases
    // twice.
    if (cleared_) return;
    cleared_ = true;
    // Ended first, so that timers still pending find the view gone before its textures are
    // dropped.
    life_.end();
    if (s_.runtime && effectLoop_) s_.runtime->frameEvents().remove(effectLoop_);
    effectLoop_ = 0;
    if (s_.textures) {
        s_.textures->destroyTexture(kAtlas);
        s_.textures->destroyTexture(kAnimationAtlas);
    }
    parts_.dropAtlas();
    effectAtlas_.reset();
}

}  // namespace screens
