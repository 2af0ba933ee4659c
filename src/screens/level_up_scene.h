#pragma once
// The level-up screen (LEVELUP_SCENE): one upgrade point spent on one of the five stats. It opens
// with the level-up effect, shows the level the point belongs to and five cards, of which those that
// can still be raised blink; the player picks one and confirms with Done, the choice goes to the
// game server, and the screen hands over to the main menu with the outcome. The main menu opens it
// while points remain; it stays (hidden) until the menu removes it, so every visit is built anew.
//
// The reply has a time-out (a setting): without an answer the screen ends on the disconnection
// notice rather than a spinner for ever. Whatever the reply holds, the screen changes scene once.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/liveness.h"
#include "engine/scene/scene_manager.h"
#include "frame/audio_manager.h"
#include "frame/set_get_class.h"
#include "screens/level_up_ui_class.h"

namespace engine::storage {
class Preference;
}

namespace screens {

// What the screen asks of the connection manager.
struct LevelUpNetwork {
    std::function<bool()> isConnected;
    std::function<void()> showDisconnection;
    // "connector.entryHandler.updateSkillPoints" with the table (the secure id is added as key).
    std::function<void(nlohmann::json table, std::function<void(const nlohmann::json& reply)>)> updateSkillPoints;
};

struct LevelUpSceneServices {
    LevelUpUIServices ui;
    frame::SetGetState* store = nullptr;
    engine::storage::Preference* preferences = nullptr;  // "unlockID"
    std::function<void(std::string_view key, const frame::AudioOptions&)> playSound;
    LevelUpNetwork network;
    double replyTimeoutMs = 15000;
};

class LevelUpScene : public engine::scene::Scene {
public:
    static constexpr double kFadeMs = 400;
    static constexpr double kSoundVolume = 0.8;
    static constexpr double kEffectSoundVolume = 0.5;
    static constexpr double kEffectSoundDelayMs = 1000;
    static constexpr double kBarsDelayMs = 1000;
    static constexpr double kBarMoveMs = 100;
    static constexpr double kBarMoveDelayMs = 10;
    static constexpr double kFlashHoldMs = 1000;
    static constexpr double kFlashFadeMs = 1000;
    static constexpr double kLockedOverlayAlpha = 0.1;
    static constexpr const char* kPrompt = "  Choose a stat to upgrade  ";
    static constexpr const char* kLockedText = "  UPGRADABLE  \n AFTER  LVL ";
    static constexpr const char* kFullText = "Fully Upgraded";

    explicit LevelUpScene(LevelUpSceneServices services);
    ~LevelUpScene() override;

    void create(const engine::scene::Params& params) override;
    void hide(engine::scene::ScenePhase phase) override;
    void destroy() override;

    // ---- for tests ----------------------------------------------------------------------
    LevelUpUIClass* ui() const { return ui_.get(); }
    double level() const { return level_; }
    // The chosen stat's request name, if any.
    const std::optional<std::string>& choice() const { return choice_; }
    bool waiting() const { return waiting_; }
    bool blinking() const { return blinking_; }
    const LevelUpStatsSet& cards() const { return cards_; }
    const TextPtr& prompt() const { return prompt_; }
    const TextPtr& lockMessage() const { return lockMessage_; }
    const LevelNumberArea& levelArea() const { return levelArea_; }
    const DoneSet& doneSet() const { return done_; }

private:
    void reveal();
    void startBars();
    void onCardTouch(LevelUpCard& card, const engine::display::TouchEvent& e);
    void select(LevelUpCard& card);
    void showNormal(LevelUpCard& card);
    void onInactiveDone(const engine::display::TouchEvent& e);
    void onDone(const engine::widget::ButtonEvent& e);
    void onReply(const nlohmann::json& reply);
    void onReplyTimeout();
    void leaveTo(nlohmann::json params);
    // Full at once, then 1000 ms later faded out over 1000 ms; a new flash restarts it.
    void flash(const std::shared_ptr<engine::display::Object>& object);
    void stopBlink();
    void clearView();
    void play(std::string_view key, double volume);
    frame::SetGetClass store() const { return frame::SetGetClass(*s_.store); }

    LevelUpSceneServices s_;
    std::unique_ptr<LevelUpUIClass> ui_;
    StatValues values_{};
    double level_ = 2;
    std::optional<std::string> choice_;
    LevelUpCard* chosenCard_ = nullptr;
    bool waiting_ = false;
    bool leaving_ = false;  // the scene change (or the notice) is under way: nothing more happens
    bool spinnerShown_ = false;
    bool blinking_ = false;

    ImagePtr title_;
    LevelNumberArea levelArea_;
    LevelUpStatsSet cards_;
    GroupPtr blinkGroup_;
    StatInfoText info_;
    TextPtr prompt_, lockMessage_;
    DoneSet done_;
    std::map<const engine::display::Object*, engine::TimerId> flashTimers_;
    engine::TimerId replyTimer_ = 0;
    engine::Liveness life_;
};

}  // namespace screens
