#pragma once
// The main menu's fighter carousel: one fighter in the middle, large, coloured and moving, with its
// name below and its passives beside it; the others stand behind as small black silhouettes. A
// locked fighter shows what unlocks it, a fighter still to be bought its price and the purchase
// button. When the level-up screen has just unlocked a fighter, the carousel plays the unlock
// celebration first, with every touch swallowed.
//
// The carousel is built by MainMenuUIClass::createCharScrollArea and reads the view class's swipe
// and timing fields (sx, tx, fR, fL, prevTime, selectedPlayer); the lock lists it walks are the
// state store's own, so a purchase or a sign-in that changes them is seen at the next centring.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/liveness.h"
#include "engine/display/image.h"
#include "engine/display/object.h"
#include "engine/display/text.h"
#include "engine/skeleton/animation_state.h"
#include "engine/skeleton/skeleton.h"
#include "engine/skeleton/skeleton_display.h"
#include "engine/widget/image_button.h"
#include "engine/widget/scroll_view.h"
#include "frame/records.h"

namespace engine::storage {
class Preference;
}
namespace frame {
class AudioManager;
}

namespace screens {

class MainMenuUIClass;

// A skeleton with what the carousel loop steps on it.
struct CarouselSkeleton {
    std::unique_ptr<engine::skeleton::DisplaySkeleton> skeleton;
    engine::skeleton::SkeletonBounds bounds;
    std::unique_ptr<engine::skeleton::AnimationState> states;
    engine::skeleton::Slot* bodySlot = nullptr;  // "Head"
};

struct CarouselPassive {
    std::shared_ptr<engine::display::Image> icon;
    std::shared_ptr<engine::display::Text> val;
};

// One carousel place per fighter of the list, in list order.
struct ScrollElement {
    std::shared_ptr<CarouselSkeleton> char_;
    std::shared_ptr<engine::display::Image> locked, lockedGlow;
    std::vector<CarouselPassive> passive;  // the fighter's passives whose value is not 0
};

// The lock tip shown under a locked fighter: "Unlock  at" the stat's icon and value.
struct LockTip {
    std::shared_ptr<engine::display::Group> group;
    std::shared_ptr<engine::display::Image> base, glow, icon;
    std::shared_ptr<engine::display::Text> text, value;
};

// What the carousel asks of the scene that hosts it.
struct CarouselHost {
    frame::AudioManager* audio = nullptr;
    engine::storage::Preference* preferences = nullptr;
    std::function<void(const std::string& frame)> setPortrait;  // the profile corner's picture
    std::function<void(const std::shared_ptr<engine::display::Object>&)> blink;
    // After an unlock celebration: true when the menu leaves for the level-up screen.
    std::function<bool()> leaveForLevelUp;
    std::function<void()> offerRating;  // the rate offer, else the like offer
};

class FighterCarousel {
public:
    static constexpr double kSpacing = 370;
    static constexpr double kFirstX = 158;
    static constexpr double kSwipe = 60;
    static constexpr double kMoveMs = 600;
    static constexpr double kSoundVolume = 0.8;
    static constexpr const char* kUnlockSkeleton = "images/character/Unlockhero.json";
    static constexpr const char* kUnlockAtlas = "unlock";
    static constexpr double kNameY = 0.805, kNameYCelebrating = 0.875;

    using ApplyPassives = std::function<void(std::size_t index, bool on)>;

    FighterCarousel(MainMenuUIClass& ui, engine::display::Group& group, ApplyPassives applyPassives,
                    engine::widget::ButtonHandler purchase, CarouselHost host);
    ~FighterCarousel();
    FighterCarousel(const FighterCarousel&) = delete;
    FighterCarousel& operator=(const FighterCarousel&) = delete;

    // Content x of entry index (from 0), and the scroll position that centres it.
    static double entryX(std::size_t index) { return kFirstX + kSpacing * double(index); }
    static double centringPosition(std::size_t index) { return kSpacing * (1 - double(index)); }
    // The seconds one frame advances the skeletons at the measured frame rate.
    static double stepForFrameRate(long long fps);

    // Towards the first fighter, when position is below the first's.
    void swipeRight(double position);
    // Towards the last fighter, when position is above the last's.
    void swipeLeft(double position);
    // Centres the fighter of that short code (the first when none has it); its index.
    std::size_t focusOn(const std::string& shortCode);
    void centreFighter(double position);
    // The lock lists may have changed (a purchase, a sign-in): the locks shown again and the
    // centred fighter centred anew.
    void refresh();
    // Ends the loops and every movement; the display objects go with the menu's group.
    void stop();

    // ---- the record ----------------------------------------------------------------------
    std::vector<std::string>& lockedCharacters() const;
    std::vector<std::string>& purchasable() const;
    std::shared_ptr<engine::display::Text> charName;
    LockTip lockTip;
    std::shared_ptr<engine::display::Group> charPurchaseGrp;
    std::shared_ptr<engine::widget::ImageButton> purchaseButton;
    std::shared_ptr<engine::display::Text> priceText;
    std::shared_ptr<engine::display::Image> purchaseGlow;
    std::shared_ptr<engine::widget::ImageButton> buttonL, buttonR;
    std::shared_ptr<engine::widget::ScrollView> scrollArea;
    std::vector<ScrollElement> scroll_Elements;
    // During an unlock celebration.
    std::shared_ptr<CarouselSkeleton> unlockAnimation, unLockchar;
    std::shared_ptr<engine::display::Rect> invisibleArea;

    bool celebrating() const { return invisibleArea != nullptr; }
    // The overlay, the unlock skeleton, the copy and the name above everything built before.
    void bringCelebrationToFront();
    // The index of the centred fighter.
    std::size_t centredIndex() const;
    // Whether the short code is in the store's locked list.
    bool isLocked(const std::string& shortCode) const;

private:
    std::shared_ptr<CarouselSkeleton> buildFighterSkeleton(std::size_t index, bool atCatalogueScale,
                                                           engine::display::Group* parent);
    std::shared_ptr<CarouselSkeleton> buildUnlockSkeleton(engine::display::Group& group);
    void buildTexts(engine::display::Group& group);
    void buildScrollArea(engine::display::Group& group, engine::widget::ButtonHandler purchase);
    void buildEntries();
    void onSwipeTouch(const engine::display::TouchEvent& e);
    void onFrame();
    void onCelebrationFrame();
    void startCelebration(engine::display::Group& group, const std::string& shortCode);
    void endCelebration(std::size_t m);
    void showStartWhenHidden();
    void hideStart();
    void playSelection();
    void later(double ms, std::function<void()> fn);
    static void step(CarouselSkeleton& s, double seconds);
    static void paint(CarouselSkeleton& s, double shade);
    // The measured frame rate since the previous frame; prevTime moves on.
    long long measureFps();

    MainMenuUIClass& ui_;
    ApplyPassives applyPassives_;
    CarouselHost host_;
    std::string tag_;  // centring movements
    engine::Liveness life_;
    double areaWidth_ = 0, areaHeight_ = 0, areaX_ = 0, areaY_ = 0;
    std::string unlockCode_;
};

}  // namespace screens
