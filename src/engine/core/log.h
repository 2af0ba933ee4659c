#pragma once
// The engine's own diagnostics (stderr). The game's channelled logger lives in frame/.

#include <string>
#include <string_view>

namespace engine::log {

enum class Level { Debug, Info, Warn, Error };

void setMinLevel(Level level);
void write(Level level, std::string_view where, std::string_view text);

inline void debug(std::string_view where, std::string_view text) { write(Level::Debug, where, text); }
inline void info(std::string_view where, std::string_view text) { write(Level::Info, where, text); }
inline void warn(std::string_view where, std::string_view text) { write(Level::Warn, where, text); }
inline void error(std::string_view where, std::string_view text) { write(Level::Error, where, text); }

}  // namespace engine::log
