#pragma once
// The main menu's scene factory, wired to the registries, the connection manager, the file store
// and the lobby connector.

namespace app {

class Application;

void registerMainMenu(Application& app);

}  // namespace app
