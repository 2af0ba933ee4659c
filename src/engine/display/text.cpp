/*
 * Turns a text's options into a cached bitmap the first time its size or pixels are needed. The
 * setters only store a value and mark the raster stale; `height()`, `raster()` and, when no box
 * width is set, `width()` then run `rasterise()`. That finds the font file, takes an open font
 * from a cache shared by all texts, and renders in white, so the fill colour can be applied at
 * draw time. Once removed, a text ignores its setters and reports no size, bounds or raster.
 */
#include "engine/display/text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cmath>
#include <map>
#include <set>

#include "engine/core/log.h"

namespace engine::display {

namespace {

std::string& fallbackFont() {
    static std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    return path;
}

// Owns every opened font until the program exits. Fonts must be closed before the library quits,
// hence the order in the destructor.
struct FontCache {
    std::map<std::pair<std::string, int>, TTF_Font*> fonts;
    ~FontCache() {
        for (auto& [key, f] : fonts) TTF_CloseFont(f);
        if (TTF_WasInit()) TTF_Quit();
    }
};

FontCache& fontCache() {
    static FontCache cache;
    return cache;
}

// The returned font belongs to the cache, so callers must not close it. A failed library start is
// not remembered and is tried again on the next call.
TTF_Font* openFont(const std::string& file, int size) {
    auto& cache = fontCache();
    const auto key = std::make_pair(file, size);
    if (auto it = cache.fonts.find(key); it != cache.fonts.end()) return it->second;
    if (!TTF_WasInit() && TTF_Init() != 0) {
        log::error("display", std::string("font library: ") + TTF_GetError());
        return nullptr;
    }
    TTF_Font* f = TTF_OpenFont(file.c_str(), size);
    if (!f) log::warn("display", "cannot open font " + file + ": " + TTF_GetError());
    cache.fonts[key] = f;  // a failure is remembered too, so it is logged once
    return f;
}

bool isFile(const std::filesystem::path& p) {
    // The error code overload makes a missing or unreadable path give false instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

// Applies from a text's next rasterisation; rasters already made stay as they are.
void setFallbackFont(const std::string& path) { fallbackFont() = path; }

std::string resolveFontFile(const std::string& font) {
    if (font.empty()) return {};
    const auto base = resolveResource(font);
    if (isFile(base)) return base.string();
    for (const char* ext : {".ttf", ".otf", ".TTF", ".OTF"}) {
        auto withExt = base;
        // Appends rather than replaces, so "title.v2" is tried as "title.v2.ttf".
        withExt += ext;
        if (isFile(withExt)) return withExt.string();
    }
    return {};
}

std::shared_ptr<Text> Text::create(Group* parent, TextOptions options) {
    std::shared_ptr<Text> t(new Text());
    t->x_ = options.x;
    t->y_ = options.y;
    t->fill_ = options.color;
    // Clamped as in the setters, whose comparisons rely on the stored value being in range.
    options.fontSize = std::max(1.0, options.fontSize);
    options.width = std::max(0.0, options.width);
    t->options_ = std::move(options);
    if (parent) parent->insert(t);
    return t;
}

void Text::changed() {
    dirty_ = true;
    touch();
}

void Text::setText(const std::string& text) {
    if (removed_ || text == options_.text) return;
    options_.text = text;
    changed();
}

void Text::setFontSize(double size) {
    size = std::max(1.0, size);
    if (removed_ || size == options_.fontSize) return;
    options_.fontSize = size;
    changed();
}

void Text::setFont(const std::string& font) {
    if (removed_ || font == options_.font) return;
    options_.font = font;
    changed();
}

void Text::setAlign(TextAlign align) {
    if (removed_ || align == options_.align) return;
    options_.align = align;
    changed();
}

void Text::setBoxWidth(double width) {
    width = std::max(0.0, width);
    if (removed_ || width == options_.width) return;
    options_.width = width;
    changed();
}

double Text::width() const {
    if (removed_) return 0;
    if (options_.width > 0) return options_.width;
    rasterise();
    return rasterWidth_;
}

double Text::height() const {
    if (removed_) return 0;
    rasterise();
    return rasterHeight_;
}

Bounds Text::localBounds() const {
    if (removed_) return {};
    const double w = width(), h = height();
    // The anchor is the local origin: a width of 100 with anchor 0.5 spans -50 to 50.
    const double x0 = -anchorX_ * w, y0 = -anchorY_ * h;
    return Bounds::of(x0, y0, x0 + w, y0 + h);
}

std::shared_ptr<Bitmap> Text::raster() const {
    if (removed_) return nullptr;
    rasterise();
    return raster_;
}

void Text::onRemoved() { raster_.reset(); }

void Text::rasterise() const {
    if (!dirty_) return;
    // Cleared before the work, so a failure is not retried on every query, only after the next
    // change.
    dirty_ = false;
    raster_.reset();
    rasterWidth_ = rasterHeight_ = 0;
    std::string file = resolveFontFile(options_.font);
    if (file.empty()) {
        static std::set<std::string> warned;
        if (!options_.font.empty() && warned.insert(options_.font).second)
            log::warn("display", "font " + options_.font + " not found; using the fallback font");
        file = fallbackFont();
    }
    // Sizes are rounded to whole numbers, so 24 and 24.4 share one cached font.
    TTF_Font* font = openFont(file, static_cast<int>(std::lround(options_.fontSize)));
    if (!font) return;
    ++rasterCount_;
    // An empty text keeps this line height, though it has no raster and no width of its own.
    rasterHeight_ = TTF_FontHeight(font);
    if (options_.text.empty()) return;
    const int align = options_.align == TextAlign::Center  ? TTF_WRAPPED_ALIGN_CENTER
                      : options_.align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                           : TTF_WRAPPED_ALIGN_LEFT;
    // The font is shared, so another text may have left its own alignment on it.
    TTF_SetFontWrappedAlign(font, align);
    const int box = static_cast<int>(std::lround(options_.width));
    SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(font, options_.text.c_str(), SDL_Color{255, 255, 255, 255},
                                                    static_cast<Uint32>(std::max(0, box)));
    if (!s) {
        log::warn("display", std::string("cannot rasterise text: ") + TTF_GetError());
        return;
    }
    // With a box of 200 and a block 120 wide, centring starts at 40 and right alignment at 80.
    if (box > 0 && s->w < box) {
        // Place the block inside the box so the alignment holds for the box, not just the lines.
        SDL_Surface* boxed = SDL_CreateRGBSurfaceWithFormat(0, box, s->h, 32, SDL_PIXELFORMAT_RGBA32);
        if (boxed) {
            // Copies alpha unchanged; blending onto the transparent surface would darken the soft
            // glyph edges.
            SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
            SDL_Rect dst{options_.align == TextAlign::Center  ? (box - s->w) / 2
                         : options_.align == TextAlign::Right ? box - s->w
                                                              : 0,
                         0, s->w, s->h};
            SDL_BlitSurface(s, nullptr, boxed, &dst);
            SDL_FreeSurface(s);
            s = boxed;
        }
    }
    raster_ = Bitmap::fromSurface(s);
    if (!raster_) return;
    rasterWidth_ = raster_->width();
    rasterHeight_ = raster_->height();
}

}  // namespace engine::display
