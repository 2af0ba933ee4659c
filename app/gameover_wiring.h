#pragma once
// The game-over screen (GAMEOVER_SCENE) and its share card, bound to the connection manager, the
// file store, the lobby connector, the share sheet, the renderer's capture and the analytics.

namespace app {

class Application;

void registerGameover(Application& app);

}  // namespace app
