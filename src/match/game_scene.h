#pragma once
// GameScene (GAME_SCENE): the scene in which one match is played. It builds the arena from its map,
// places one fighter per player of the start data, lays out the heads-up display, installs the
// in-match receiver and the touch controls, and runs the scene loop: the camera, the arena's
// dimming, the respawn countdown, the full board, the pre-start countdown and the start of play,
// the match clock with its end-of-round cues, the ranking and the kill feed. When the match is
// left (hide, the give-up of an in-match reconnect, or destroy) it tears all of that down; every
// teardown step may run more than once and does nothing the second time.
//
// The phases of a match, as the scene loop sees them: waiting (a countdown above 0 is known: the
// waiting look), playing (countdown 0, or a round already running), time-up (round time 3), left.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/events.h"
#include "engine/core/liveness.h"
#include "engine/core/runtime.h"
#include "engine/display/stage.h"
#include "engine/input/input.h"
#include "engine/scene/scene_manager.h"
#include "engine/storage/preferences.h"
#include "engine/tilemap/tilemap.h"
#include "frame/audio_manager.h"
#include "frame/set_get_class.h"
#include "match/collision_handler_class.h"
#include "match/game_environment_ui_class.h"
#include "match/match_controls.h"
#include "match/network_function_class.h"
#include "match/player_class.h"

namespace match {

struct GameSceneServices {
    engine::Runtime* runtime = nullptr;
    engine::display::Stage* stage = nullptr;
    engine::input::Input* input = nullptr;
    frame::SetGetState* store = nullptr;
    engine::storage::Preference* preferences = nullptr;  // "lastPlayed"
    frame::AudioManager* audio = nullptr;                // silent without one
    GameEnvironmentUIServices hud;                       // the heads-up display of each match
    // The registered fighter class and in-match receiver; the scene makes its own instances on them.
    std::function<std::optional<PlayerClass>()> players;
    std::function<std::optional<NetworkFunctionClass>()> receiver;
    // Builds a map from its file ("data/map/<name>.json"); nullptr when it cannot.
    std::function<std::unique_ptr<engine::tilemap::TileMap>(const std::string& path,
                                                            const engine::tilemap::LoadOptions& options)>
        loadMap;
    std::weak_ptr<frame::ConnectionBase> connection;  // kept in the state store for the match
    // The connection manager's disconnection notice (a map the start data names but nobody has).
    std::function<void()> showDisconnection;
};

class GameScene : public engine::scene::Scene {
public:
    static constexpr double kMapScale = 0.6;
    static constexpr double kCameraTracking = 0.1;
    static constexpr double kPlayAlpha = 0.1, kDimmedAlpha = 0.6, kTimeUpAlpha = 0.8;
    static constexpr double kTimeUpFadeMs = 2500;
    static constexpr int kStartBlinks = 26;
    static constexpr double kRoundEndFrom = 10;  // round time from which ROUND_TIMER_END loops
    static constexpr double kRoundEndVolume = 0.8;
    static constexpr double kMusicVolume = 0.2, kMusicFadeInMs = 2000;
    static constexpr double kBoardHideRefusedAbove = 2;  // respawn seconds left
    static constexpr const char* kPlayerLayer = "PlayerLayer";
    static constexpr const char* kLastPlayed = "lastPlayed";
    static constexpr const char* kTransitionTag = "GameScene";
    static constexpr const char* kReconnecting = "  Trying To Reconnect...  ";

    // The map file of a map id ("M1".."M6"); nothing for any other id.
    static std::optional<std::string> mapFile(const std::string& mapId);

    explicit GameScene(GameSceneServices services);
    ~GameScene() override;

    void create(const engine::scene::Params& params) override;
    void show(engine::scene::ScenePhase phase, const engine::scene::Params& params) override;
    void hide(engine::scene::ScenePhase phase) override;
    void destroy() override;

    // The scene's reset: the scene loop and the fighter loop stopped, the map destroyed, the local
    // fighter's contact listener removed; the state store reset only when the start-up screen is
    // current (the game-over screen ranks the match's tables).
    void resetAll();
    // Stops the auto-fire and takes every bullet of the bullet table off the display.
    void cleanBullets();
    // The give-up of an in-match reconnect: everything the match runs stops, just before the
    // connection manager's disconnection notice.
    void disconnection_InGame();
    // Fills the full board and the mini ranking.
    void showScore();
    // One frame of the scene loop; the per-frame listener calls it.
    void frame(const engine::FrameEvent& ev);

    // The full board's two movements with the scene's own refusals; false when refused.
    bool showBoard();
    bool hideBoard();

    // ---- for tests and diagnostics -------------------------------------------------------
    bool started() const { return started_; }
    bool timeUpBegun() const { return timeUpBegun_; }
    bool reconnect() const { return reconnect_; }
    bool loopRunning() const { return loop_ != 0; }
    GameEnvironmentUIClass* gameEnvironmentUIObj() const { return gameEnvironmentUIObj_.get(); }
    engine::tilemap::TileMap* map() const { return map_.get(); }
    const std::shared_ptr<engine::display::Rect>& overlay() const { return overlay_; }
    const ScoreBoard& scoreBoard() const { return board_; }
    const TitleArea& titleArea() const { return title_; }
    const Controls& controls() const { return controls_; }
    const ReconnectionArea& reconnectionArea() const { return reconnectionArea_; }
    const BottomArea& bottomArea() const { return bottomArea_; }
    const std::optional<PlayerClass>& playerObj() const { return playerObj_; }
    const std::optional<std::string>& roundEndSound() const { return roundEndSound_; }

private:
    bool build(const engine::scene::Params& params);
    bool buildMap();
    void setCameraBounds();
    void buildHud();
    void placeFighters();
    void attachTouches();
    void localLife(Fighter& local, bool alive);
    void clockStep();
    void waitingLook(double countdown);
    void playingLook();
    void startPlay();
    void beginTimeUp();
    void stopSounds();
    void clearHud();
    void clearPlayers();
    void cancelOwnTransitions();
    void fail(const std::string& why);
    Fighter* localFighter();
    bool reconnectShowing() const;

    GameSceneServices s_;
    frame::SetGetClass store_;

    // Fields of the scene.
    std::optional<PlayerClass> playerObj_;
    std::unique_ptr<GameEnvironmentUIClass> gameEnvironmentUIObj_;
    bool reconnect_ = false;
    std::optional<NetworkFunctionClass> receiver_;
    std::unique_ptr<CollisionHandlerClass> collisions_;  // its rules are attached to nothing
    std::unique_ptr<MatchControls> matchControls_;
    std::unique_ptr<engine::tilemap::TileMap> map_;
    std::optional<std::string> localId_;

    // The heads-up display's records and the overlay.
    std::shared_ptr<engine::display::Rect> overlay_;
    ScoreBoard board_;
    TitleArea title_;
    Controls controls_;
    ReconnectionArea reconnectionArea_;
    BottomArea bottomArea_;
    double reconnectTextX_ = 0;  // the plate's text beside the spinner

    // State of this instance.
    bool started_ = false;
    bool startAnimationPending_ = true;
    bool endAnimationPending_ = true;
    bool timeUpBegun_ = false;
    bool boardShowArmed_ = true;
    bool boardHideArmed_ = true;
    bool roundEndStarted_ = false, roundEndStopped_ = false;
    std::optional<std::string> roundEndSound_;
    bool waitingShown_ = false;  // the waiting look is on: the playing look restores it

    engine::ListenerId loop_ = 0;
    engine::ListenerId overlayTouch_ = 0, scoreTouch_ = 0;
    bool multitouchWas_ = false;
    bool built_ = false;
    engine::Liveness life_;
};

}  // namespace match
