#pragma once
// GameEnvironmentUIClass: the heads-up display of a match. Its builders make the display's elements
// in the match scene's view and hand each back as a record of its parts with the group that holds
// them; the scene keeps those records, shows, hides and moves the parts, and lends some of them to
// the fighters. The class fills the score rows and the kill feed, which the scene drives every frame,
// plays the two full-screen banners of a match ("Gamestart" before play, "Timeup" at the end) and
// moves the full score board in and out.
//
// The per-frame operations (showScore, updateKillFeed, showRoundTime, showRespawnTime) set a text
// only when what it shows changes and allocate nothing while nothing changes: about forty texts are
// written every frame, and a text is rasterised again only when its content changes.
//
// Everything that runs later (the kill feed's hides, the board's movements, the banners' frame
// step) is the display's own: it ends with clear() or with the object, whichever comes first.
//
// Every part carries a name "hud.<record>.<field>" for tests and diagnostics.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/events.h"
#include "engine/core/liveness.h"
#include "engine/core/runtime.h"
#include "engine/display/image.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "engine/input/input.h"
#include "engine/skeleton/animation_state.h"
#include "engine/skeleton/skeleton_display.h"
#include "engine/widget/image_button.h"
#include "frame/audio_manager.h"
#include "frame/records.h"
#include "frame/set_get_class.h"
#include "frame/skeleton_animation.h"
#include "frame/texture_manager.h"

namespace match {

// What every heads-up display of the run shares: the engine time of the banners' last frame step,
// which carries over from one banner to the next and from one match to the next.
struct GameEnvironmentUIShared {
    double previousStepTime = 0;
};

struct GameEnvironmentUIServices {
    engine::Runtime* runtime = nullptr;  // timers, transitions, frame events
    engine::display::Stage* stage = nullptr;
    engine::input::Input* input = nullptr;  // the jump button
    frame::textureManager* textures = nullptr;
    frame::SkeletonAnimation* skeletons = nullptr;  // without it no banner plays
    frame::AudioManager* audio = nullptr;           // silent without one
    frame::SetGetState* store = nullptr;
    std::shared_ptr<GameEnvironmentUIShared> shared;  // one of its own when not given
};

using GroupPtr = std::shared_ptr<engine::display::Group>;
using ImagePtr = std::shared_ptr<engine::display::Image>;
using TextPtr = std::shared_ptr<engine::display::Text>;
using RectPtr = std::shared_ptr<engine::display::Rect>;
using ButtonPtr = std::shared_ptr<engine::widget::ImageButton>;

// One line of a board: the place, the name (in a box 250 wide), the kills and the deaths.
struct ScoreRow {
    TextPtr rank, name, kills, deaths;
};

// The full board, one row per player; the group starts 700 above its shown place (y 0).
struct ScoreBoard {
    ImagePtr scoreBoardFrame;
    std::vector<ScoreRow> scores;  // row i for place i + 1
    GroupPtr group;
};

// The mini ranking (the group, at most three rows) with the score button, the timer's base and
// the timer, which lie straight in the view.
struct TitleArea {
    std::vector<ScoreRow> miniPlayerInfo;
    ImagePtr showFullScoreBtn, timerFrame;
    TextPtr timer;
    GroupPtr group;
};

// The controls. shootbtn and moveArea lie straight in the view and take touches while hidden;
// the rest is in the controls group.
struct Controls {
    ImagePtr shootbtn;
    ImagePtr pressed;  // the shoot button's pressed look, hidden
    ButtonPtr jumpbtn;
    RectPtr moveArea;         // invisible: the left half of the screen below its top quarter
    ImagePtr dpadBase, dpad;  // the joystick, hidden until a touch
    GroupPtr group;
};

// The plate at the bottom centre that tells of the pre-start countdown and of an in-match
// reconnect; the group starts 100 below its shown place (y 0), out of sight.
struct ReconnectionArea {
    ImagePtr frame, spinner;
    TextPtr text;
    GroupPtr group;
};

// The respawn bar along the bottom edge; the group starts hidden.
struct BottomArea {
    ImagePtr bottomBar;
    TextPtr respawnText, respawnTime;
    GroupPtr group;
};

// One line of the kill feed: "shooter [icon] victim".
struct KillFeedEntry {
    ImagePtr gunIcon;
    TextPtr shooterName, victimName;
    GroupPtr group;
};

class GameEnvironmentUIClass {
public:
    static constexpr const char* kAtlas = "ingame";
    static constexpr const char* kAnimationAtlas = "gameStartEndAnimation";
    static constexpr const char* kAnimationFile = "images/ingame/Gamestartend.json";
    static constexpr const char* kFontName = "Bronic";

    static constexpr double kRowSpacing = 60;          // between score rows
    static constexpr double kBoardHiddenOffset = 700;  // the full board's distance above its shown place
    static constexpr double kReconnectHiddenOffset = 100;
    static constexpr std::size_t kFeedRows = 5;
    static constexpr double kFeedRowSpacing = 50;
    static constexpr double kFeedNameGap = 50;  // from the icon's centre to each name
    static constexpr double kFeedHideMs = 5000;
    static constexpr int kMaxPlayers = 10;

    explicit GameEnvironmentUIClass(GameEnvironmentUIServices services);
    ~GameEnvironmentUIClass();
    GameEnvironmentUIClass(const GameEnvironmentUIClass&) = delete;
    GameEnvironmentUIClass& operator=(const GameEnvironmentUIClass&) = delete;

    // ---- fields -------------------------------------------------------------------------
    std::shared_ptr<frame::Texture> Ingame_texture;
    std::shared_ptr<engine::display::ImageSheet> sheet_INGAME;
    std::string font;

    // ---- builders: each inserts its group into the view ----------------------------------
    // The boards have one row per player of the start data (the skin list's size when the count
    // is unset), at most ten.
    ScoreBoard createScoreBoard(engine::display::Group& view);
    TitleArea createTitleArea(engine::display::Group& view);
    Controls createControls(engine::display::Group& view, engine::widget::ButtonHandler jumpHandler);
    ReconnectionArea createReconnectionArea(engine::display::Group& view);
    BottomArea createBottomArea(engine::display::Group& view);
    // One kill-feed line in row 1, at full opacity; entry numbers count from 1 within the match.
    KillFeedEntry createShooterVictimList(engine::display::Group& view, int entryNumber, const std::string& shooterId,
                                          const std::string& victimId);

    // ---- per frame ----------------------------------------------------------------------
    // Fills the full board and the mini ranking from the ranking of the player info table; the
    // local player takes mini row 3 when placed fourth or lower. Rows without a ranking entry
    // keep what they show.
    void showScore();
    // Every kill of the shooter/victim list not shown yet goes to the feed (into the view) and is
    // then marked shown in the list.
    void updateKillFeed(engine::display::Group& view);
    // The kill feed's step for one kill: older lines move down a row, the fifth goes, the new one
    // comes in row 1 and fades out 5000 ms later.
    void addToKillFeed(engine::display::Group& view, const std::string& shooterId, const std::string& victimId);
    // The timer: minutes and seconds of the round time ("mm:ss").
    void showRoundTime(double seconds);
    // The respawn bar's number: "  0" with the whole seconds left and "  " (06 down to 00).
    void showRespawnTime(double countdown);

    // ---- the full board's movements ------------------------------------------------------
    // In: the mini ranking fades out (400 ms), the board slides down to its shown place (600 ms),
    // the score button turns to 90 degrees (100 ms) and moves below the board (500 ms). Refused
    // (false) while the score button is below its home place: the board is shown or on its way.
    bool showFullBoard();
    // Out: the board slides 700 up (600 ms), then the mini ranking fades in (400 ms); the score
    // button goes home (500 ms), then turns back (100 ms). Refused (false) while the board is
    // above its shown place: hidden or on its way. The scene adds its own refusals first.
    bool hideFullBoard();

    // ---- banners ------------------------------------------------------------------------
    // "Gamestart" once at the centre of the screen; the frame step stops when it ends.
    void GamestartAnimation(engine::display::Group& view);
    // The game-over sound at 0.5 and "Timeup" once; the frame step runs until clear().
    void GameEndAnimation(engine::display::Group& view);
    bool isFrameStepRunning() const { return frameStep_ != 0; }
    // The banner playing or last played; nothing before the first and after clear().
    engine::skeleton::DisplaySkeleton* currentAnimation() const;
    engine::skeleton::AnimationState* currentAnimationState() const;

    // The banners' step in seconds for a measured frame rate, and the rate measured from the
    // milliseconds since the previous step (1000 / ms, rounded down; 0 for no time at all).
    static double frameStep(long long framesPerSecond);
    static long long measuredFrameRate(double msSincePrevious);

    // Stops the frame step, the feed's hides and the board's movements, destroys the "ingame"
    // atlas and drops it, its sheet and the font, and forgets the current banner. What was built
    // stays in the view; the per-frame operations do nothing from now on.
    void clear();
    bool isCleared() const { return cleared_; }

    // The owner tag of the display's transitions.
    const std::string& transitionTag() const { return tag_; }
    // The kill-feed lines on screen, newest first.
    std::vector<KillFeedEntry> killFeed() const;

private:
    // A board row and what it shows, so that unchanged texts are left alone.
    struct BoundRow {
        ScoreRow row;
        bool filled = false;
        int place = 0;
        std::string id;
        double kill = 0, death = 0;
    };
    struct FeedLine {
        KillFeedEntry entry;
        engine::TimerId hide = 0;
    };
    struct Banner {
        std::unique_ptr<engine::skeleton::DisplaySkeleton> skeleton;
        std::unique_ptr<engine::skeleton::AnimationState> state;
    };
    using Ranked = const std::pair<const std::string, frame::PlayerInfo>*;

    ScoreRow createScoreRow(engine::display::Group& group, int number, double x, double fontSize,
                            const std::string& name);
    void fillRow(BoundRow& row, int place, const std::string& id, const frame::PlayerInfo& info);
    int rowCount();
    ImagePtr image(engine::display::Group* group, const std::string& frame, double x, double y, const std::string& name,
                   std::optional<double> w = {}, std::optional<double> h = {}) const;
    TextPtr text(engine::display::Group& group, const std::string& content, double size, double x, double y,
                 const std::string& name, double anchorX = 0.5) const;
    // The frame's size in the atlas; the fallback when it is missing.
    std::pair<double, double> frameSize(const std::string& frame, std::pair<double, double> fallback) const;
    static GroupPtr namedGroup(engine::display::Group& view, const std::string& name);
    std::string nameOf(const std::string& id) const;
    void colour(const TextPtr& t, const std::string& id) const;
    Banner* startBanner(engine::display::Group& view, const char* animation, std::function<void(int)> onEnd);
    void startFrameStep();
    void stopFrameStep();
    void stepBanner(const engine::FrameEvent& ev);

    GameEnvironmentUIServices s_;
    std::optional<frame::SetGetClass> store_;
    std::shared_ptr<GameEnvironmentUIShared> shared_;
    double left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    double lineSpace_ = kRowSpacing;  // the row builder's vertical cursor
    bool cleared_ = false;
    std::string tag_;

    std::vector<BoundRow> boardRows_, miniRows_;
    std::vector<Ranked> ranking_;
    std::weak_ptr<engine::display::Group> board_, mini_;
    std::weak_ptr<engine::display::Object> boardFrame_, scoreButton_;
    double scoreButtonHomeY_ = 0;
    std::weak_ptr<engine::display::Text> timer_, respawnTime_;
    std::optional<long long> shownRoundSeconds_, shownRespawnSeconds_;

    std::vector<FeedLine> feed_;  // newest first, at most kFeedRows
    int feedEntries_ = 0;

    std::vector<Banner> banners_;  // every banner built; the last is the current one
    bool hasCurrent_ = false;
    engine::ListenerId frameStep_ = 0;

    engine::Liveness life_;
};

}  // namespace match
