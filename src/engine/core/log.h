#pragma once
// The engine's own diagnostics (stderr). The game's channelled logger lives in frame/.
//
// A line that repeats the one before it (same level, place and text) is not written again but
// counted: the count goes out as one line ("<line> (repeated N times)") when a different line
// comes, at most every repeat-summary period while the run goes on, on flush() and at exit. The
// first line of a run is always written at once. Safe to call from any thread.

#include <functional>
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

// How often a run of repeats that goes on has its count written (a value of 0 or below keeps the
// default, 10000 ms).
void setRepeatSummaryMs(long long ms);
// Writes the count of repeats held back, if any.
void flush();

// Where whole lines go (without their line break); an empty sink is stderr. Setting one writes
// the count held back to the sink before it and starts afresh, so no line is counted into a
// run that a different sink began. The sink runs under the log's lock: it must not log.
using Sink = std::function<void(std::string_view line)>;
void setSink(Sink sink);

}  // namespace engine::log
