#pragma once
// The main menu's view class: it builds the menu's display objects into the scene's group and
// hands back records of them; the scene (mainmenu_scene.h) wires the handlers and keeps the state.
// Every object a player touches or a test reads carries a name "mainmenu.<record>.<field>" after
// the record and field it is kept in.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/listeners.h"
#include "engine/core/runtime.h"
#include "engine/display/image.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "engine/input/input.h"
#include "engine/skeleton/animation_state.h"
#include "engine/skeleton/skeleton_display.h"
#include "engine/widget/image_button.h"
#include "frame/progress_bar.h"
#include "frame/records.h"
#include "frame/set_get_class.h"
#include "frame/skeleton_animation.h"
#include "frame/texture_manager.h"
#include "screens/mainmenu_carousel.h"

namespace screens {

struct MainMenuUIServices {
    engine::Runtime* runtime = nullptr;
    engine::display::Stage* stage = nullptr;
    engine::input::Input* input = nullptr;
    frame::textureManager* textures = nullptr;
    frame::progress_bar* progressBars = nullptr;
    frame::SkeletonAnimation* skeletons = nullptr;  // optional: no fighter figure without it
    frame::SetGetState* store = nullptr;
};

using Bar = std::shared_ptr<frame::progress_bar::Bar>;
using ButtonPtr = std::shared_ptr<engine::widget::ImageButton>;
using ImagePtr = std::shared_ptr<engine::display::Image>;
using TextPtr = std::shared_ptr<engine::display::Text>;
using GroupPtr = std::shared_ptr<engine::display::Group>;

// The profile corner: portrait, name, level and the level bar.
struct ProfileSet {
    GroupPtr group;
    ImagePtr cornerBase, pic;
    TextPtr name, lv, lvlNum;
    Bar ProgressBar;
    ImagePtr levelBarGlow;  // shown while a boost is offered
};

// The title bar: the sign-up tip and Login for a guest, and the kill and win counts.
struct TitleBar {
    GroupPtr group;
    ImagePtr signUPstip;
    ButtonPtr button;  // Login
    TextPtr KText, killCount, MText, MedelCount;
};

struct GemCounter {
    ImagePtr icon;
    TextPtr gems;
};

// One card of the stats panel: base, icon, number and the (hidden) passive modifier.
struct StatCard {
    ImagePtr base, icon;
    TextPtr number, modifier;
};

struct StatsButtonSet {
    GroupPtr group;
    StatCard damageBtnSet, speedBtnSet, healthBtnSet, rangeBtnSet, fireRateBtnSet;
    Bar dProgressBar, sProgressBar, hProgressBar, rProgressBar, frProgressBar;
};

struct ReconnectButtonGroup {
    GroupPtr group;
    ButtonPtr button;
    TextPtr timerText;
};

// The sound toggle: the "on" image takes the touches (also while hidden); soundOFF lies on it.
struct SoundButton {
    ImagePtr on, soundOFF;
};

// The boost offer under the profile corner.
struct BoostButtonSet {
    GroupPtr group;
    TextPtr boostText;
    ButtonPtr button;
    ImagePtr glow;
    TextPtr gemCostText;
};

// The post-match experience pop-up: the frame, figures and bar in the first group; the bar's glow,
// Boost and Later in the second, above it.
struct BoostPopUp {
    GroupPtr group1, group2;
    ImagePtr frame;
    TextPtr xpGained_Text, xpGained_Value;
    Bar ProgressBar;
    ImagePtr levelBarGlow;
    TextPtr Text1, currentLevel_Text, Text2, nextLevel_Text;
    TextPtr slash_Text, xp_Text, lvlxp_Text;
    TextPtr tipText, boostXP_Text, boostXP_Value;
    ButtonPtr button;
    ImagePtr glow;
    TextPtr gemCostText;
    ButtonPtr laterBtn;
};

// The figures the pop-up is built with.
struct BoostPopUpValues {
    int cLvl = 0, nLvl = 1;
    double xp = 100, lvlXP = 0, gXP = 100, boostXP = 100, gems = 0;
};

class MainMenuUIClass {
public:
    static constexpr const char* kAtlas = "mainmenu";
    static constexpr const char* kLoginAtlas = "login";
    static constexpr const char* kBoostAtlas = "boost";
    static constexpr const char* kBackground = "images/mainmenu/backGround.jpg";
    static constexpr const char* kDefaultFighter = "r2";

    explicit MainMenuUIClass(MainMenuUIServices services);
    ~MainMenuUIClass();
    MainMenuUIClass(const MainMenuUIClass&) = delete;
    MainMenuUIClass& operator=(const MainMenuUIClass&) = delete;

    // ---- fields -------------------------------------------------------------------------
    std::string selectedPlayer = kDefaultFighter;  // the fighter handed to the lobby
    // Swipe and frame-timing state of the fighter carousel.
    double tx = 0;
    int fR = 1, fL = 1;
    std::vector<const frame::CharacterEntry*> characters;
    std::optional<std::size_t> NOC;
    double sx = 0;
    double lastTime = 0, prevTime = 0;
    engine::ListenerId spineAnimationGameLoop = 0, spineAnimationGameLoop2 = 0;
    engine::TransitionId transition = 0;
    ButtonPtr startBtn;
    std::shared_ptr<ReconnectButtonGroup> reconnectBtnGroup;
    std::shared_ptr<frame::Texture> MainMenu_texture, Login_texture, BoostPopUp_texture;
    std::shared_ptr<engine::display::ImageSheet> sheet_MENU, sheet_Login, sheet_BoostPopUp;
    std::string font;

    // ---- builders -----------------------------------------------------------------------
    void setBackground(engine::display::Group& group);
    ProfileSet createProfileset(engine::display::Group& group, double progress, double boostedProgress);
    TitleBar createTitleBar(engine::display::Group& group, engine::widget::ButtonHandler loginHandler);
    GemCounter createGemCounter(engine::display::Group& group);
    StatsButtonSet createStatsButtonSet(engine::display::Group& group);
    ButtonPtr createStartButton(engine::display::Group& group, engine::widget::ButtonHandler handler);
    ReconnectButtonGroup createReconnectButton(engine::display::Group& group, engine::widget::ButtonHandler handler);
    ButtonPtr createShareBtn(engine::display::Group& group, engine::widget::ButtonHandler onRelease);
    SoundButton createSoundBtn(engine::display::Group& group);
    ImagePtr createLoadingSpinner(engine::display::Group& group);
    // The fighter carousel (mainmenu_carousel.h); its loops are spineAnimationGameLoop and, during
    // an unlock celebration, spineAnimationGameLoop2.
    FighterCarousel* createCharScrollArea(engine::display::Group& group, FighterCarousel::ApplyPassives applyPassives,
                                          engine::widget::ButtonHandler purchase, CarouselHost host);
    FighterCarousel* carousel() const { return carousel_.get(); }
    BoostButtonSet createBoostbuttonSet(engine::display::Group& group, engine::widget::ButtonHandler handler);
    BoostPopUp createBoostPopUp(engine::display::Group& group, engine::widget::ButtonHandler boost,
                                engine::widget::ButtonHandler later, const BoostPopUpValues& values);
    void createLeaderBoardButton() {}

    // Removes the per-frame listeners, destroys the menu's atlases (the fighters' stay cached),
    // cancels `transition` and drops the fields.
    void clear();
    bool isCleared() const { return cleared_; }

    // A text in the menu's font; anchorX 0 puts its left edge at x.
    TextPtr makeText(engine::display::Group& group, const std::string& text, double size, double x, double y,
                     const std::string& name, double anchorX = 0.5) const;
    // Where the spinner rests when showSpinner names no place.
    engine::display::Point spinnerHome() const;

private:
    friend class FighterCarousel;
    // Of the menu's atlas, or of atlas when given.
    ImagePtr image(engine::display::Group& group, const std::string& frame, double x, double y, const std::string& name,
                   const std::shared_ptr<frame::Texture>& atlas = nullptr) const;
    ButtonPtr button(engine::display::Group& group, const std::string& up, const std::string& down, double x, double y,
                     const std::string& name, const std::shared_ptr<frame::Texture>& atlas = nullptr) const;
    // The carousel's middle, from the viewable area's left edge.
    double carouselCentreX() const;
    // Where Start stands (the lock tip and the purchase take its place).
    engine::display::Point startPlace() const;
    Bar bar(engine::display::Group& group, const frame::ProgressBarOptions& options) const;
    std::pair<double, double> frameSize(const std::string& frame) const;
    StatCard statCard(engine::display::Group& group, const std::string& icon, double x, double y,
                      const std::string& name, Bar& barOut, const std::string& barName) const;

    MainMenuUIServices s_;
    double left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    std::unique_ptr<FighterCarousel> carousel_;
    bool cleared_ = false;
};

}  // namespace screens
