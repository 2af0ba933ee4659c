#pragma once
// The match scene (GAME_SCENE), made afresh for every match.

namespace app {

class Application;

void registerGameScene(Application& app);

}  // namespace app
