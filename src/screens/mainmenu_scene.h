#pragma once
// The main menu (MAINMENU_SCENE): the hub between matches. It shows the stored profile (name,
// level and its bar, kills, wins, gems), the selected fighter with its five stats, and the ways on:
// Start (a new match), Reconnect (back into a running match while it can be rejoined), invite and
// the sound switch. The scene holds the visit's flags and wires the view class's objects
// (main_menu_ui_class.h) to its handlers; it is rebuilt on every visit and removes itself when
// hidden.
//
// Everything that touches the view after a delay (the ongoing-match check, the spinner's spin,
// blinks, the status-file answer) is tied to the view's life: clearing the view cancels it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/liveness.h"
#include "engine/net/http_client.h"
#include "engine/scene/scene_manager.h"
#include "frame/app_ports.h"
#include "frame/audio_manager.h"
#include "screens/lobby_start.h"
#include "screens/login_pages.h"
#include "screens/main_menu_ui_class.h"
#include "screens/menu_levels.h"
#include "screens/remote_status.h"

namespace engine::storage {
class Preference;
}

namespace screens {

// What the menu asks of the connection manager.
struct MainMenuNetwork {
    std::function<bool()> isConnected;
    std::function<void()> showDisconnection;
    std::function<void()> showMaintenance;
    std::function<void()> showRateUs;
    std::function<void()> showFLike;
    using Reply = std::function<void(const nlohmann::json&)>;
    // "connector.entryHandler.purchaseChar" {id}: {success, gems} or {fail}.
    std::function<void(const std::string& shortCode, Reply)> purchaseChar;
    // "connector.entryHandler.boost" {key}: {done, exp, points, gems}.
    std::function<void(Reply)> boost;
};

struct MainmenuSceneServices {
    MainMenuUIServices ui;
    frame::AudioManager* audio = nullptr;
    engine::storage::Preference* preferences = nullptr;
    frame::ProcessValues* values = nullptr;  // canQuit
    std::function<bool()> isIOS;
    std::function<void(bool)> canReload;            // the reload-on-resume switch
    std::function<frame::ReloadHold()> holdReload;  // reload-on-resume off while held
    MainMenuNetwork network;
    FetchFile fetchFile;  // the status file
    LobbyStart startLobby;
    std::function<void()> logFacebookInvite;
    // The social network's dialog: action ("requests") and its options.
    std::function<void(const std::string& action, const nlohmann::json& options)> showDialog;
    std::string iosStoreUrl, androidStoreUrl;
    double boostReplyTimeoutMs = 15000;     // setting mainmenu.boostReplyTimeoutMs
    double purchaseReplyTimeoutMs = 15000;  // setting mainmenu.purchaseReplyTimeoutMs
    // The sign-in pages behind Login; without them Login only logs.
    std::optional<LoginPagesServices> login;
};

class MainmenuScene : public engine::scene::Scene {
public:
    static constexpr double kFadeMs = 400;
    static constexpr double kMusicVolume = 0.38;
    static constexpr double kClickVolume = 0.8;
    static constexpr double kSpinMs = 1000;
    static constexpr double kBlinkMs = 600;
    static constexpr double kBlinkAlpha = 0.4;
    static constexpr double kDimmerAlpha = 0.8;
    static constexpr double kReconnectCheckMs = 500;
    static constexpr double kRejoinMinimumSeconds = 15;
    static constexpr double kInviteCoolingMs = 2000;
    static constexpr double kInviteReloadOffMs = 10000;
    static constexpr double kStartSpinnerOffsetX = -60;
    static constexpr const char* kOngoingMatch = "  ONGOING  MATCH : ";
    static constexpr int kLastLevel = 26;

    explicit MainmenuScene(MainmenuSceneServices services);
    ~MainmenuScene() override;

    void create(const engine::scene::Params& params) override;
    void show(engine::scene::ScenePhase phase, const engine::scene::Params& params) override;
    void hide(engine::scene::ScenePhase phase) override;
    void destroy() override;

    // ---- operations the menu's parts share ----------------------------------------------
    // At (x, y) when both are given, else at the spinner's home; its scale multiplied by scale.
    void showSpinner(std::optional<double> x = std::nullopt, std::optional<double> y = std::nullopt,
                     std::optional<double> scale = std::nullopt);
    // The player left the waiting room, the room request failed, or the touch was cancelled.
    void onLeave();
    // Before every disconnection notice: sound off, the view cleared and dropped.
    void onLobbyDisconnect();
    void setAttributes();
    // passive: a signed percentage.
    void showStatCard(StatCard& card, Bar& bar, double passive);
    // index: the fighter's place in the store's character list (from 0); on false clears all five.
    void applyPassives(std::size_t index, bool on);
    // Alpha to 0.4 and back over 600 ms each way, until the object's transitions are cancelled.
    void blink(const std::shared_ptr<engine::display::Object>& object);

    // ---- the carousel and the boost (mainmenu_carousel.h, mainmenu_boost.cpp) -------------
    // Release of the purchase button: buys the centred fighter.
    void purchaseFighter();
    // After the store's lock lists changed (a sign-in): the carousel shows them.
    void refreshCarousel();
    void showBoostOffer();
    void hideBoostOffer();
    // The post-match pop-up; continuing after a level it has replayed.
    void showBoostPopup(bool continuing);
    void closeBoostPopup();
    // The bar's animation after a successful boost: the pop-up's bar, or the profile corner's.
    void ShowBoostProgress(bool popup);
    // (percent, span, earned) of the pre-match level; none without one.
    std::optional<LevelProgress> previousLevelProgress() const;
    void fillLevelPassed(double start, double span, bool continuing);
    // Without a start nothing is counted.
    void fillToCurrent(std::optional<double> start, double span, bool continuing);

    // ---- for tests ----------------------------------------------------------------------
    MainMenuUIClass* mainMenuUI() const { return mainMenuUI_.get(); }
    bool matchStartPending() const { return matchStartPending_; }
    bool boostRunning() const { return boostRunning_; }
    void setBoostRunning(bool on) { boostRunning_ = on; }
    bool inviteCooling() const { return inviteCooling_; }
    int baseLevel() const { return baseLevel_; }
    double preMatchExp() const { return preMatchExp_; }
    const LevelProgress& progress() const { return progress_; }
    double boostedProgress() const { return boostedProgress_; }
    bool reconnectCheckRunning() const;
    const ProfileSet& profileSet() const { return profile_; }
    const TitleBar& titleBar() const { return titleBar_; }
    const StatsButtonSet& statsButtonSet() const { return stats_; }
    const SoundButton& soundButton() const { return sound_; }
    const BoostButtonSet& boostButtonSet() const { return boostSet_; }
    const BoostPopUp& boostPopUp() const { return boostPopUp_; }
    FighterCarousel* carousel() const { return mainMenuUI_ ? mainMenuUI_->carousel() : nullptr; }
    bool laterPressed() const { return laterPressed_; }
    bool purchaseRunning() const { return purchaseRunning_; }
    LoginPages* loginPages() const { return loginPages_.get(); }

private:
    void buildView();
    void signedInLook();
    void handleParams(const engine::scene::Params& params);
    CarouselHost carouselHost();
    void setPortrait(const std::string& frame);
    void onPurchaseReply(const std::string& shortCode, const nlohmann::json& reply, int serial);
    // The purchase's spinner stops unless a pending Start or a boost has it.
    void endPurchaseLook();

    // The boost.
    void onBoostEvent(const engine::widget::ButtonEvent& e, bool popup);
    void onBoostReply(const nlohmann::json& reply, bool popup, int serial);
    // A reply with done: the store takes it; false for any other reply.
    bool takeBoostReply(const nlohmann::json& reply);
    void setBusyLook(bool popup, bool busy);
    void finishBoost();
    void openLevelUp();
    void onLaterEvent(const engine::widget::ButtonEvent& e);
    void blinkPopupGlows();
    void swallowOnDimmer();
    // Every 10 ms, at most 100 times, with the filling sound, until tick returns true or the
    // replay ends.
    void countUp(std::function<bool(int tick)> tick);
    // Runs fn after ms while the pop-up's replay goes on.
    void replayLater(double ms, std::function<void()> fn);
    BoostPopUpValues popUpValues() const;

    // Start and Reconnect.
    void onStartEvent(const engine::widget::ButtonEvent& e, bool reconnect);
    void startMatch(bool reconnect, const engine::widget::ImageButton* pressed);
    void startLobby(bool reconnect, const std::string& fighter);
    // Start shows only for a fighter the player may take into a match.
    bool canShowStart() const;
    void startOngoingMatchCheck();
    void reconnectTick();

    void onInvite();
    void applySoundPreference();
    bool onSoundTouch(const engine::display::TouchEvent& e);
    void onLoginEvent(const engine::widget::ButtonEvent& e);
    // The sign-in pop-up, hidden, above the dimmer; the menu is its host.
    void createLoginPages(engine::display::Group& group);

    void spin(const std::shared_ptr<engine::display::Object>& object);
    // Runs fn after ms while the view is up.
    void later(double ms, std::function<void()> fn);
    // A request whose answer is awaited with a time-out: each send gets a serial; the time-out
    // gives up on it (logged as "the <what> had no answer in time") and makes a later answer late.
    struct AwaitedReply {
        int serial = 0;
        engine::TimerId timeout = 0;
    };
    int awaitReply(AwaitedReply& wait, double ms, const char* what, std::function<void()> onGiveUp);
    // True for the answer awaited (its time-out is cancelled); false for a late one.
    bool replyArrived(AwaitedReply& wait, int serial);
    // Clears the view: cancels what was tied to it, runs the view class's clear, drops it.
    void clearView();
    void stopSound();
    engine::storage::Preference* prefs() const { return s_.preferences; }
    std::optional<double> prefNumber(const char* key) const;

    MainmenuSceneServices s_;
    std::unique_ptr<MainMenuUIClass> mainMenuUI_;
    engine::TimerId reconnectCheckTimer_ = 0;
    std::string tag_;            // this visit's transitions
    engine::Liveness life_;      // the scene
    engine::Liveness viewLife_;  // the view object: ends when it is cleared
    // The post-match pop-up's replay: starts with the pop-up, ends when it closes or the view goes.
    engine::Liveness replayLife_;

    bool matchStartPending_ = false, boostRunning_ = false, laterPressed_ = false, inviteCooling_ = false;
    bool loginNoticeShown_ = false;  // Login found no connection once this visit
    bool purchaseRunning_ = false;   // one purchase request at a time
    AwaitedReply purchaseWait_, boostWait_;
    engine::ListenerId dimmerSwallow_ = 0;
    double preMatchExp_ = 0;
    int baseLevel_ = 1;
    LevelProgress progress_;
    double boostedProgress_ = 0;
    std::vector<frame::PassiveSummary> passives_;

    ProfileSet profile_;
    TitleBar titleBar_;
    GemCounter gems_;
    StatsButtonSet stats_;
    ButtonPtr inviteBtn_;
    SoundButton sound_;
    std::shared_ptr<engine::display::Rect> dimmer_;
    ImagePtr spinner_;
    BoostButtonSet boostSet_;
    BoostPopUp boostPopUp_;
    // Kept until the scene goes, as the pages may be mid-call when the view is cleared.
    std::unique_ptr<LoginPages> loginPages_;
};

}  // namespace screens
