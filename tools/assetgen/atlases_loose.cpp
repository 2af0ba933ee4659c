// Loose images the screens load by file: backgrounds and the start-up logo's mask.

#include <SDL.h>
#include <SDL_image.h>

#include <stdexcept>

#include "generator.h"

namespace assetgen {
namespace {

// A vertical gradient with twelve bands, alternately darker, so a stretched background shows its
// orientation. Each row takes the gradient at its centre: made at half the size, a picture shows
// the colours the full-size one shows when both are drawn at that half size.
SDL_Surface* background(int w, int h, Uint8 r, Uint8 g, Uint8 b) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) throw std::runtime_error(SDL_GetError());
    for (int y = 0; y < h; ++y) {
        const double k = 0.55 + 0.45 * (y + 0.5) / h;
        const double band = (y * 12 / h) % 2 ? 0.92 : 1.0;
        SDL_Rect row{0, y, w, 1};
        SDL_FillRect(s, &row,
                     SDL_MapRGBA(s->format, Uint8(r * k * band), Uint8(g * k * band), Uint8(b * k * band), 255));
    }
    return s;
}

void save(const Context& ctx, SDL_Surface* s, const std::string& relative) {
    const auto path = outputFile(ctx, relative).string();
    const bool jpg = relative.ends_with(".jpg");
    const int rc = jpg ? IMG_SaveJPG(s, path.c_str(), 85) : IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    if (rc != 0) throw std::runtime_error("cannot write " + path + ": " + IMG_GetError());
}

void generate(const Context& ctx) {
    // The start-up screen fills the 1920 x 1080 content area with its background, which the default
    // 960 x 540 window shows at half size: its stand-in is made at that size, so the first frame
    // does not wait for pixels nobody sees.
    save(ctx, background(960, 540, 60, 90, 160), "images/loadingScreen/bgwithchars.png");
    save(ctx, background(1920, 1080, 120, 60, 150), "images/levelup/levelupbg.png");
    save(ctx, background(1920, 1080, 40, 120, 110), "images/mainmenu/backGround.jpg");
    // The logo's reveal is a rectangle: the mask sits far right of the logo's centre (its x offset
    // is the logo's x less half its width), so it is wider than any content area. Only its size is
    // read, from the file's header; its pixels are never decoded.
    SDL_Surface* mask = SDL_CreateRGBSurfaceWithFormat(0, 3000, 600, 32, SDL_PIXELFORMAT_RGBA32);
    if (!mask) throw std::runtime_error(SDL_GetError());
    SDL_FillRect(mask, nullptr, SDL_MapRGBA(mask->format, 255, 255, 255, 255));
    save(ctx, mask, "images/loadingScreen/logomask.png");
}

KR_ASSET_GENERATOR("atlases_loose", generate);

}  // namespace
}  // namespace assetgen
