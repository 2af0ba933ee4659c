#pragma once
// The level-up screen's view class: it builds the screen's display objects into the scene's group
// and hands back records of them; the scene (level_up_scene.h) wires the touches and keeps the
// state. Objects are named "levelup.<part>" ("levelup.card.range.available"), which is how tests
// and touch scripts find them.

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/liveness.h"
#include "engine/core/runtime.h"
#include "engine/display/stage.h"
#include "engine/skeleton/animation_state.h"
#include "engine/skeleton/skeleton_display.h"
#include "frame/progress_bar.h"
#include "frame/skeleton_animation.h"
#include "screens/level_up_rules.h"
#include "screens/view_parts.h"

namespace screens {

struct LevelUpUIServices {
    engine::Runtime* runtime = nullptr;
    engine::display::Stage* stage = nullptr;
    engine::input::Input* input = nullptr;
    frame::textureManager* textures = nullptr;
    frame::progress_bar* progressBars = nullptr;
    frame::SkeletonAnimation* skeletons = nullptr;  // optional: no effect without it
};

using Bar = std::shared_ptr<frame::progress_bar::Bar>;

// One stat card: what it shows, the overlay that takes its touches, its selection and lock looks.
struct LevelUpCard {
    std::string name;     // the screen's name of the stat
    std::string request;  // its name in the request
    double value = 0;
    double x = 0, y = 0;  // the card's centre
    ImagePtr base, icon, available, selected, black;
    TextPtr valueText, raised;
    Bar bar;
};

struct LevelUpStatsSet {
    GroupPtr group;
    std::array<LevelUpCard, 5> cards;  // in the order of kStatKinds
    LevelUpCard* find(const std::string& name);
};

struct LevelNumberArea {
    GroupPtr group;
    TextPtr level, instruction;
};

struct StatInfoText {
    GroupPtr group;
    TextPtr label, description;
};

struct DoneSet {
    GroupPtr group;
    ButtonPtr button;
    ImagePtr inactive, spinner;
};

class LevelUpUIClass {
public:
    static constexpr const char* kAtlas = "levelup";
    static constexpr const char* kAnimationAtlas = "levelupanimation";
    static constexpr const char* kBackground = "images/levelup/levelupbg.png";
    static constexpr const char* kEffect = "images/levelup/Levelupeffect.json";
    static constexpr const char* kEffectStart = "Levelupstart";
    static constexpr const char* kEffectLoop = "Leveluploop";
    static constexpr const char* kInstruction = "  PLEASE  UPGRADE  ONE  OF  YOUR  STATS  TO  CONTINUE  ";
    static constexpr double kEffectStepSeconds = 0.016;
    static constexpr double kSpinnerScale = 0.8;

    explicit LevelUpUIClass(LevelUpUIServices services);
    ~LevelUpUIClass();
    LevelUpUIClass(const LevelUpUIClass&) = delete;
    LevelUpUIClass& operator=(const LevelUpUIClass&) = delete;

    // ---- builders -----------------------------------------------------------------------
    // Returns the font file.
    std::string setBackground(engine::display::Group& group);
    ImagePtr createTitleBar(engine::display::Group& group);
    LevelNumberArea createLevelNumberArea(engine::display::Group& group, double level);
    LevelUpStatsSet createStatsButtonSet(engine::display::Group& group, const StatValues& values);
    StatInfoText createStatInfoText(engine::display::Group& group);
    DoneSet createDoneButton(engine::display::Group& group, engine::widget::ButtonHandler handler);
    // The level-up effect: the start once, then (1 ms after it ended) reveal and the loop for good.
    void GamestartAnimation(engine::display::Group& group, std::function<void()> reveal);

    // A text in the screen's font (the prompt and the lock message).
    TextPtr makeText(engine::display::Group& group, const std::string& text, double size, double x, double y,
                     const std::string& name, engine::display::Color color = {1, 1, 1, 1}) const;

    // Stops the effect and drops the screen's atlases; the objects stay until the scene goes.
    void clear();
    bool isCleared() const { return cleared_; }

    // For tests: the effect's skeleton and its animation state (nullptr when none).
    engine::skeleton::AnimationState* effectState() const { return effectState_.get(); }
    engine::display::Point spinnerPlace() const { return spinnerPlace_; }

private:
    LevelUpCard card(engine::display::Group& group, const StatKind& kind, double value, double x, double y);

    LevelUpUIServices s_;
    ViewParts parts_;
    std::shared_ptr<frame::Texture> effectAtlas_;
    double left_ = 0, top_ = 0, right_ = 0, bottom_ = 0, cx_ = 960, cy_ = 540;
    std::unique_ptr<engine::skeleton::DisplaySkeleton> effect_;
    std::unique_ptr<engine::skeleton::AnimationState> effectState_;
    engine::ListenerId effectLoop_ = 0;
    engine::display::Point spinnerPlace_{};
    bool cleared_ = false;
    engine::Liveness life_;
};

}  // namespace screens
