#pragma once
// PlayerClass: the fighters of a match. It builds each player's figure, buffers the server's states
// and draws every fighter 150 ms behind the server clock, turns movement and jump codes into
// animations, and shows shots, bullets, hits, deaths and respawns as the in-match receiver reports
// them. The server decides everything; the fighters only show it.
//
// Its working state is one PlayerClassState, shared by every PlayerClass made on it: the match
// scene and the in-match receiver each hold one, and both act on the same fighters and loop.
//
// The fighter loop, one frame, in this order: the skeleton step, the silence watchdog, health bars
// and visibility, the local proxy's first placement, the run sound and stop intent, the
// interpolation, the removal of bullets past their range.
//
// The local player's side lives here too: the joystick and the intents it sends (run right, run
// left, stop, jump, shoot), and the in-match reconnect with its pop-up, started by the silence
// watchdog or by a run of stale local states and given up after 30 s.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/events.h"
#include "engine/core/liveness.h"
#include "engine/core/runtime.h"
#include "engine/display/text.h"
#include "engine/physics/physics.h"
#include "engine/tilemap/tilemap.h"
#include "frame/app_ports.h"
#include "frame/audio_manager.h"
#include "frame/progress_bar.h"
#include "frame/set_get_class.h"
#include "frame/skeleton_animation.h"
#include "frame/texture_manager.h"
#include "match/encode_decode.h"
#include "match/fighter.h"
#include "match/match_network.h"

namespace match {

struct PlayerClassServices {
    engine::Runtime* runtime = nullptr;  // clocks, timers, transitions, frame events, random numbers
    frame::SetGetState* store = nullptr;
    frame::textureManager* textures = nullptr;
    frame::SkeletonAnimation* skeletons = nullptr;
    frame::progress_bar* bars = nullptr;
    frame::AudioManager* audio = nullptr;           // silent without one
    std::shared_ptr<engine::physics::World> world;  // bodies for fighters and bullets
    MatchNetwork network;                           // intents, the reconnect and its notice
    frame::ScenePort scenes;                        // the reconnect pop-up shows only over the match
    double silenceMs = 5000;                        // no message for this long starts a reconnect
    double reconnectGiveUpMs = 30000;               // a reconnect not done by then gives up
};

// What the match scene lends the fighters: the reconnection area (its parts and its group), the
// dimming overlay, the controls group, the shoot button and its in-match disconnection handler.
// Deaths and respawns use the overlay, the controls and the shoot button.
struct ReconnectElements {
    std::weak_ptr<engine::display::Object> frame, spinner;
    std::weak_ptr<engine::display::Text> text;
    std::weak_ptr<engine::display::Group> group;
    std::weak_ptr<engine::display::Object> overlay;
    std::weak_ptr<engine::display::Object> controls;
    std::weak_ptr<engine::display::Object> shootButton;
    std::function<void()> disconnection;
};

// Steps of the fighter loop that reach beyond the fighters. Each is the fighter class's own
// unless replaced (tests replace them to watch the loop); an empty one does nothing.
struct FighterLoopHooks {
    std::function<void()> watchdog;                     // step 3: the silence watchdog
    std::function<void(Fighter& local)> localControls;  // step 6: run sound and stop intent
    // 100 or more stale local states in a row while connected and no reconnect pop-up shows.
    std::function<void()> staleReconnect;
    std::function<bool()> isConnected;  // the connection manager's view; false when missing
};

// The in-match receiver's side of a reconnect, given by the receiver made on this state.
struct ReceiverLink {
    // Entered again: the in-match map back, the clock calibrated anew.
    std::function<void()> rejoined;
    // The match was given up: nothing the receiver has pending may act on it any more.
    std::function<void()> matchLeft;
};

// The floating joystick of the move area.
struct Joystick {
    double dX = 0, dY = 0;                   // the drag from the anchor
    double ddx = 0, ddy = 0;                 // the anchor: the touch point when it began or last passed 20 units
    bool began = false;                      // a touch has begun on the move area
    bool rightOpen = true, leftOpen = true;  // the latches: each run intent is sent once per turn
};

// The module-level state every PlayerClass shares.
class PlayerClassState : public std::enable_shared_from_this<PlayerClassState> {
public:
    explicit PlayerClassState(PlayerClassServices services);
    ~PlayerClassState();
    PlayerClassState(const PlayerClassState&) = delete;
    PlayerClassState& operator=(const PlayerClassState&) = delete;

private:
    friend class PlayerClass;

    PlayerClassServices s_;
    frame::SetGetClass store_;
    std::weak_ptr<engine::display::Group> playerLayer_;  // the arena's "PlayerLayer"
    ReconnectElements reconnect_;
    std::shared_ptr<const FighterLoopHooks> hooks_;
    std::optional<std::string> localId_;
    bool localPlaced_ = false;  // the local proxy has had its first placement
    double previousFrameTime_ = 0;
    StaleCounter stale_;
    engine::ListenerId loop_ = 0;
    std::shared_ptr<frame::Texture> bullets_;
    bool warnedSpeed_ = false;

    // The local player's controls.
    Joystick joystick_;
    std::optional<std::string> runSound_;  // the play id of the looping run sound

    // The in-match reconnect.
    ReceiverLink receiver_;
    int reconnectCount_ = 0;  // the pop-up's countdown value
    engine::TimerId countdownTimer_ = 0, connectTimer_ = 0, giveUpTimer_ = 0;
    engine::TransitionId slide_ = 0;
    bool spinning_ = false;
    // Renewed by each reconnect, its give-up and clear(): what an older one left pending goes quiet.
    engine::Liveness reconnectLife_;
    engine::Liveness life_;
};

class PlayerClass {
public:
    static constexpr double kHitFlightSpeed = 2000;  // units per second of a bullet sent into its victim
    static constexpr double kDefaultBulletRange = 2000, kDefaultBulletSpeed = 2000;
    static constexpr double kHitEffectStep = 0.03;  // seconds per frame

    explicit PlayerClass(std::shared_ptr<PlayerClassState> state) : m_(std::move(state)) {}

    // A new instance on the same state, as the match scene and the in-match receiver make one;
    // it loads the "bullets" atlas.
    PlayerClass new_() const;

    // ---- building ---------------------------------------------------------------------------
    // One fighter from its skin list entry, its group inserted into the map's "PlayerLayer";
    // nullptr (logged) when the map has no such layer or the skeleton cannot be read.
    std::shared_ptr<Fighter> createPlayer(engine::tilemap::TileMap& map, const frame::SkinInfo& skin,
                                          const std::string& id);
    // What the match scene does with each new fighter: proxy and group at the spawn point, name
    // label "  name  ", the feet rule, the player table, the proxy moved into "PlayerLayer" beside
    // the group. The camera's focus stays the scene's to set.
    void setUpFighter(const std::shared_ptr<Fighter>& fighter, const std::string& id, double spawnX, double spawnY,
                      const std::string& playerName);

    // ---- the loop ---------------------------------------------------------------------------
    void startRuntime(const std::string& localId);
    void stopRuntime();
    bool isRunning() const { return m_->loop_ != 0; }
    // One frame of the loop; the per-frame listener added by startRuntime calls it.
    void frame(const engine::FrameEvent& ev);

    // One buffering pass over every fighter's latest state; only while buffering is on, a clock
    // offset is known and the local fighter exists.
    void moveSet(const std::string& localId);
    // Flips the skeleton's visibility every 100 ms, count times, leaving it visible; a second
    // blink cancels the first.
    void blink(const std::string& id, int count);
    // Cancels every fighter's timers and the reconnect's, drops the "bullets" atlas and forgets the
    // module state.
    void clear();

    // ---- shots, hits, deaths ----------------------------------------------------------------
    void shoot(const ShotData& shot);
    void bulletSet(const std::string& localId);
    void dead(const std::string& id, const std::string& killerId);
    void respawn(const std::string& id);
    // Sends a hit bullet into its victim at 2000 units per second; the shooter and the time do not
    // change what it does.
    void simulateBulletTowardsTarget(const std::string& victimId, const std::string& bulletId,
                                     const std::string& shooterId, double serverTime);

    // ---- the local player's intents --------------------------------------------------------
    static constexpr double kSwipeStep = 20;  // units of drag from the anchor that make a run intent
    static constexpr double kIntentSoundVolume = 0.8;
    static constexpr const char* kMoveRightRoute = "connector.gameHandler.moveRight";
    static constexpr const char* kMoveLeftRoute = "connector.gameHandler.moveLeft";
    static constexpr const char* kStopRoute = "connector.gameHandler.stop";
    static constexpr const char* kJumpRoute = "connector.gameHandler.jump";
    static constexpr const char* kShootRoute = "connector.gameHandler.shoot";

    // The joystick, for every phase of a touch on the move area: shown where a touch begins, the
    // knob following the finger within a quarter of the base's width, a run intent each time the
    // drag passes 20 units from the anchor in a new direction, everything back at the end.
    void handleSwipe(const engine::display::TouchEvent& ev, const std::string& localId,
                     const std::shared_ptr<engine::display::Object>& base,
                     const std::shared_ptr<engine::display::Object>& knob);
    // On "began", while the local fighter exists: the jump sound and the jump intent.
    void jumpMessage(engine::display::TouchPhase phase, const std::string& localId);
    // One shot intent in the direction the local fighter last faced: ["s0e"] or ["s180e"].
    void shootMessage(const std::string& localId);
    // Step 6 of the loop: the run sound while running on the ground, and one stop intent after
    // each run (and on the first frame). The stop waits for the connection, so a run ended while
    // offline still stops once the player is back.
    void localControls(Fighter& local);
    const Joystick& joystick() const { return m_->joystick_; }

    // ---- the in-match reconnect --------------------------------------------------------------
    static constexpr double kConnectDelayMs = 300;
    static constexpr double kCountdownStepMs = 1000;
    static constexpr double kSlideMs = 500, kSpinMs = 1000;
    static constexpr double kShownY = 0, kHiddenY = 100;
    static constexpr double kTextOffsetX = 50;
    static constexpr double kDimmedAlpha = 0.6, kPlayAlpha = 0.1;
    static constexpr const char* kInGameReconnectRoute = "connector.gameHandler.inGameReconnect";
    static constexpr const char* kTransitionTag = "PlayerClass.reconnect";

    // Over the match scene only: the countdown text, the overlay dimmed, the area slid in and the
    // spinner turning.
    void showReconnet();
    void hideReconnet();
    // Step 3 of the loop: silence of 5 s starts the reconnect; messages again while connected end
    // its countdown and its give-up.
    void watchdog();
    // The pop-up flag on, the pop-up, the teardown; 300 ms later a connection under the reconnect's
    // own map, and the give-up 30 s later unless the recalibration has ended it by then. Nothing
    // while a reconnect is under way.
    void inGameReconnect();
    // Leaves the match: the pop-up hidden, its flag off, the loop stopped, the scene's
    // disconnection handler and the disconnection notice.
    void giveUp();

    // ---- what the scene and the receiver lend and ask -----------------------------------------
    void setReconnectElements(ReconnectElements elements) { m_->reconnect_ = std::move(elements); }
    const ReconnectElements& reconnectElements() const { return m_->reconnect_; }
    void setReceiverLink(ReceiverLink link) { m_->receiver_ = std::move(link); }
    void setLoopHooks(FighterLoopHooks hooks) {
        m_->hooks_ = std::make_shared<const FighterLoopHooks>(std::move(hooks));
    }
    const MatchNetwork& network() const { return m_->s_.network; }
    // Every fighter's buffer emptied (the connection was entered again).
    void resetBuffers();
    StaleCounter& staleCounter() { return m_->stale_; }
    const std::optional<std::string>& localId() const { return m_->localId_; }
    engine::physics::World* world() const { return m_->s_.world.get(); }

    std::shared_ptr<Fighter> fighter(const std::string& id) const;
    std::shared_ptr<Bullet> bullet(const std::string& bulletId) const;

private:
    PlayerClassState& st() const { return *m_; }
    bool isLocal(const std::string& id) const;
    std::shared_ptr<engine::display::Group> playerLayer() const { return m_->playerLayer_.lock(); }
    frame::Color colorOf(const std::string& id) const;
    void playSound(std::string_view key, double volume);
    void playShotSound(const std::string& shooterId);
    void setControlsVisible(bool visible);
    bool reconnectShowing() const { return st().store_.getIsReconnectPopVisible().value_or(false); }
    void stopRunSound();
    void writeCountdown();
    void spin();
    void slideReconnectArea(double y);
    void cancelReconnectTimers();
    void onReentered();

    void skeletonStep(double frameTime);
    void healthAndVisibility();
    void placeLocalOnce();
    void interpolateAll();
    void cullBullets();

    void bufferOne(Fighter& f, const frame::PlayerInfo& info, bool local, double roundTrip, double offset);
    void applyStateCodes(Fighter& f, const FighterState& state);
    void setHealth(Fighter& f, double health);
    void flash(Fighter& f);

    std::shared_ptr<Bullet> makeBullet(const ShotData& shot, Fighter& shooter, double angle, double posX, double posY);
    void prepareHitEffect(Fighter& shooter);
    void playHitEffect(Fighter& shooter, double x, double y);
    void onMapContact(const std::shared_ptr<Bullet>& bullet, const engine::physics::Collision& c);
    // Leaves the bullet table (and with records the bullet-info table) only while the entry is
    // still this bullet, so a bullet under a reused id never removes its successor.
    void forget(const Bullet& bullet, bool withRecord);
    void removeBulletNow(const std::shared_ptr<Bullet>& bullet);

    std::shared_ptr<PlayerClassState> m_;
};

}  // namespace match
