#include "atlases_paint.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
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
    auto size = [&](std::size_t i) {
        const auto& f = frames[i];
        if (f.fixedSize) return std::pair<int, int>{f.width, f.height};
        return std::pair<int, int>{std::max(4, int(f.width * shrink)), std::max(4, int(f.height * shrink))};
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return size(a).second > size(b).second; });
    int x = 0, y = 0, shelf = 0;
    for (std::size_t i : order) {
        auto [w, h] = size(i);
        if (w > W || h > H) return false;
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

Uint32 hueColor(SDL_PixelFormat* fmt, const std::string& key, double light) {
    const std::size_t hash = std::hash<std::string>{}(key);
    const double hue = double(hash % 360);
    auto ch = [&](double offset) {
        const double v = 0.5 + 0.5 * std::cos((hue + offset) * M_PI / 180.0);
        return Uint8(std::clamp((0.25 + 0.65 * v) * light, 0.0, 1.0) * 255);
    };
    return SDL_MapRGBA(fmt, ch(0), ch(120), ch(240), 255);
}

// "startdown" and "startup" share a hue; so do "statbardown" and "statbarup".
std::string baseName(const std::string& n) {
    if (n.size() > 4 && n.ends_with("down")) return n.substr(0, n.size() - 4);
    if (n.size() > 2 && n.ends_with("up")) return n.substr(0, n.size() - 2);
    return n;
}

}  // namespace

std::string labelFontFile() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"; }

void writeAtlas(const Context& ctx, const AtlasSpec& spec) {
    std::vector<Placed> placed;
    double shrink = 1;
    while (!pack(spec.frames, shrink, spec.width, spec.height, placed)) {
        shrink *= 0.9;
        if (shrink < 0.05) throw std::runtime_error("frames do not fit into " + spec.image);
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, spec.width, spec.height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) throw std::runtime_error(SDL_GetError());
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 0, 0, 0, 0));
    if (!TTF_WasInit()) TTF_Init();
    std::map<int, TTF_Font*> fonts;
    auto font = [&](int size) {
        auto& f = fonts[size];
        if (!f) f = TTF_OpenFont(labelFontFile().c_str(), size);
        return f;
    };
    nlohmann::json frames = nlohmann::json::array();
    nlohmann::json index = nlohmann::json::object();
    for (std::size_t i = 0; i < spec.frames.size(); ++i) {
        const auto& f = spec.frames[i];
        const Placed& p = placed[i];
        const bool down = f.name.size() > 4 && f.name.ends_with("down");
        SDL_Rect outer{p.x, p.y, p.w, p.h};
        SDL_FillRect(s, &outer,
                     down ? SDL_MapRGBA(s->format, 20, 20, 20, 255) : SDL_MapRGBA(s->format, 250, 250, 250, 255));
        const int border = std::min({down ? 6 : 2, p.w / 4, p.h / 4});
        SDL_Rect inner{p.x + border, p.y + border, std::max(0, p.w - 2 * border), std::max(0, p.h - 2 * border)};
        SDL_FillRect(s, &inner, hueColor(s->format, baseName(f.name), down ? 0.55 : 1.0));
        const int size = std::clamp(std::min(p.h / 2, p.w / std::max<int>(1, int(f.name.size()))), 6, 28);
        if (TTF_Font* tf = font(size)) {
            if (SDL_Surface* label = TTF_RenderUTF8_Blended(tf, f.name.c_str(), SDL_Color{0, 0, 0, 255})) {
                SDL_Rect dst{p.x + std::max(0, (p.w - label->w) / 2), p.y + std::max(0, (p.h - label->h) / 2), 0, 0};
                SDL_Rect src{0, 0, std::min(label->w, p.w), std::min(label->h, p.h)};
                SDL_SetClipRect(s, &outer);
                SDL_BlitSurface(label, &src, s, &dst);
                SDL_SetClipRect(s, nullptr);
                SDL_FreeSurface(label);
            }
        }
        frames.push_back({{"x", p.x}, {"y", p.y}, {"width", p.w}, {"height", p.h}});
        index[f.name] = i + 1;
    }
    for (auto& [size, f] : fonts)
        if (f) TTF_CloseFont(f);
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
