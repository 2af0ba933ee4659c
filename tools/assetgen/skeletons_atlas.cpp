/*
 * Settles where every frame goes, draws the placed rectangles onto one surface, then saves that
 * image and a JSON table describing the same rectangles. The rectangles are kept by a frame's
 * place in the atlas's list, not by packing order, which is what keeps picture, table and name
 * index in step. Packing finishes before the surface is made, so a layout that does not fit throws
 * with nothing written. The drawing helpers above the entry point only touch pixels and know
 * nothing of the layout.
 */
#include "skeletons_atlas.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <numeric>
#include <stdexcept>

#include <SDL.h>
#include <SDL_image.h>
#include <nlohmann/json.hpp>

namespace assetgen::skel {

namespace {

struct Rect {
    int x, y, w, h;
};

// Overwrites rather than blends: a later fill replaces both colour and alpha, so an inner plate
// over its edge keeps its own alpha. Negative sizes become 0 and draw nothing.
void fill(SDL_Surface* s, Rect r, unsigned rgb, std::uint8_t a = 255) {
    SDL_Rect sr{r.x, r.y, std::max(0, r.w), std::max(0, r.h)};
    SDL_FillRect(s, &sr, SDL_MapRGBA(s->format, (rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff, a));
}

// Each channel is clamped to 255 before shifting so that it cannot spill into its neighbour.
// 0x8090a0 at 0.45 gives 0x394048.
unsigned shade(unsigned rgb, double k) {
    auto ch = [&](int shift) { return static_cast<unsigned>(std::clamp(((rgb >> shift) & 0xff) * k, 0.0, 255.0)); };
    return ch(16) << 16 | ch(8) << 8 | ch(0);
}

// A fighter's aura and its death's blasts are light, not plates: strongest at the centre, fading to nothing at the
// frame's edge.
void drawGlow(SDL_Surface* s, Rect r, unsigned rgb, std::uint8_t peak) {
    const double cx = r.w / 2.0, cy = r.h / 2.0;
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) {
            // Distances are taken from the pixel's centre and scaled so that 1 is the frame's
            // edge; a frame that is not square gets an ellipse, and its corners stay untouched.
            const double dx = (x + 0.5 - cx) / cx, dy = (y + 0.5 - cy) / cy;
            const double k = std::max(0.0, 1.0 - std::sqrt(dx * dx + dy * dy));
            if (k <= 0) continue;
            // Squaring k makes the light drop quickly: halfway out, a peak of 220 gives 55.
            fill(s, {r.x + x, r.y + y, 1, 1}, rgb, static_cast<std::uint8_t>(peak * k * k));
        }
}

void drawFrame(SDL_Surface* s, Rect r, const Frame& f, unsigned base) {
    const bool light = f.name.find("charglow") != std::string::npos ||
                       f.name.find("Deatheffect") != std::string::npos ||
                       f.name.find("Headexplode") != std::string::npos;
    if (f.look == Look::Glow && light) return drawGlow(s, r, 0xfff4d8, 220);
    // A 32x32 frame gets a border of 2; anything under 24 on its shorter side gets 1.
    const int border = std::max(1, std::min(r.w, r.h) / 12);
    unsigned inner = base, edge = shade(base, 0.45);
    std::uint8_t alpha = 255;
    switch (f.look) {
        case Look::Body: break;
        case Look::Light: inner = 0xffffff, edge = 0xd8d8d8; break;
        case Look::Glow: inner = 0xfff4d8, edge = 0xffffff, alpha = 200; break;
        case Look::Dark: inner = 0x202020, edge = 0x101010; break;
    }
    fill(s, r, edge, alpha);
    fill(s, {r.x + border, r.y + border, r.w - 2 * border, r.h - 2 * border}, inner, alpha);
    // A notch on the right edge shows which way the part faces.
    if (r.w >= 8 && r.h >= 8) fill(s, {r.x + r.w - 2 * border - 2, r.y + r.h / 3, border + 2, r.h / 3}, edge, alpha);
}

}  // namespace

void writeAtlas(const Context& ctx, const Atlas& atlas) {
    // Tallest first, in rows; shared frames take the rectangle of the first of their key.
    std::vector<std::size_t> order(atlas.frames.size());
    std::iota(order.begin(), order.end(), 0);
    // Stable, so frames of equal height keep their listed order and the layout is repeatable.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return atlas.frames[a].height > atlas.frames[b].height; });
    std::vector<Rect> rects(atlas.frames.size());
    std::vector<bool> drawn(atlas.frames.size(), false);
    std::map<std::string, Rect> shared;
    int x = 0, y = 0, row = 0;
    for (std::size_t i : order) {
        const Frame& f = atlas.frames[i];
        if (!f.shareWith.empty()) {
            if (auto it = shared.find(f.shareWith); it != shared.end()) {
                // The tallest frame of a key comes first and lends its rectangle, so the table
                // gives the others its size, not their own.
                rects[i] = it->second;
                continue;
            }
        }
        // One empty pixel parts neighbours and rows. In a width of 100, frames 49 wide land at 0
        // and 50, and the third starts a new row.
        if (x + f.width > atlas.width) {
            x = 0;
            y += row + 1;
            row = 0;
        }
        // A new row cannot help a frame wider than the image, so width is tested on its own.
        if (f.width > atlas.width || y + f.height > atlas.height)
            throw std::runtime_error(atlas.image + ": frames do not fit the image");
        rects[i] = {x, y, f.width, f.height};
        drawn[i] = true;
        if (!f.shareWith.empty()) shared[f.shareWith] = rects[i];
        x += f.width + 1;
        row = std::max(row, f.height);
    }

    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, atlas.width, atlas.height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) throw std::runtime_error(std::string("cannot make a surface: ") + SDL_GetError());
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 0, 0, 0, 0));
    for (std::size_t i = 0; i < atlas.frames.size(); ++i)
        if (drawn[i]) drawFrame(s, rects[i], atlas.frames[i], atlas.base);
    const auto png = outputFile(ctx, atlas.image);
    const int rc = IMG_SavePNG(s, png.string().c_str());
    SDL_FreeSurface(s);
    if (rc != 0) throw std::runtime_error("cannot write " + png.string());

    nlohmann::json frames = nlohmann::json::array(), index = nlohmann::json::object();
    for (std::size_t i = 0; i < atlas.frames.size(); ++i) {
        frames.push_back({{"x", rects[i].x}, {"y", rects[i].y}, {"width", rects[i].w}, {"height", rects[i].h}});
        // Indices count from 1, in the atlas's listed order; if a name repeats, the last one wins.
        index[atlas.frames[i].name] = i + 1;
    }
    nlohmann::json table = {
        {"sheet", {{"frames", frames}, {"sheetContentWidth", atlas.width}, {"sheetContentHeight", atlas.height}}},
        {"frameIndex", index}};
    // Cuts exactly four characters, so the image name must end in ".png" or another extension of
    // that length.
    std::string sheet = atlas.image.substr(0, atlas.image.size() - 4) + ".sheet.json";
    std::ofstream(outputFile(ctx, sheet)) << table.dump(1) << "\n";
}

}  // namespace assetgen::skel
