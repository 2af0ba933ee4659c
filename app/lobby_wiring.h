#pragma once

namespace app {

class Application;

// Binds the lobby connector (LOBBY_CONNECT) with the waiting-room pop-ups it makes.
void bindLobby(Application& app);

}  // namespace app
