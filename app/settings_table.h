#pragma once
// The rows of the settings table that the game reads (the engine's own come with engine::Settings).

#include <span>

#include "engine/core/settings.h"

namespace app {

std::span<const engine::SettingSpec> gameSettings();

}  // namespace app
