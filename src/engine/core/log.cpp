#include "engine/core/log.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace engine::log {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kDefaultRepeatSummary{10000};

const char* name(Level level) {
    switch (level) {
        case Level::Debug: return "debug";
        case Level::Info: return "info";
        case Level::Warn: return "warn";
        case Level::Error: return "error";
    }
    return "?";
}

struct State {
    std::mutex mutex;
    Level min = Level::Info;
    Clock::duration summaryEvery = kDefaultRepeatSummary;
    Sink sink;

    // The last line written, and how often it came again since its last line went out.
    bool held = false;
    Level lastLevel = Level::Info;
    std::string lastWhere, lastText;
    std::size_t repeats = 0;
    Clock::time_point lastOut;
    // Reused for every line, so that logging allocates no more than the caller's own text does.
    std::string line;

    void emit(Level level, std::string_view where, std::string_view text, std::size_t repeated) {
        line.clear();
        line += '[';
        line += name(level);
        line += "] ";
        line += where;
        line += ": ";
        line += text;
        if (repeated > 0) {
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, repeated).ptr;
            line += " (repeated ";
            line.append(digits, end);
            line += repeated == 1 ? " time)" : " times)";
        }
        if (sink) {
            sink(line);
            return;
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
    }

    void flushRepeats() {
        if (repeats == 0) return;
        const std::size_t n = repeats;
        repeats = 0;
        emit(lastLevel, lastWhere, lastText, n);
    }

    bool repeatsLast(Level level, std::string_view where, std::string_view text) const {
        return held && level == lastLevel && where == lastWhere && text == lastText;
    }
};

// Never destroyed: other objects may log while the program's statics are torn down. The count
// held back still goes out at exit.
State& state() {
    static State* s = [] {
        auto* made = new State;
        std::atexit([] { flush(); });
        return made;
    }();
    return *s;
}

}  // namespace

void setMinLevel(Level level) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.min = level;
}

void write(Level level, std::string_view where, std::string_view text) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (level < s.min) return;
    const auto now = Clock::now();
    if (s.repeatsLast(level, where, text)) {
        ++s.repeats;
        if (now - s.lastOut >= s.summaryEvery) {
            s.flushRepeats();
            s.lastOut = now;
        }
        return;
    }
    s.flushRepeats();
    s.emit(level, where, text, 0);
    s.held = true;
    s.lastLevel = level;
    s.lastWhere.assign(where);
    s.lastText.assign(text);
    s.lastOut = now;
}

void setRepeatSummaryMs(long long ms) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.summaryEvery = ms > 0 ? Clock::duration(std::chrono::milliseconds(ms)) : Clock::duration(kDefaultRepeatSummary);
}

void flush() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.flushRepeats();
}

void setSink(Sink sink) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.flushRepeats();
    s.sink = std::move(sink);
    s.held = false;
}

}  // namespace engine::log
