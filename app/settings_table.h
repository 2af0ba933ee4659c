#pragma once
// The rows of the settings table that the game reads (the engine's own come with engine::Settings),
// and the names under which the game keeps its settings and data.

#include <span>

#include "engine/core/settings.h"

namespace app {

std::span<const engine::SettingSpec> gameSettings();

// "krandors": the settings file, the data directory and the KRANDORS_ environment variables.
const engine::ProgramNames& programNames();

// The window's title.
inline constexpr const char* kWindowTitle = "Vexil Krandors";

}  // namespace app
