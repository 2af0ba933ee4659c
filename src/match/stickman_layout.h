#pragma once
// Where the 53 frames of the stick figure lie in "images/stickman.png" (1074 x 910): the frame
// names in the sheet's order and the rectangles, packed left to right in rows, a new row when one
// is full. The asset generator draws the image from this same table, so image and table agree.
// Self-contained on purpose: the generator includes it without the game's libraries.

#include <array>
#include <string>
#include <vector>

namespace match::stickman {

inline constexpr int kSheetWidth = 1074, kSheetHeight = 910;

struct Run {
    const char* prefix;  // "Slide/Stickman-Slide2_"
    int count;           // frames 0 .. count - 1
    int width, height;
};

inline constexpr std::array<Run, 4> kRuns = {{
    {"Slide/Stickman-Slide2_", 15, 132, 144},
    {"JumpVertical/Stickman-Jump_vertical2_", 15, 114, 149},
    {"JumpSide/Stickman-Jump_side2_", 14, 115, 150},
    {"Run/Stickman-Run2_", 9, 105, 154},
}};

struct Frame {
    std::string name;
    int x, y, width, height;
    int run, index;  // which run and which of its frames
};

// The last run frame is the first one again, packed once.
inline std::vector<Frame> frames() {
    std::vector<Frame> out;
    int x = 0, y = 0, rowHeight = 0;
    for (int r = 0; r < static_cast<int>(kRuns.size()); ++r) {
        const Run& run = kRuns[static_cast<std::size_t>(r)];
        for (int i = 0; i < run.count; ++i) {
            const std::string name = run.prefix + std::to_string(i);
            if (r == 3 && i == run.count - 1) {
                const Frame& first = out[out.size() - static_cast<std::size_t>(run.count - 1)];
                out.push_back({name, first.x, first.y, first.width, first.height, r, i});
                continue;
            }
            if (x + run.width > kSheetWidth) {
                y += rowHeight;
                x = 0;
                rowHeight = 0;
            }
            out.push_back({name, x, y, run.width, run.height, r, i});
            x += run.width;
            rowHeight = rowHeight > run.height ? rowHeight : run.height;
        }
    }
    return out;
}

}  // namespace match::stickman
