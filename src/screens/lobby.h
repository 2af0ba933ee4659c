#pragma once
// The waiting-room pop-up shown while a match is being made: a dimmed screen with a frame holding
// one avatar per player who has joined the room (five slots, ten once a sixth player comes), a
// status line with a turning spinner, the server's countdown and a Leave button. It has no logic
// of its own about rooms: the lobby connector makes one for each start and drives it.
//
// After destroy every operation does nothing; delayed steps of the pop-up (the spinner, the status
// that follows the start of the match) end with it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/liveness.h"
#include "engine/core/runtime.h"
#include "engine/display/image.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "engine/input/input.h"
#include "engine/widget/image_button.h"
#include "frame/audio_manager.h"
#include "frame/texture_manager.h"
#include "net/lobby_popup_port.h"

namespace screens {

// What every Lobby shares: the number of players a room needs, as the server last said.
struct LobbyModule {
    static constexpr int kDefaultMinimum = 5;
    int minimumPlayers = kDefaultMinimum;
};

struct LobbyServices {
    engine::Runtime* runtime = nullptr;
    engine::input::Input* input = nullptr;
    engine::display::Stage* stage = nullptr;
    frame::textureManager* textures = nullptr;
    std::function<void(std::string_view key, const frame::AudioOptions&)> playSound;
    std::shared_ptr<LobbyModule> module;  // one for every instance
};

class Lobby : public net::LobbyPopupPort {
public:
    static constexpr int kSlotCount = 10;
    static constexpr int kCompactSlots = 5;
    static constexpr double kScale = 0.5;
    static constexpr double kSpinnerStepMs = 30;
    static constexpr double kSpinnerStepDegrees = -10;
    static constexpr double kReadyDelayMs = 1000;
    static constexpr double kClickVolume = 0.8;

    explicit Lobby(LobbyServices services);
    ~Lobby() override;
    Lobby(const Lobby&) = delete;
    Lobby& operator=(const Lobby&) = delete;

    void create(const std::shared_ptr<engine::display::Group>& parent, LeaveHandler onLeave) override;
    bool add(const std::string& id, const std::string& avatarFrame) override;
    void remove(const std::string& id) override;
    void setTimeCount(double seconds) override;
    void setTimeCount(const std::string& text) override;
    // Every shown avatar to the slot of its place; the slot frames behind the last player hidden.
    void reposition();
    void updateText(const std::optional<std::string>& text) override;
    void updateMin(std::optional<int> minimum) override;
    int getPlayerCount() const override;
    void destroy() override;
    bool isShowing() const override;

    // For tests.
    bool isLeaving() const { return leaveRoom_; }
    bool isTenSlotLayout() const { return tenSlots_; }
    const std::shared_ptr<engine::display::Group>& group() const { return group_; }

    // The process-wide list helpers of the pop-up.
    struct Player {
        std::string id;
        std::shared_ptr<engine::display::Image> image;
    };
    // False when an entry of the list has that id.
    static bool canAdd(const std::vector<Player>& list, const std::string& id);
    // A copy of the list without the entry at that position (counted from 0).
    static std::vector<Player> removeIt(const std::vector<Player>& list, std::size_t position);

private:
    struct Slot {
        std::shared_ptr<engine::display::Image> empty, frame;
    };
    bool gone() const { return !group_ || group_->isRemoved(); }
    std::shared_ptr<frame::Texture> atlas();
    std::shared_ptr<engine::display::Image> image(const std::string& frame, double x, double y,
                                                  const std::string& name);
    void buildLeaveButton();
    void onLeaveReleased();
    void setStatus(const std::string& text);
    void setLeaveShown(bool shown);
    void layout(bool tenSlots);
    double slotX(int slot) const;
    double slotY(int slot) const;
    void startSpinner();
    int minimum() const { return s_.module ? s_.module->minimumPlayers : LobbyModule::kDefaultMinimum; }

    LobbyServices s_;
    std::vector<Player> players_;
    bool leaveRoom_ = false;
    bool created_ = false;
    bool tenSlots_ = false;
    LeaveHandler onLeave_;

    std::weak_ptr<engine::display::Group> parent_;
    std::shared_ptr<frame::Texture> atlas_;
    std::shared_ptr<engine::display::Group> group_;
    std::shared_ptr<engine::display::Image> frame_, spinner_;
    std::shared_ptr<engine::display::Text> status_, countdown_;
    std::shared_ptr<engine::widget::ImageButton> leave_;
    std::vector<Slot> slots_;
    double frameWidth_ = 0, frameHeight_ = 0;
    engine::TimerId spinnerTimer_ = 0;
    engine::Liveness life_;
};

}  // namespace screens
