#pragma once
// The level-up screen (LEVELUP_SCENE), bound to the connection manager and the audio manager; its
// reply time-out is the setting levelup.replyTimeoutMs.

namespace app {

class Application;

void registerLevelUp(Application& app);

}  // namespace app
