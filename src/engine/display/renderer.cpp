#include "engine/display/renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/settings.h"
#include "engine/display/render_core.h"
#include "engine/display/text.h"

namespace engine::display {

struct Renderer::DrawState {
    SDL_Rect clip;  // pixels
    bool clipped = false;
};

namespace {

SDL_Color toSdl(Color c, double alpha) {
    auto ch = [](double v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return SDL_Color{ch(c.r), ch(c.g), ch(c.b), ch(c.a * alpha)};
}

// The pixel boundary nearest to a coordinate. Quads snap both of their edges with it before SDL sees
// them (its software renderer truncates position and size apart, which opened one-pixel seams), so
// neighbours sharing an edge share its boundary: no gap, no overlap. The nudge keeps an edge lying
// exactly between two boundaries on one side, however each neighbour's arithmetic reached it.
int snapToPixel(double v) {
    constexpr double kLimit = 1 << 24;  // whole floats stay exact; also keeps NaN and far objects sane
    if (!(v > -kLimit)) return -int(kLimit);
    if (!(v < kLimit)) return int(kLimit);
    return static_cast<int>(std::floor(v + 0.5 + 1e-7));
}

// Both edges snapped; a span thinner than a pixel still shows the pixel under its middle.
void snapSpan(double lo, double hi, int& p0, int& p1) {
    p0 = snapToPixel(lo);
    p1 = snapToPixel(hi);
    if (p1 <= p0 && hi > lo) {
        p0 = snapToPixel((lo + hi) / 2 - 0.5);
        p1 = p0 + 1;
    }
}

SDL_Rect pixelRect(const Bounds& b) {
    const int x0 = snapToPixel(b.xMin), y0 = snapToPixel(b.yMin);
    const int x1 = snapToPixel(b.xMax), y1 = snapToPixel(b.yMax);
    return SDL_Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

SDL_Rect intersect(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect r;
    if (!SDL_IntersectRect(&a, &b, &r)) return SDL_Rect{0, 0, 0, 0};
    return r;
}

}  // namespace

RendererOptions rendererOptionsFrom(const engine::Settings& settings, bool headless) {
    RendererOptions o;
    o.headless = headless || settings.getBool("display.headless");
    o.pixelWidth = static_cast<int>(std::clamp<long long>(settings.getInt("display.width"), 16, 16384));
    o.pixelHeight = static_cast<int>(std::clamp<long long>(settings.getInt("display.height"), 16, 16384));
    setDefaultFilter(settings.getString("display.filter") == "linear" ? Filter::Linear : Filter::Nearest);
    return o;
}

Renderer::Renderer(Stage& stage, std::shared_ptr<RendererCore> core, bool headless, Color clear)
    : stage_(stage), core_(std::move(core)), headless_(headless), clearColor_(clear) {}

Renderer::~Renderer() { detach(); }

std::unique_ptr<Renderer> Renderer::create(Stage& stage, const RendererOptions& options) {
    auto core = std::make_shared<RendererCore>();
    if (options.headless) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log::error("display", std::string("cannot start video: ") + SDL_GetError());
        if (!options.headless) return nullptr;
    } else {
        core->ownsVideo = true;
    }
    const int w = std::max(1, options.pixelWidth), h = std::max(1, options.pixelHeight);
    if (options.headless) {
        core->offscreen = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (core->offscreen) core->renderer = SDL_CreateSoftwareRenderer(core->offscreen);
    } else {
        Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI | (options.resizable ? SDL_WINDOW_RESIZABLE : 0);
        core->window =
            SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
        if (core->window) {
            core->renderer =
                SDL_CreateRenderer(core->window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
            if (!core->renderer) core->renderer = SDL_CreateRenderer(core->window, -1, SDL_RENDERER_SOFTWARE);
        }
    }
    if (!core->renderer) {
        log::error("display", std::string("cannot make renderer: ") + SDL_GetError());
        return nullptr;
    }
    SDL_SetRenderDrawBlendMode(core->renderer, SDL_BLENDMODE_BLEND);
    std::unique_ptr<Renderer> r(new Renderer(stage, core, options.headless, options.clearColor));
    int pw = w, ph = h;
    if (core->window) SDL_GetRendererOutputSize(core->renderer, &pw, &ph);
    r->onResize(pw, ph);
    return r;
}

void Renderer::attach(engine::Runtime& runtime) {
    detach();
    runtime_ = &runtime;
    hookId_ = runtime.addHook(engine::Phase::Render, [this](const FrameEvent&) { render(); });
}

void Renderer::detach() {
    if (runtime_) runtime_->removeHook(engine::Phase::Render, hookId_);
    runtime_ = nullptr;
    hookId_ = 0;
}

void Renderer::onResize(int pixelWidth, int pixelHeight) { stage_.setArea(makeContentArea(pixelWidth, pixelHeight)); }

SDL_Window* Renderer::window() const { return core_->window; }
SDL_Renderer* Renderer::sdlRenderer() const { return core_->renderer; }

void Renderer::render() {
    SDL_Renderer* r = core_->renderer;
    SDL_SetRenderTarget(r, nullptr);
    SDL_RenderSetClipRect(r, nullptr);
    const SDL_Color c = toSdl(clearColor_, 1);
    SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
    SDL_RenderClear(r);
    const ContentArea& a = stage_.area();
    DrawState st;
    st.clip = SDL_Rect{0, 0, a.pixelWidth, a.pixelHeight};
    const Affine toPixels = Affine::translate(a.offsetX, a.offsetY) * Affine::scale(a.scale, a.scale);
    drawObject(*stage_.root(), toPixels, 1.0, st);
    SDL_RenderSetClipRect(r, nullptr);
    SDL_RenderPresent(r);
    ++framesDrawn_;
}

void Renderer::draw(const Object& object) {
    const ContentArea& a = stage_.area();
    DrawState st;
    st.clip = SDL_Rect{0, 0, a.pixelWidth, a.pixelHeight};
    const Affine toPixels = Affine::translate(a.offsetX, a.offsetY) * Affine::scale(a.scale, a.scale);
    Affine parent = toPixels;
    if (auto* p = object.parent()) parent = toPixels * p->contentTransform();
    drawObject(object, parent, 1.0, st);
    SDL_RenderSetClipRect(core_->renderer, nullptr);
}

namespace {

// What a leaf object draws: a texture region (images, texts) or a plain fill (rectangles), over
// its local bounds.
struct LeafSource {
    SDL_Texture* texture = nullptr;
    SDL_Rect texels{0, 0, 0, 0};
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    Bounds bounds;
};

// Nothing when the object has nothing to show (no bitmap, no raster, empty bounds).
std::optional<LeafSource> leafSource(const Object& o, const std::shared_ptr<RendererCore>& core) {
    LeafSource out;
    out.bounds = o.localBounds();
    if (out.bounds.empty()) return std::nullopt;
    if (o.kind() == Object::Kind::Image) {
        const auto& img = static_cast<const Image&>(o);
        const auto& bmp = img.bitmap();
        if (!bmp || bmp->width() <= 0 || bmp->height() <= 0) return std::nullopt;
        out.texture = bmp->textureFor(core);
        const SheetFrame& f = img.source();
        out.texels = SDL_Rect{f.x, f.y, f.width, f.height};
        out.u0 = float(f.x) / bmp->width();
        out.v0 = float(f.y) / bmp->height();
        out.u1 = float(f.x + f.width) / bmp->width();
        out.v1 = float(f.y + f.height) / bmp->height();
        if (!out.texture) return std::nullopt;
    } else if (o.kind() == Object::Kind::Text) {
        auto bmp = static_cast<const Text&>(o).raster();
        if (!bmp) return std::nullopt;
        out.texture = bmp->textureFor(core);
        out.texels = SDL_Rect{0, 0, bmp->width(), bmp->height()};
        if (!out.texture) return std::nullopt;
        // The raster may be narrower or wider than the box; draw it at its own size from the box's left.
        out.bounds.xMax = out.bounds.xMin + bmp->width();
        out.bounds.yMax = out.bounds.yMin + bmp->height();
    }
    return out;
}

// Without skew a quad is a rotated, scaled (maybe mirrored) rectangle: the renderer's copy and fill
// paths draw it much faster than triangles, in the software renderer above all. False when the
// transform has skew (or no area), for drawQuad to draw.
bool drawRectangle(SDL_Renderer* r, const LeafSource& leaf, const Affine& m, SDL_Color col) {
    const double det = m.determinant();
    if (std::abs(m.a * m.c + m.b * m.d) >= 1e-9 || std::abs(det) <= 1e-12) return false;
    const Bounds& lb = leaf.bounds;
    const double sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
    const double angle = std::atan2(-m.c, m.d) * 180.0 / M_PI;
    const Point centre = m.apply({(lb.xMin + lb.xMax) / 2, (lb.yMin + lb.yMax) / 2});
    const double w = lb.width() * sx, h = lb.height() * sy;
    // The unturned rectangle with its edges snapped; a turn is about its centre.
    int x0, x1, y0, y1;
    snapSpan(centre.x - w / 2, centre.x + w / 2, x0, x1);
    snapSpan(centre.y - h / 2, centre.y + h / 2, y0, y1);
    const SDL_Rect dst{x0, y0, x1 - x0, y1 - y0};
    if (dst.w <= 0 || dst.h <= 0) return true;  // zero width or height: SDL would still draw a pixel
    const bool upright = std::abs(angle) < 1e-6;
    if (!leaf.texture) {
        if (!upright) return false;
        SDL_SetRenderDrawColor(r, col.r, col.g, col.b, col.a);
        SDL_RenderFillRect(r, &dst);
        return true;
    }
    SDL_Texture* tex = leaf.texture;
    SDL_SetTextureColorMod(tex, col.r, col.g, col.b);
    SDL_SetTextureAlphaMod(tex, col.a);
    // Nearly one pixel per texel, a texel or so more than pixels: leave out the outermost texels and
    // copy the rest unscaled, which is several times faster in software.
    auto spare = [](int texels, int pixels) {
        return pixels <= texels && texels - pixels <= std::max(1, int(texels * 0.005));
    };
    SDL_Rect from = leaf.texels;
    if (upright && spare(from.w, dst.w) && spare(from.h, dst.h)) {
        from.x += (from.w - dst.w) / 2;
        from.y += (from.h - dst.h) / 2;
        from.w = dst.w;
        from.h = dst.h;
    }
    const SDL_FRect out{float(dst.x), float(dst.y), float(dst.w), float(dst.h)};
    SDL_RenderCopyExF(r, tex, &from, &out, angle, nullptr, det < 0 ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
    return true;
}

// Any transform: two triangles.
void drawQuad(SDL_Renderer* r, const LeafSource& leaf, const Affine& m, SDL_Color col) {
    const Bounds& lb = leaf.bounds;
    const Point p0 = m.apply({lb.xMin, lb.yMin}), p1 = m.apply({lb.xMax, lb.yMin});
    const Point p2 = m.apply({lb.xMax, lb.yMax}), p3 = m.apply({lb.xMin, lb.yMax});
    auto vert = [&](Point p, float u, float v) {
        // Snapped like the fast paths' edges: corners shared with a neighbour land on the same pixel.
        return SDL_Vertex{SDL_FPoint{float(snapToPixel(p.x)), float(snapToPixel(p.y))}, col, SDL_FPoint{u, v}};
    };
    const float u0 = leaf.u0, v0 = leaf.v0, u1 = leaf.u1, v1 = leaf.v1;
    SDL_Vertex quad[6] = {vert(p0, u0, v0), vert(p1, u1, v0), vert(p2, u1, v1),
                          vert(p0, u0, v0), vert(p2, u1, v1), vert(p3, u0, v1)};
    SDL_RenderGeometry(r, leaf.texture, quad, 6, nullptr, 0);
}

}  // namespace

// The clip of an object and what is below it; the one before comes back when it ends.
class Renderer::ClipScope {
public:
    explicit ClipScope(DrawState& st) : st_(st), saved_(st.clip), savedClipped_(st.clipped) {}
    ~ClipScope() {
        st_.clip = saved_;
        st_.clipped = savedClipped_;
    }
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;

    void narrow(const Affine& m, const Bounds& local) {
        st_.clip = intersect(st_.clip, pixelRect(m.transformBounds(local)));
        st_.clipped = true;
    }
    bool empty() const { return st_.clipped && (st_.clip.w <= 0 || st_.clip.h <= 0); }

private:
    DrawState& st_;
    SDL_Rect saved_;
    bool savedClipped_;
};

void Renderer::drawObject(const Object& o, const Affine& parentToPixels, double parentAlpha, DrawState& st) {
    if (o.isRemoved() || !o.isVisible()) return;
    const double alpha = parentAlpha * o.alpha();
    const Affine m = parentToPixels * o.localTransform();

    // Masks and containers narrow the clip for this object and what is below it.
    ClipScope clip(st);
    if (const auto& mk = o.mask())
        clip.narrow(m, Bounds::of(o.maskX() - mk->width / 2, o.maskY() - mk->height / 2, o.maskX() + mk->width / 2,
                                  o.maskY() + mk->height / 2));
    if (o.kind() == Object::Kind::Container) clip.narrow(m, static_cast<const Container&>(o).clipBounds());
    if (clip.empty() || alpha <= 0) return;

    if (o.isGroup()) {
        // Drawing runs no callbacks, so the list cannot change under us: no copy per frame.
        for (const auto& child : static_cast<const Group&>(o).children()) drawObject(*child, m, alpha, st);
        return;
    }
    drawLeaf(o, m, alpha, st);
}

void Renderer::drawLeaf(const Object& o, const Affine& m, double alpha, const DrawState& st) {
    const auto leaf = leafSource(o, core_);
    if (!leaf) return;
    SDL_Renderer* r = core_->renderer;
    SDL_RenderSetClipRect(r, st.clipped ? &st.clip : nullptr);
    const SDL_Color col = toSdl(o.fill(), alpha);
    if (!drawRectangle(r, *leaf, m, col)) drawQuad(r, *leaf, m, col);
}

std::optional<PixelBuffer> Renderer::readTarget(int w, int h) {
    PixelBuffer out;
    out.width = w;
    out.height = h;
    out.rgba.resize(std::size_t(w) * h * 4);
    if (SDL_RenderReadPixels(core_->renderer, nullptr, SDL_PIXELFORMAT_RGBA32, out.rgba.data(), w * 4) != 0) {
        log::error("display", std::string("cannot read pixels: ") + SDL_GetError());
        return std::nullopt;
    }
    return out;
}

std::optional<PixelBuffer> Renderer::readFrame() {
    SDL_SetRenderTarget(core_->renderer, nullptr);
    const ContentArea& a = stage_.area();
    return readTarget(a.pixelWidth, a.pixelHeight);
}

std::optional<PixelBuffer> Renderer::capture(const Object& object, const CaptureOptions& options) {
    if (object.isRemoved() || options.scale <= 0) return std::nullopt;
    Bounds b = object.contentBounds();
    if (options.clipToScreen) {
        const ContentArea& a = stage_.area();
        b = b.intersect(Bounds::of(a.screenOriginX(), a.screenOriginY(), a.screenOriginX() + a.viewableWidth(),
                                   a.screenOriginY() + a.viewableHeight()));
    }
    if (b.empty()) return std::nullopt;
    const int w = std::max(1, static_cast<int>(std::lround(b.width() * options.scale)));
    const int h = std::max(1, static_cast<int>(std::lround(b.height() * options.scale)));
    if (w > 16384 || h > 16384) return std::nullopt;
    SDL_Renderer* r = core_->renderer;
    SDL_Texture* target = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!target) {
        log::error("display", std::string("cannot make capture target: ") + SDL_GetError());
        return std::nullopt;
    }
    SDL_SetRenderTarget(r, target);
    SDL_RenderSetClipRect(r, nullptr);
    const SDL_Color bg = toSdl(options.background, 1);
    SDL_SetRenderDrawColor(r, bg.r, bg.g, bg.b, bg.a);
    SDL_RenderClear(r);
    DrawState st;
    st.clip = SDL_Rect{0, 0, w, h};
    const Affine toPixels = Affine::scale(options.scale, options.scale) * Affine::translate(-b.xMin, -b.yMin);
    Affine parent = toPixels;
    if (auto* p = object.parent()) parent = toPixels * p->contentTransform();
    drawObject(object, parent, 1.0, st);
    SDL_RenderSetClipRect(r, nullptr);
    auto out = readTarget(w, h);
    SDL_SetRenderTarget(r, nullptr);
    SDL_DestroyTexture(target);
    return out;
}

bool Renderer::captureToPng(const Object& object, const std::filesystem::path& file, const CaptureOptions& options) {
    auto pixels = capture(object, options);
    return pixels && pixels->savePng(file);
}

}  // namespace engine::display
