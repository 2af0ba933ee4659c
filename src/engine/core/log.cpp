/*
 * Prints one stderr line per message and drops those below a shared threshold, which starts at
 * Info, so debug lines stay silent until setMinLevel lowers it.
 */
#include "engine/core/log.h"

#include <cstdio>

namespace engine::log {
namespace {
Level g_min = Level::Info;
const char* name(Level level) {
    switch (level) {
        case Level::Debug: return "debug";
        case Level::Info: return "info";
        case Level::Warn: return "warn";
        case Level::Error: return "error";
    }
    return "?";
}
}  // namespace

void setMinLevel(Level level) { g_min = level; }

void write(Level level, std::string_view where, std::string_view text) {
    if (level < g_min) return;
    // A string_view need not end in a null, so each is printed by its length.
    std::fprintf(stderr, "[%s] %.*s: %.*s\n", name(level), static_cast<int>(where.size()), where.data(),
                 static_cast<int>(text.size()), text.data());
}

}  // namespace engine::log
