#pragma once
// The engine's log lines while the object lives, kept in place of stderr. The count of repeats
// held back is written out when the capture starts and ends, so each capture sees only its own.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"

namespace testsupport {

struct LogCapture {
    std::vector<std::string> lines;

    LogCapture() {
        engine::log::setSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCapture() { engine::log::setSink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines holding every one of the parts.
    std::vector<std::string> with(std::initializer_list<std::string_view> parts) const {
        std::vector<std::string> out;
        for (const auto& line : lines) {
            bool all = true;
            for (auto part : parts) all = all && line.find(part) != std::string::npos;
            if (all) out.push_back(line);
        }
        return out;
    }
};

}  // namespace testsupport
