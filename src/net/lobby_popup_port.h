#pragma once
// The waiting-room pop-up as the lobby connector drives it. The pop-up itself (screens/lobby.h)
// knows nothing of rooms; the connector makes one for each start, feeds it the room's players, the
// countdown and the status texts, and destroys it when the match starts or the room is left.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine::display {
class Group;
}

namespace net {

class LobbyPopupPort {
public:
    // Destroys the pop-up it came from.
    using Close = std::function<void()>;
    // Called once, when the Leave button is released.
    using LeaveHandler = std::function<void(Close close)>;

    virtual ~LobbyPopupPort() = default;

    // Builds the pop-up (five slots) and puts it into the parent group when one is given.
    virtual void create(const std::shared_ptr<engine::display::Group>& parent, LeaveHandler onLeave) = 0;
    // Shows the player in the next free slot; false when nothing was added (the id is already
    // shown, the slots are full, the pop-up is leaving or gone).
    virtual bool add(const std::string& id, const std::string& avatarFrame) = 0;
    virtual void remove(const std::string& id) = 0;
    // The server's countdown in whole seconds.
    virtual void setTimeCount(double seconds) = 0;
    // A text instead of a number: the match is starting.
    virtual void setTimeCount(const std::string& text) = 0;
    virtual void updateText(const std::optional<std::string>& text) = 0;
    // The number of players the room waits for; kept for later pop-ups.
    virtual void updateMin(std::optional<int> minimum) = 0;
    virtual int getPlayerCount() const = 0;
    virtual void destroy() = 0;
    // Created and still on the display (not destroyed, and its group not removed with its parent).
    virtual bool isShowing() const = 0;
};

}  // namespace net
