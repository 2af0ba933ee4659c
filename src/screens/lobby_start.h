#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/display/object.h"

namespace screens {

// The lobby connector's start as a screen reaches it: (the screen's view group, the fighter's short
// code, onLeave, onLobbyDisconnect, the rejoin flag).
using LobbyStart =
    std::function<void(const std::shared_ptr<engine::display::Group>& parentGroup, const std::string& shortCode,
                       std::function<void()> onLeave, std::function<void()> onLobbyDisconnect, bool reconnectFlag)>;

}  // namespace screens
