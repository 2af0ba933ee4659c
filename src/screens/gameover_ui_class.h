#pragma once
// The game-over screen's view class: the background, the title, the podium with the top three
// fighters, the score board, the Restart and Menu buttons, the spinner, and the share card of a
// top-three place. It builds into the scene's group and hands back records; the scene
// (gameover_scene.h) wires the handlers and keeps the state. Objects are named "gameover.<part>"
// and "share.<part>", which is how tests and touch scripts find them.
//
// Everything shown comes from the players' records the scene read when it was created, so a reset
// of the state store later changes nothing on screen.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/liveness.h"
#include "engine/core/runtime.h"
#include "engine/display/stage.h"
#include "engine/skeleton/animation_state.h"
#include "engine/skeleton/skeleton_display.h"
#include "frame/records.h"
#include "frame/skeleton_animation.h"
#include "screens/view_parts.h"

namespace screens {

struct GameoverUIServices {
    engine::Runtime* runtime = nullptr;  // timers, transitions, frame events, the random source
    engine::display::Stage* stage = nullptr;
    engine::input::Input* input = nullptr;
    frame::textureManager* textures = nullptr;
    frame::SkeletonAnimation* skeletons = nullptr;  // optional: an empty podium without it
};

// What the share card needs of the phone and the rest of the game.
struct ShareServices {
    std::function<void()> logEndScreenShare;
    std::function<bool(const std::string& service)> canShowPopup;
    std::function<void(const std::string& service, const std::string& message, const std::string& imageFile,
                       const std::string& link)>
        showPopup;
    // Captures the part of the object that lies on the screen into the share picture; done gets
    // the picture's file, or nothing when it could not be written.
    std::function<void(const engine::display::Object&, std::function<void(std::optional<std::string> file)> done)>
        capture;
    std::function<void(bool)> canReload;                   // reload-on-resume
    std::function<void(std::function<void()>)> setResume;  // a one-shot callback at the next resume
    std::function<void(const std::string& title, const std::string& text, const std::vector<std::string>& buttons)>
        showAlert;
    std::function<bool()> isIOS;
    std::string storeUrl;  // the store page of this platform
};

// One player of the match as the screen shows them.
struct ShownPlayer {
    std::optional<std::string> name;
    std::optional<frame::SkinInfo> skin;
    std::optional<frame::Color> color;
};

struct ScoreRow {
    TextPtr place, name, kills, deaths;
};

struct ScoreBoard {
    GroupPtr group;
    std::vector<ScoreRow> rows;
    ImagePtr highlight;
};

// The card of the share screen and the parts it hides while it is captured.
struct ShareCard {
    std::shared_ptr<engine::display::Rect> backdrop;
    GroupPtr card;
    ImagePtr title, portrait, badge;
    TextPtr userName, fighterName, kills, deaths;
    ButtonPtr close, share;
};

class GameoverUIClass {
public:
    static constexpr const char* kAtlas = "gameover";
    static constexpr const char* kShareAtlas = "share";
    static constexpr const char* kBackground = "images/mainmenu/backGround.jpg";
    static constexpr const char* kCharacterDir = "images/character/";
    static constexpr double kFigureScale = 1.2;
    static constexpr double kFigureStepSeconds = 0.02;
    static constexpr int kCelebrationEvery = 150;
    static constexpr int kMaxRows = 10;
    static constexpr double kNameBoxWidth = 320;
    static constexpr double kCardDropUnits = 1100;
    static constexpr double kCardSlideMs = 1000;
    static constexpr double kCaptureDelayMs = 100;
    static constexpr double kIosShowAgainMs = 2000;
    static constexpr double kBackdropAlpha = 0.9;
    static constexpr std::size_t kCentredNameBelow = 11;

    GameoverUIClass(GameoverUIServices services, ShareServices share);
    ~GameoverUIClass();
    GameoverUIClass(const GameoverUIClass&) = delete;
    GameoverUIClass& operator=(const GameoverUIClass&) = delete;

    // The players of the match by id, as read when the screen was created.
    void setPlayers(std::map<std::string, ShownPlayer> players) { players_ = std::move(players); }
    const ShownPlayer* player(const std::string& id) const;

    // ---- builders -----------------------------------------------------------------------
    void setBackground(engine::display::Group& group);
    ImagePtr createTitleBar(engine::display::Group& group);
    // The stand with the first (up to) three of the ranking, by player id.
    void createVictoryStandArea(engine::display::Group& group, const std::vector<std::string>& ranking);
    ScoreBoard createScoreBoard(engine::display::Group& group, int rows);
    ButtonPtr createRestartButton(engine::display::Group& group, engine::widget::ButtonHandler handler);
    ButtonPtr createMenuButton(engine::display::Group& group, engine::widget::ButtonHandler handler);
    ImagePtr createSpinner(engine::display::Group& group);
    // The share card for a place of 1 to 3, over the screen's buttons.
    void showShareScreen(engine::display::Group& view, const std::string& id, int place, double kills, double deaths);

    // Stops the podium, drops the atlases and forgets every part; objects stay until the scene goes.
    void clear();
    bool isCleared() const { return cleared_; }

    // ---- for tests ----------------------------------------------------------------------
    std::size_t podiumSize() const { return figures_.size(); }
    engine::skeleton::AnimationState* podiumState(std::size_t i) const;
    const std::string& podiumId(std::size_t i) const { return figures_.at(i)->id; }
    const ShareCard* shareCard() const { return share_.card ? &share_ : nullptr; }
    // The service the share button names: "share", on iOS "facebook".
    std::string shareService() const;
    static std::string shareMessage(int place);
    engine::display::Point restartPlace() const { return restartPlace_; }
    engine::display::Point menuPlace() const { return menuPlace_; }

private:
    struct Figure {
        std::string id;
        std::unique_ptr<engine::skeleton::DisplaySkeleton> skeleton;
        std::unique_ptr<engine::skeleton::AnimationState> state;
    };
    void addFigure(engine::display::Group& stand, const std::string& id, double x, double y);
    void celebrate();
    void idle(Figure& figure);
    ShareCard buildCard(engine::display::Group& view, const std::string& id, int place, double kills, double deaths);
    void onShare();
    void showCaptureHidden(bool shown);

    GameoverUIServices s_;
    ShareServices share_s_;
    ViewParts parts_;
    ViewParts shareParts_;
    std::map<std::string, ShownPlayer> players_;
    double left_ = 0, top_ = 0, right_ = 0, bottom_ = 0, cx_ = 960, cy_ = 540;
    std::vector<std::unique_ptr<Figure>> figures_;
    engine::ListenerId podiumLoop_ = 0;
    engine::TimerId celebrationTimer_ = 0;
    ShareCard share_;
    int sharePlace_ = 1;
    engine::display::Point restartPlace_{}, menuPlace_{};
    bool cleared_ = false;
    engine::Liveness life_;
};

}  // namespace screens
