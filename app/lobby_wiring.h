#pragma once

#include "screens/lobby_start.h"

namespace app {

class Application;

// Binds the lobby connector (LOBBY_CONNECT) with the waiting-room pop-ups it makes.
void bindLobby(Application& app);

// The lobby connector's start as the menu and the game-over screen reach it; without a connector it
// logs and leaves through onLobbyDisconnect and the disconnection notice.
screens::LobbyStart lobbyStart(Application& app);

}  // namespace app
