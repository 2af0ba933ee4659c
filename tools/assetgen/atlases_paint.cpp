/*
 * Turns a list of named frame sizes into one PNG and a JSON table of where each frame lies.
 * Packing is retried with smaller frames until all fit, and only then is the surface made.
 * Painting and table read the same placed rectangles in the spec's order, so each entry matches
 * what was drawn.
 */
#include "atlases_paint.h"

#include "atlases_art.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace assetgen {

namespace {

struct Placed {
    int x = 0, y = 0, w = 0, h = 0;
};

// Shelf packing in the given order of heights; false when it does not fit.
bool pack(const std::vector<FrameSpec>& frames, double shrink, int W, int H, std::vector<Placed>& out) {
    out.assign(frames.size(), {});
    std::vector<std::size_t> order(frames.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Scaled frames keep at least 4 pixels a side; fixed ones ignore the factor, so they alone can
    // make every attempt fail.
    auto size = [&](std::size_t i) {
        const auto& f = frames[i];
        if (f.fixedSize) return std::pair<int, int>{f.width, f.height};
        return std::pair<int, int>{std::max(4, int(f.width * shrink)), std::max(4, int(f.height * shrink))};
    };
    // Tallest first, so the frame that opens a shelf sets its height; ties keep the spec's order,
    // which makes the layout repeatable.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return size(a).second > size(b).second; });
    int x = 0, y = 0, shelf = 0;
    for (std::size_t i : order) {
        auto [w, h] = size(i);
        if (w > W || h > H) return false;
        // With W 100, frames 60 and 50 wide cannot share a shelf: the second goes to x 0, below
        // the first shelf's height.
        if (x + w > W) {
            x = 0;
            y += shelf;
            shelf = 0;
        }
        if (y + h > H) return false;
        out[i] = Placed{x, y, w, h};
        x += w;
        shelf = std::max(shelf, h);
    }
    return true;
}

}  // namespace

std::string labelFontFile() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"; }

void writeAtlas(const Context& ctx, const AtlasSpec& spec) {
    std::vector<Placed> placed;
    double shrink = 1;
    while (!pack(spec.frames, shrink, spec.width, spec.height, placed)) {
        // The factor goes 1, 0.9, 0.81 and so on; the 29th failed attempt takes it below 0.05 and
        // ends the loop.
        shrink *= 0.9;
        if (shrink < 0.05) throw std::runtime_error("frames do not fit into " + spec.image);
    }
    if (shrink < 1)
        std::printf("assetgen: %s: frames at %.0f%% of their size to fit\n", spec.image.c_str(), shrink * 100);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, spec.width, spec.height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) throw std::runtime_error(SDL_GetError());
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 0, 0, 0, 0));
    nlohmann::json frames = nlohmann::json::array();
    nlohmann::json index = nlohmann::json::object();
    for (std::size_t i = 0; i < spec.frames.size(); ++i) {
        const auto& f = spec.frames[i];
        const Placed& p = placed[i];
        const SDL_Rect rect{p.x, p.y, p.w, p.h};
        paintFrame(s, rect, f.name);
        if (ctx.labels) paintLabel(s, rect, f.name);
        frames.push_back({{"x", p.x}, {"y", p.y}, {"width", p.w}, {"height", p.h}});
        // Numbers start at 1, while the frames array starts at 0; of two frames with one name, the
        // later wins.
        index[f.name] = i + 1;
    }
    closeArtFonts();
    const auto png = outputFile(ctx, spec.image);
    const int rc = IMG_SavePNG(s, png.string().c_str());
    SDL_FreeSurface(s);
    if (rc != 0) throw std::runtime_error("cannot write " + png.string());
    nlohmann::json table = {
        {"sheet", {{"frames", frames}, {"sheetContentWidth", spec.width}, {"sheetContentHeight", spec.height}}},
        {"frameIndex", index}};
    auto jsonPath = png;
    jsonPath.replace_extension(".sheet.json");
    std::ofstream(jsonPath) << table.dump(1) << "\n";
}

}  // namespace assetgen
