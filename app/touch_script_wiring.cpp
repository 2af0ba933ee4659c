/*
 * Connects a touch script to the running application: its steps drive the input, while hooks take
 * screenshots and turn its quit step or failure into the exit status.
 */
#include "touch_script_wiring.h"

#include "engine/core/log.h"

namespace app {

std::unique_ptr<engine::input::TouchScriptPlayer> playTouchScript(Application& app, engine::input::TouchScript script) {
    engine::input::TouchScriptHooks hooks;
    hooks.screenshot = [&app](const std::filesystem::path& file) {
        // Without a renderer there is no picture, so the hook reports failure.
        if (!app.renderer()) return false;
        auto path = file.is_absolute() ? file : app.options().dataDir / "screenshots" / file;
        // The error code keeps a failed create from throwing; captureToPng gives the result.
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        return app.renderer()->captureToPng(*app.stage().root(), path);
    };
    hooks.quit = [&app] { app.runtime().quit(0); };
    hooks.failed = [&app](const std::string&) { app.runtime().quit(3); };
    // Counted before script is moved from.
    engine::log::info("touch script", std::to_string(script.steps.size()) + " steps");
    return std::make_unique<engine::input::TouchScriptPlayer>(app.runtime(), app.input(), app.stage().root(),
                                                              std::move(script), std::move(hooks));
}

}  // namespace app
