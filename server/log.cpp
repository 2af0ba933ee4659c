/*
 * Holds back consecutive identical lines and writes their count later. Both levels share write(),
 * so a repeat is recognised across info and warn.
 */
#include "server/log.h"

#include <iostream>

namespace server {

Log::Log(bool verbose, Sink sink) : verbose_(verbose), sink_(std::move(sink)) {
    if (!sink_) sink_ = [](const std::string& line) { std::cerr << "krandors-server: " << line << "\n"; };
}

Log::~Log() { flush(); }

void Log::info(const std::string& line) {
    if (verbose_) write(line);
}

void Log::warn(const std::string& line) { write(line); }

void Log::write(const std::string& line) {
    if (line == last_ && !last_.empty()) {
        ++repeats_;
        return;
    }
    // The count goes out before last_ changes, because flush() builds its text from last_.
    flush();
    last_ = line;
    sink_(line);
}

void Log::flush() {
    if (repeats_ == 0) return;
    const std::size_t n = repeats_;
    repeats_ = 0;
    sink_(last_ + " (repeated " + std::to_string(n) + (n == 1 ? " time)" : " times)"));
}

}  // namespace server
