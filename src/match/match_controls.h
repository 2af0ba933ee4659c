#pragma once
// The match's three touch controls, as the match scene installs them over the heads-up display:
// the move area with its floating joystick, the jump button and the shoot button with its
// auto-fire. Each turns touches into the fighter class's intents (PlayerClass::handleSwipe,
// jumpMessage, shootMessage) behind the scene's gates: nothing before play has started, and the
// move area and the jump button only while the local fighter is alive and no reconnect pop-up
// shows.
//
// Several fingers may be down at once. The joystick follows the latest touch that began on the
// move area; the auto-fire timer belongs to the touch that started it, and a second press (another
// finger, or a release that never came) replaces it, so fire never runs on by itself. A release
// always ends a run, even while the reconnect pop-up shows or the fighter is dead.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "engine/core/liveness.h"
#include "engine/core/runtime.h"
#include "engine/display/object.h"
#include "engine/input/input.h"
#include "engine/widget/image_button.h"
#include "frame/set_get_class.h"
#include "match/player_class.h"

namespace match {

// The heads-up display's controls that the handlers use.
struct MatchControlsParts {
    std::shared_ptr<engine::display::Object> moveArea;  // invisible, takes touches
    std::shared_ptr<engine::display::Object> shootbtn;  // takes touches while hidden
    std::shared_ptr<engine::display::Object> pressed;   // the shoot button's pressed look
    std::shared_ptr<engine::display::Object> controls;  // the controls group
    std::shared_ptr<engine::display::Object> dpadBase, dpad;
};

struct MatchControlsServices {
    engine::Runtime* runtime = nullptr;     // the auto-fire timer
    engine::input::Input* input = nullptr;  // the touches' focus
    frame::SetGetState* store = nullptr;    // the local player, alive, the reconnect pop-up
    std::function<bool()> started;          // play has begun (false when missing)
    std::function<void()> hideFullBoard;    // a touch that begins on jump or shoot after the start
};

class MatchControls {
public:
    static constexpr double kAutoFireMs = 100;

    MatchControls(MatchControlsServices services, PlayerClass players);
    // Stops the auto-fire and takes the listeners off the parts.
    ~MatchControls();
    MatchControls(const MatchControls&) = delete;
    MatchControls& operator=(const MatchControls&) = delete;

    // The jump button's handler, for the heads-up display's createControls.
    engine::widget::ButtonHandler jumpHandler();
    // The move area's and the shoot button's touch listeners.
    void attach(MatchControlsParts parts);
    // The scene's hide and its bullet clean-up stop the auto-fire.
    void cancelAutoFire();
    engine::TimerId bulletShootMsgTimer() const { return bulletShootMsgTimer_; }

private:
    bool onMove(const engine::display::TouchEvent& ev);
    bool onShoot(const engine::display::TouchEvent& ev);
    void onJump(const engine::widget::ButtonEvent& ev);
    bool started() const { return s_.started && s_.started(); }
    bool alive() const;
    bool reconnectShowing() const;
    bool controlsVisible() const;
    void shootLook(bool pressed);
    void focus(const std::shared_ptr<engine::display::Object>& o, std::uint64_t touchId);
    void detach();

    MatchControlsServices s_;
    PlayerClass players_;
    MatchControlsParts parts_;
    engine::ListenerId moveListener_ = 0, shootListener_ = 0;
    std::optional<std::uint64_t> moveTouch_, shootTouch_;
    engine::TimerId bulletShootMsgTimer_ = 0;
    engine::Liveness life_;
};

}  // namespace match
