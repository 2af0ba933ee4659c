#pragma once
// Headless play: a touch script played into the application's input.

#include <memory>

#include "application.h"
#include "engine/input/touch_script.h"

namespace app {

// Screenshots go below DATA_DIR/screenshots/ (unless the script names an absolute path); a failed
// script quits with status 3, its quit step with 0.
std::unique_ptr<engine::input::TouchScriptPlayer> playTouchScript(Application& app, engine::input::TouchScript script);

}  // namespace app
