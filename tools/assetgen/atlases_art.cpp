/*
 * Draws a sprite frame in code, choosing the picture from the frame's name. An entry point wraps
 * the target rectangle in a Canvas, a chain of name tests picks a painter, and the painter stacks
 * shapes from back to front. A shape is a signed-distance function plus a colour or shader, which
 * the canvas samples per pixel and blends over what is already there. Captions go through
 * letter(), which renders them with SDL_ttf and blends them the same way. The one mutable state
 * kept between calls is the cache of open fonts, which closeArtFonts() empties.
 */
#include "atlases_art.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "atlases_paint.h"

namespace assetgen {

namespace {

// ---- colours and a small anti-aliased canvas --------------------------------------------

struct Rgba {
    double r = 0, g = 0, b = 0, a = 1;  // 0..1
};

// Colour channels are given as 0..255 but alpha as 0..1, so an opaque colour passes 1 and not 255.
Rgba rgb(int r, int g, int b, double a = 1) { return {r / 255.0, g / 255.0, b / 255.0, a}; }
// Interpolates alpha along with the colour. t is not clamped here, so a caller whose gradient can
// run past its ends has to clamp it first.
Rgba mix(Rgba x, Rgba y, double t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}
// Scales brightness and leaves alpha alone. Channels are capped at 1 one by one, so strong
// brightening also shifts the hue: rgb(240, 140, 30) times 1.25 gives 255, 175, 37.5, with red cut
// from 300.
Rgba shade(Rgba c, double k) { return {std::min(1.0, c.r * k), std::min(1.0, c.g * k), std::min(1.0, c.b * k), c.a}; }
Rgba alpha(Rgba c, double a) { return {c.r, c.g, c.b, c.a * a}; }

struct P {
    double x, y;
};

double len(double x, double y) { return std::sqrt(x * x + y * y); }

// Signed distances (negative inside), in pixels of the frame.
double sdRoundRect(P p, double cx, double cy, double hw, double hh, double r) {
    // A radius larger than a half side would turn the corner rectangle inside out, so it is cut
    // down to the shorter half side. A caller can pass a generous radius and get a pill shape.
    r = std::min({r, hw, hh});
    const double qx = std::fabs(p.x - cx) - (hw - r), qy = std::fabs(p.y - cy) - (hh - r);
    // The first term is the distance outside the rectangle that is left after shrinking by r, the
    // second the depth inside it, and subtracting r rounds the corners. With hw 10, hh 5 and r 2
    // the centre gives qx -8, qy -3, so 0 - 3 - 2 = -5, the distance to the nearest side.
    return len(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}
double sdCircle(P p, double cx, double cy, double r) { return len(p.x - cx, p.y - cy) - r; }
// Distance to a line with round ends and half-thickness r. Clamping h to 0..1 keeps the nearest
// point between a and b, and the 1e-9 floor avoids a division by zero when both ends coincide,
// which leaves a circle around a.
double sdSegment(P p, P a, P b, double r) {
    const double px = p.x - a.x, py = p.y - a.y, bx = b.x - a.x, by = b.y - a.y;
    const double h = std::clamp((px * bx + py * by) / std::max(1e-9, bx * bx + by * by), 0.0, 1.0);
    return len(px - bx * h, py - by * h) - r;
}
// Takes the distance to the nearest edge and gets the sign from an even-odd crossing count, so
// concave outlines work and the winding direction does not matter. For an empty list j wraps
// around, but the loop body does not run and the result is a huge outside distance.
double sdPolygon(P p, const std::vector<P>& v) {
    double d = 1e18;
    bool inside = false;
    for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
        const P a = v[j], b = v[i];
        d = std::min(d, sdSegment(p, a, b, 0));
        // Counts edges crossed by a ray going right from p. The strict comparison on both ends
        // counts a vertex shared by two edges once, and it also skips horizontal edges, so the
        // division by a.y - b.y cannot be by zero.
        if (((b.y > p.y) != (a.y > p.y)) && (p.x < (a.x - b.x) * (p.y - b.y) / (a.y - b.y) + b.x)) inside = !inside;
    }
    return inside ? -d : d;
}

// A view of one rectangle of a surface, with coordinates starting at the rectangle's top left
// corner. It borrows the surface and neither locks nor frees it. The pixels are accessed as four
// bytes in the order R, G, B, A, so the surface must have that layout, and the rectangle must lie
// within it.
class Canvas {
public:
    Canvas(SDL_Surface* s, const SDL_Rect& frame) : s_(s), f_(frame) {}
    double w() const { return f_.w; }
    double h() const { return f_.h; }

    // Fills where sdf < 0 (soft over one pixel) with the colour the shader gives for the point.
    template <class Sdf, class Shader>
    void fill(Sdf sdf, Shader shader) {
        // Each fill visits the whole frame, however small the shape, so the cost grows with the
        // frame area times the number of shapes.
        for (int y = 0; y < f_.h; ++y)
            for (int x = 0; x < f_.w; ++x) {
                // Samples at pixel centres, so a shape symmetric about w/2 covers mirrored pixels
                // equally.
                const P p{x + 0.5, y + 0.5};
                // Turns distance into coverage: -0.5 or less is full, 0 is half, 0.5 or more is
                // none. This holds only while the distance is measured in pixels; a scaled
                // distance would make the edge harder or blurrier.
                const double cov = std::clamp(0.5 - sdf(p), 0.0, 1.0);
                if (cov > 0) over(x, y, shader(p), cov);
            }
    }
    template <class Sdf>
    void fill(Sdf sdf, Rgba c) {
        // Wraps the plain colour in a constant shader. An Rgba argument selects this overload
        // because it is the more specialised of the two templates.
        fill(sdf, [c](P) { return c; });
    }
    // A soft halo: full colour at distance 0 of the shape, fading out over `spread` pixels.
    template <class Sdf>
    void glow(Sdf sdf, Rgba c, double spread) {
        // Growing the shape by the spread makes fill() reach the pixels of the halo; the shader
        // then decides how strong each one is.
        fill([&](P p) { return sdf(p) - spread; },
             [&](P p) {
                 // Points inside the shape have a negative distance, which is raised to 0 and
                 // gives full strength. Squaring makes the fade drop quickly: halfway out t is 0.5
                 // and a quarter of the alpha is left. The spread must be above zero, since it is
                 // the divisor.
                 const double t = std::clamp(1 - std::max(0.0, sdf(p)) / spread, 0.0, 1.0);
                 return alpha(c, t * t);
             });
    }
    // Blends an RGBA32 surface (a rendered text) with its centre at (cx, cy) of the frame.
    void blit(SDL_Surface* src, double cx, double cy) {
        // A null surface is accepted and draws nothing.
        if (!src) return;
        // The conversion gives a copy with a known byte order, so the loop can read R, G, B, A
        // directly. The copy is freed below, while src stays with the caller.
        SDL_Surface* conv = SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_RGBA32, 0);
        if (!conv) return;
        // The corner is rounded to a whole pixel, so the text is copied without resampling and its
        // edges stay sharp.
        const int x0 = static_cast<int>(std::lround(cx - conv->w / 2.0));
        const int y0 = static_cast<int>(std::lround(cy - conv->h / 2.0));
        for (int y = 0; y < conv->h; ++y)
            for (int x = 0; x < conv->w; ++x) {
                const auto* px = static_cast<const Uint8*>(conv->pixels) + y * conv->pitch + x * 4;
                if (px[3] == 0) continue;
                // Coverage is 1 because the smoothing of the glyph edges is already in the text's
                // own alpha.
                over(x0 + x, y0 + y, rgb(px[0], px[1], px[2], px[3] / 255.0), 1);
            }
        SDL_FreeSurface(conv);
    }

private:
    void over(int x, int y, Rgba c, double cov) {
        // Clips to the frame, not to the surface. Text can be larger than its frame, and without
        // this test it would run into the neighbouring area of the same surface.
        if (x < 0 || y < 0 || x >= f_.w || y >= f_.h) return;
        auto* px = static_cast<Uint8*>(s_->pixels) + (f_.y + y) * s_->pitch + (f_.x + x) * 4;
        const double sa = std::clamp(c.a * cov, 0.0, 1.0), da = px[3] / 255.0;
        // Source-over blending with straight, not premultiplied, alpha. White at 0.5 over a clear
        // pixel gives oa 0.5 and a colour of (1 * 0.5 + 0) / 0.5 = 1, so the pixel is stored as
        // 255, 255, 255, 128 and the edge does not darken.
        const double oa = sa + da * (1 - sa);
        // Both layers are fully clear here, and oa is the divisor below.
        if (oa <= 0) return;
        auto ch = [&](double sc, Uint8 dc) {
            return static_cast<Uint8>(std::clamp((sc * sa + dc / 255.0 * da * (1 - sa)) / oa, 0.0, 1.0) * 255 + 0.5);
        };
        px[0] = ch(c.r, px[0]);
        px[1] = ch(c.g, px[1]);
        px[2] = ch(c.b, px[2]);
        px[3] = static_cast<Uint8>(oa * 255 + 0.5);
    }
    SDL_Surface* s_;
    SDL_Rect f_;
};

// ---- lettering ----------------------------------------------------------------------------

std::map<int, TTF_Font*>& fonts() {
    static std::map<int, TTF_Font*> f;
    return f;
}
TTF_Font* font(int size) {
    if (!TTF_WasInit()) TTF_Init();
    // A reference into the map, so the assignment below stores the font in the cache. A failed
    // open leaves a null entry, which is returned to the caller and tried again on the next
    // request for that size.
    auto& f = fonts()[size];
    if (!f) f = TTF_OpenFont(labelFontFile().c_str(), size);
    return f;
}

// Text centred at (cx, cy), as large as fits maxW x maxH (at most maxSize), with a dark outline.
void letter(Canvas& c, const std::string& text, double cx, double cy, double maxW, double maxH, Rgba fill,
            Rgba outline = rgb(20, 20, 30), int maxSize = 96) {
    // Boxes under 4 pixels in either direction get no text at all.
    if (text.empty() || maxW < 4 || maxH < 4) return;
    // Starts from the height of the box; maxSize has to be at least 6 for the clamp to be valid.
    int size = std::clamp(static_cast<int>(maxH), 6, maxSize);
    TTF_Font* f = nullptr;
    // Steps down by about a twelfth, 96, 88, 81, 75 and so on, and one by one below 24, so size 6
    // is reached if nothing larger fits. Larger steps at the top keep down the number of fonts
    // opened and cached.
    for (; size >= 6; size -= std::max(1, size / 12)) {
        f = font(size);
        int tw = 0, th = 0;
        // The measured height is that of the whole line, with room above and below the letters, so
        // it may exceed maxH by a quarter. If not even size 6 fits, f still holds that font and
        // the text is drawn anyway, clipped by the canvas.
        if (f && TTF_SizeUTF8(f, text.c_str(), &tw, &th) == 0 && tw <= maxW && th * 0.8 <= maxH) break;
    }
    if (!f) return;
    // The outline grows with the text: 6 pixels at size 96, 2 at 28 and 1 for small sizes.
    const int ring = std::max(1, size / 14);
    auto toColor = [](Rgba x) {
        return SDL_Color{Uint8(x.r * 255), Uint8(x.g * 255), Uint8(x.b * 255), Uint8(x.a * 255)};
    };
    // The outlined text is drawn first and the plain text over it. The outline adds the same
    // margin on opposite sides, so centring both on one point lines them up.
    TTF_SetFontOutline(f, ring);
    if (SDL_Surface* o = TTF_RenderUTF8_Blended(f, text.c_str(), toColor(outline))) {
        c.blit(o, cx, cy);
        SDL_FreeSurface(o);
    }
    // The outline is a setting of the cached font and outlives this call. It has to go back to 0
    // for the fill below, and for the next caller, whose size measurement would otherwise include
    // the ring.
    TTF_SetFontOutline(f, 0);
    if (SDL_Surface* t = TTF_RenderUTF8_Blended(f, text.c_str(), toColor(fill))) {
        c.blit(t, cx, cy);
        SDL_FreeSurface(t);
    }
}

// ---- what a name says -----------------------------------------------------------------------

bool has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// "boostdown2" -> "boost2": the name without its up/down, a trailing digit kept.
std::string baseOf(const std::string& n) {
    std::string digits;
    std::string s = n;
    // Digits come off the end one at a time and are put in at the front, which keeps the order of
    // a longer number.
    while (!s.empty() && std::isdigit(static_cast<unsigned char>(s.back()))) {
        digits.insert(digits.begin(), s.back());
        s.pop_back();
    }
    // The length test demands something before the suffix, so a name that is just "down" or "up"
    // is not reduced to nothing. If no suffix matches, the name is returned whole with its digits.
    if (s.size() > 4 && s.ends_with("down")) return s.substr(0, s.size() - 4) + digits;
    if (s.size() > 2 && s.ends_with("up")) return s.substr(0, s.size() - 2) + digits;
    return n;
}

// A pressed or released frame of a button: "startup", "laterdown", "boostup2".
bool isButtonFrame(const std::string& n) { return baseOf(n) != n || n == "doneinactive"; }
bool isDownFrame(const std::string& n) {
    std::string s = n;
    while (!s.empty() && std::isdigit(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s.ends_with("down");
}

// A button's colour and caption by its base name.
struct ButtonLook {
    Rgba colour;
    std::string caption;
};
// Keys are the results of baseOf() and are case-sensitive. A numbered variant needs its own entry:
// "boostup2" looks up "boost2", and without that line its caption would read "BOOST2" on the
// default blue.
ButtonLook buttonLook(const std::string& base) {
    static const std::map<std::string, ButtonLook> looks = {
        {"start", {rgb(60, 185, 70), "START"}},
        {"reconnect", {rgb(240, 140, 30), "RECONNECT"}},
        {"Login", {rgb(45, 120, 225), "LOGIN"}},
        {"invitefriends", {rgb(60, 90, 175), "INVITE"}},
        {"boost", {rgb(150, 70, 215), "BOOST"}},
        {"boost2", {rgb(150, 70, 215), "BOOST"}},
        {"Purchase", {rgb(230, 175, 35), "BUY"}},
        {"later", {rgb(115, 125, 140), "LATER"}},
        {"okay", {rgb(60, 185, 70), "OKAY"}},
        {"yes", {rgb(210, 60, 50), "YES"}},
        {"no", {rgb(210, 60, 50), "NO"}},
        {"stay", {rgb(60, 185, 70), "STAY"}},
        {"leave", {rgb(210, 60, 50), "LEAVE"}},
        {"close", {rgb(210, 60, 50), "CLOSE"}},
        {"rate", {rgb(230, 175, 35), "RATE"}},
        {"rateios", {rgb(230, 175, 35), "RATE"}},
        {"notnow", {rgb(115, 125, 140), "NOT NOW"}},
        {"never", {rgb(150, 70, 70), "NEVER"}},
        {"restartgame", {rgb(60, 185, 70), "RESTART"}},
        {"returnmenu", {rgb(45, 120, 225), "MENU"}},
        {"sharebutton", {rgb(45, 120, 225), "SHARE"}},
        {"done", {rgb(60, 185, 70), "DONE"}},
        {"loadnew", {rgb(45, 120, 225), "NEW"}},
        {"loadold", {rgb(60, 185, 70), "LOAD"}},
        {"loginfb", {rgb(60, 90, 175), "FACEBOOK"}},
        {"logingoogle", {rgb(220, 70, 55), "GOOGLE"}},
        {"cancel", {rgb(210, 60, 50), "CANCEL"}},
    };
    // An unlisted button still gets a readable face: its base name in capitals on blue, so
    // "nextup" would read "NEXT".
    if (auto it = looks.find(base); it != looks.end()) return it->second;
    std::string caption = base;
    for (auto& ch : caption) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return {rgb(45, 120, 225), caption};
}

// A fighter's own colour (portraits and busts).
Rgba fighterColour(const std::string& code) {
    // Each colour is entered twice, under a short code for the bust and under a name for the full
    // figure. Change both entries together or the two pictures no longer match.
    static const std::map<std::string, Rgba> c = {
        {"r2", rgb(150, 160, 175)},  {"r1", rgb(200, 90, 60)},     {"r3", rgb(80, 170, 220)},
        {"h1", rgb(120, 130, 60)},   {"f1", rgb(180, 80, 140)},    {"s1", rgb(70, 110, 80)},
        {"a1", rgb(90, 160, 90)},    {"g1", rgb(160, 110, 60)},    {"t1", rgb(210, 150, 60)},
        {"d1", rgb(110, 80, 170)},   {"Bill", rgb(150, 160, 175)}, {"Scar", rgb(200, 90, 60)},
        {"Rey", rgb(80, 170, 220)},  {"Joe", rgb(120, 130, 60)},   {"Tuff", rgb(180, 80, 140)},
        {"Eye", rgb(70, 110, 80)},   {"Kat", rgb(90, 160, 90)},    {"Lance", rgb(160, 110, 60)},
        {"Kira", rgb(210, 150, 60)}, {"Lara", rgb(110, 80, 170)},
    };
    auto it = c.find(code);
    // An unknown code gets a neutral grey.
    return it != c.end() ? it->second : rgb(150, 160, 175);
}

// Exact match, and it selects the bust; isFighterName() selects the full figure. A code added here
// also needs an entry in fighterColour(), or it is painted in the default grey.
bool isFighter(const std::string& n) {
    static const char* names[] = {"r1", "r2", "r3", "h1", "f1", "s1", "a1", "g1", "t1", "d1"};
    return std::any_of(std::begin(names), std::end(names), [&](const char* x) { return n == x; });
}
bool isFighterName(const std::string& n) {
    static const char* names[] = {"Bill", "Scar", "Rey", "Joe", "Tuff", "Eye", "Kat", "Lance", "Kira", "Lara"};
    return std::any_of(std::begin(names), std::end(names), [&](const char* x) { return n == x; });
}

// ---- painters -------------------------------------------------------------------------------

const Rgba kInk = rgb(20, 24, 36);
const Rgba kWhite = rgb(255, 255, 255);

void paintButton(Canvas& c, const std::string& name) {
    // "doneinactive" has no up/down suffix, so both its pressed look and its base name are set by
    // hand, and its green is then replaced by grey.
    const bool down = isDownFrame(name) || name == "doneinactive";
    ButtonLook look = buttonLook(name == "doneinactive" ? "done" : baseOf(name));
    if (name == "doneinactive") look.colour = rgb(110, 115, 120);
    const double w = c.w(), h = c.h(), m = std::max(2.0, std::min(w, h) * 0.06);
    const double drop = down ? std::max(1.0, h * 0.04) : 0;
    // The half height gives up the extra 4% so that a pressed button can move down without
    // entering the margin. At 300 x 100, m is 6, drop 4 and hh 40: pressed, the centre is at 54
    // and the lower edge at 94, exactly 6 above the frame's end.
    const double cx = w / 2, cy = h / 2 + drop, hw = w / 2 - m, hh = h / 2 - m - std::max(1.0, h * 0.04);
    const double r = hh * 0.55;
    // Shadow, rim, face with a vertical gradient, and a gloss on the upper half when up.
    if (!down) c.fill([&](P p) { return sdRoundRect(p, cx, cy + h * 0.05, hw, hh, r); }, alpha(kInk, 0.55));
    // The whole shape is filled dark and the face painted over it, smaller by the rim on each
    // side. Taking the rim off the radius too keeps the two corner curves parallel.
    c.fill([&](P p) { return sdRoundRect(p, cx, cy, hw, hh, r); }, shade(look.colour, 0.45));
    const Rgba top = down ? shade(look.colour, 0.75) : shade(look.colour, 1.25);
    const Rgba bottom = down ? shade(look.colour, 0.55) : shade(look.colour, 0.8);
    const double rim = std::max(2.0, h * 0.05);
    c.fill([&](P p) { return sdRoundRect(p, cx, cy, hw - rim, hh - rim, r - rim); },
           [&](P p) { return mix(top, bottom, std::clamp((p.y - (cy - hh)) / (2 * hh), 0.0, 1.0)); });
    if (!down)
        c.fill([&](P p) { return sdRoundRect(p, cx, cy - hh * 0.45, hw - rim * 2.5, hh * 0.35, r * 0.5); },
               alpha(kWhite, 0.22));
    // The face is 2 * hw - 2 * rim wide, so the caption keeps one more rim's width free at either
    // end.
    letter(c, look.caption, cx, cy, 2 * hw - 4 * rim, hh * 1.2, down ? rgb(225, 225, 225) : kWhite);
}

// Here down means pressed and only darkens the gold; the triangle points right in both states.
void paintArrow(Canvas& c, bool down) {
    const double w = c.w(), h = c.h(), r = std::min(w, h) / 2 - 3;
    const Rgba gold = down ? rgb(190, 140, 30) : rgb(250, 200, 60);
    c.fill([&](P p) { return sdCircle(p, w / 2, h / 2, r); }, shade(gold, 0.5));
    c.fill([&](P p) { return sdCircle(p, w / 2, h / 2, r - 3); },
           [&](P p) { return mix(shade(gold, 1.15), shade(gold, 0.8), p.y / h); });
    const double s = r * 0.55;
    const std::vector<P> tri = {{w / 2 - s * 0.6, h / 2 - s}, {w / 2 + s, h / 2}, {w / 2 - s * 0.6, h / 2 + s}};
    // Subtracting from a distance grows the shape and adding shrinks it, so one triangle gives a
    // dark version 1.5 pixels larger and a white one 1 pixel smaller, leaving a 2.5 pixel edge.
    c.fill([&](P p) { return sdPolygon(p, tri) - 1.5; }, kInk);
    c.fill([&](P p) { return sdPolygon(p, tri) + 1; }, kWhite);
}

// A disc with a symbol: the touch controls of a match and the round switches.
void paintDisc(Canvas& c, Rgba colour, bool down, double inset = 3) {
    // The inset is the gap to the frame's edge, so a larger one leaves room for things beside the
    // disc, like the ribbons of a medal.
    const double w = c.w(), h = c.h(), r = std::min(w, h) / 2 - inset;
    c.fill([&](P p) { return sdCircle(p, w / 2, h / 2, r); }, shade(colour, 0.45));
    c.fill([&](P p) { return sdCircle(p, w / 2, h / 2, r - std::max(2.0, r * 0.08)); },
           [&](P p) { return mix(shade(colour, down ? 0.8 : 1.2), shade(colour, down ? 0.55 : 0.8), p.y / h); });
}

void paintSpeaker(Canvas& c, bool on) {
    const double w = c.w(), h = c.h(), s = std::min(w, h);
    paintDisc(c, on ? rgb(60, 160, 220) : rgb(110, 115, 125), false);
    // The loudspeaker sits left of the middle to make room for the sound waves or the cross.
    const double cx = w / 2 - s * 0.08, cy = h / 2;
    const std::vector<P> body = {{cx - s * 0.22, cy - s * 0.09}, {cx - s * 0.08, cy - s * 0.09},
                                 {cx + s * 0.08, cy - s * 0.22}, {cx + s * 0.08, cy + s * 0.22},
                                 {cx - s * 0.08, cy + s * 0.09}, {cx - s * 0.22, cy + s * 0.09}};
    c.fill([&](P p) { return sdPolygon(p, body); }, kWhite);
    if (on) {
        for (double k : {0.2, 0.32})
            c.fill(
                [&](P p) {
                    // The absolute value turns the distance to a circle into the distance to a
                    // ring 6% of s thick. The max below cuts it with a vertical line, so just the
                    // arc to the right of the loudspeaker is left.
                    const double d = std::fabs(len(p.x - cx, p.y - cy) - s * k) - s * 0.03;
                    return p.x < cx + s * 0.12 ? std::max(d, cx + s * 0.12 - p.x) : d;
                },
                kWhite);
    } else {
        const P a{cx + s * 0.16, cy - s * 0.13}, b{cx + s * 0.36, cy + s * 0.13};
        const P a2{cx + s * 0.16, cy + s * 0.13}, b2{cx + s * 0.36, cy - s * 0.13};
        c.fill([&](P p) { return std::min(sdSegment(p, a, b, s * 0.04), sdSegment(p, a2, b2, s * 0.04)); },
               rgb(235, 60, 50));
    }
}

void paintPanel(Canvas& c, const std::string& name) {
    const double w = c.w(), h = c.h();
    const double r = std::min(w, h) * 0.12, m = 2;
    Rgba top = rgb(34, 46, 82, 0.94), bottom = rgb(16, 22, 44, 0.94), border = rgb(150, 180, 240);
    // The colours start from the dark blue default, and the tests below replace them for panels
    // with a look of their own.
    if (name == "textbox") top = bottom = rgb(245, 245, 245), border = rgb(120, 130, 150);
    if (name == "statbaseup" || name == "Unlocktipbase") top = rgb(40, 52, 90, 0.9), bottom = rgb(22, 28, 52, 0.9);
    if (name == "servermessages")
        top = rgb(10, 14, 28, 0.75), bottom = rgb(10, 14, 28, 0.75), border = alpha(border, 0.6);
    if (name == "saveprogresstip") top = rgb(255, 220, 90), bottom = rgb(240, 175, 40), border = rgb(120, 80, 10);
    const double bw = std::max(2.0, std::min(w, h) * 0.025);
    // The border is a full shape, not a ring, so the face blends onto it. A face of alpha 0.94
    // over the opaque border ends up opaque with 6% of the border colour in it; for
    // "servermessages", 0.75 over 0.6 comes to 0.9 on a clear frame.
    c.fill([&](P p) { return sdRoundRect(p, w / 2, h / 2, w / 2 - m, h / 2 - m, r); }, border);
    c.fill([&](P p) { return sdRoundRect(p, w / 2, h / 2, w / 2 - m - bw, h / 2 - m - bw, r - bw); },
           [&](P p) { return mix(top, bottom, p.y / h); });
    if (name != "textbox")
        c.fill([&](P p) { return sdRoundRect(p, w / 2, m + bw + 3, w / 2 - m - bw - r, 1.5, 1.5); },
               alpha(kWhite, 0.25));
    if (name == "saveprogresstip")
        letter(c, "SAVE YOUR PROGRESS!", w / 2, h / 2, w * 0.85, h * 0.4, kInk, rgb(255, 240, 200));
}

void paintGlow(Canvas& c, Rgba colour) {
    // The core is pulled in by the spread on each side, so the halo has faded out by the frame's
    // edge. For 64 x 64 the spread is 20.48 and the core's half size 11.52, together the full 32.
    const double w = c.w(), h = c.h(), spread = std::min(w, h) * 0.32;
    c.glow([&](P p) { return sdRoundRect(p, w / 2, h / 2, w / 2 - spread, h / 2 - spread, std::min(w, h) * 0.2); },
           colour, spread);
}

// The groove a bar fills, and its fills: the fill frames of the level bars overhang their groove,
// so the band is drawn at the groove's size in the middle.
void paintBar(Canvas& c, const std::string& name) {
    // Groove width and height in pixels, used whatever the size of the fill's frame. If a groove
    // changes size, its entries here must follow, or the fill no longer sits in it.
    static const std::map<std::string, std::pair<double, double>> groove = {
        {"levelbar", {391, 24}},
        {"levelbarboosted", {391, 24}},
        {"levelbar2", {756, 76}},
        {"levelbarboosted2", {756, 76}},
    };
    double bw = c.w(), bh = c.h();
    if (auto it = groove.find(name); it != groove.end()) bw = it->second.first, bh = it->second.second;
    const double cx = c.w() / 2, cy = c.h() / 2, hw = bw / 2 - 1, hh = bh / 2 - 1, r = hh;
    // Names containing "base" and "statbarempty" are the empty groove. Its gradient runs from dark
    // at the top to lighter at the bottom, the reverse of the fills, which makes it look sunken.
    const bool empty = has(name, "base") || name == "statbarempty";
    if (empty) {
        c.fill([&](P p) { return sdRoundRect(p, cx, cy, hw, hh, r); }, rgb(8, 10, 18));
        c.fill([&](P p) { return sdRoundRect(p, cx, cy, hw - 2, hh - 2, r - 2); },
               [&](P p) { return mix(rgb(30, 34, 48), rgb(58, 64, 84), (p.y - cy + hh) / (2 * hh)); });
        return;
    }
    Rgba colour = rgb(60, 200, 255);  // the level and stat bars
    if (has(name, "boosted")) colour = rgb(255, 205, 50);
    if (name == "statbarup") colour = rgb(70, 230, 90);
    if (name == "statbardown") colour = rgb(235, 60, 50);
    if (name == "healthbar") colour = rgb(80, 220, 80);
    // Keeps the fill clear of the groove's rim: 2 pixels for the bar 24 high, where hh is 11, and
    // about 6.7 for the one 76 high, where hh is 37.
    const double inset = std::max(2.0, hh * 0.18);
    c.fill([&](P p) { return sdRoundRect(p, cx, cy, hw - inset, hh - inset, r - inset); },
           [&](P p) { return mix(shade(colour, 1.2), shade(colour, 0.75), (p.y - cy + hh) / (2 * hh)); });
    c.fill([&](P p) { return sdRoundRect(p, cx, cy - hh * 0.35, hw - inset * 2.5, hh * 0.18, hh * 0.18); },
           alpha(kWhite, 0.35));
}

void paintStar(Canvas& c, double cx, double cy, double outer, Rgba fill, int points = 5, double innerK = 0.45) {
    std::vector<P> v;
    for (int i = 0; i < points * 2; ++i) {
        // Corners alternate between the outer and inner radius. The angle starts at -90 degrees,
        // which is straight up because y grows downwards; five points make ten corners, 36 degrees
        // apart.
        const double a = -M_PI / 2 + i * M_PI / points, r = i % 2 ? outer * innerK : outer;
        v.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    c.fill([&](P p) { return sdPolygon(p, v) - std::max(1.0, outer * 0.06); }, kInk);
    c.fill([&](P p) { return sdPolygon(p, v); }, fill);
}

// Stat symbols: damage a burst, speed a bolt, health a cross, range a crosshair, fire rate bullets.
void paintIcon(Canvas& c, const std::string& name) {
    const double w = c.w(), h = c.h(), s = std::min(w, h), cx = w / 2, cy = h / 2;
    auto disc = [&](Rgba colour) { paintDisc(c, colour, false, std::max(1.0, s * 0.04)); };
    // The first part found in the name wins. Apart from the gem, which has no disc, each symbol
    // lies on a disc of its own colour, and an unknown icon is just a grey disc.
    if (has(name, "damage")) {
        disc(rgb(200, 50, 45));
        paintStar(c, cx, cy, s * 0.32, rgb(255, 215, 90), 8, 0.5);
    } else if (has(name, "speed")) {
        disc(rgb(235, 170, 30));
        const std::vector<P> bolt = {{cx + s * 0.05, cy - s * 0.33}, {cx - s * 0.2, cy + s * 0.04},
                                     {cx - s * 0.01, cy + s * 0.04}, {cx - s * 0.08, cy + s * 0.33},
                                     {cx + s * 0.2, cy - s * 0.06},  {cx + s * 0.01, cy - s * 0.06}};
        c.fill([&](P p) { return sdPolygon(p, bolt); }, kWhite);
    } else if (has(name, "health")) {
        disc(rgb(60, 175, 80));
        c.fill(
            [&](P p) {
                // The smaller of two distances is the union of the shapes, so the two bars are
                // filled as one cross. With a half-transparent colour, separate fills would show a
                // darker overlap.
                return std::min(sdRoundRect(p, cx, cy, s * 0.09, s * 0.27, 2),
                                sdRoundRect(p, cx, cy, s * 0.27, s * 0.09, 2));
            },
            kWhite);
    } else if (has(name, "range")) {
        disc(rgb(50, 120, 215));
        c.fill([&](P p) { return std::fabs(sdCircle(p, cx, cy, s * 0.22)) - s * 0.035; }, kWhite);
        c.fill(
            [&](P p) {
                return std::min(sdRoundRect(p, cx, cy, s * 0.025, s * 0.32, 1),
                                sdRoundRect(p, cx, cy, s * 0.32, s * 0.025, 1));
            },
            kWhite);
    } else if (has(name, "firerate")) {
        disc(rgb(225, 110, 35));
        for (int i = -1; i <= 1; ++i)
            c.fill([&](P p) { return sdRoundRect(p, cx + i * s * 0.16, cy, s * 0.05, s * 0.2, s * 0.05); }, kWhite);
    } else if (name == "currencyicon") {
        const std::vector<P> gem = {{cx - s * 0.4, cy - s * 0.12},
                                    {cx - s * 0.2, cy - s * 0.35},
                                    {cx + s * 0.2, cy - s * 0.35},
                                    {cx + s * 0.4, cy - s * 0.12},
                                    {cx, cy + s * 0.4}};
        c.fill([&](P p) { return sdPolygon(p, gem) - 2; }, rgb(10, 60, 90));
        // The gradient is fitted to the gem and not to the frame: it starts at its top edge, 0.35
        // * s above the centre, and ends at the tip 0.4 * s below, hence the 0.75.
        c.fill([&](P p) { return sdPolygon(p, gem); },
               [&](P p) { return mix(rgb(160, 250, 255), rgb(20, 160, 220), (p.y - cy + s * 0.35) / (s * 0.75)); });
        const std::vector<P> facet = {
            {cx - s * 0.2, cy - s * 0.12}, {cx + s * 0.2, cy - s * 0.12}, {cx, cy + s * 0.35}};
        c.fill([&](P p) { return sdPolygon(p, facet); }, alpha(kWhite, 0.3));
    } else {
        disc(rgb(90, 100, 130));
    }
}

void paintSpinner(Canvas& c) {
    const double w = c.w(), h = c.h(), s = std::min(w, h), R = s * 0.36;
    for (int i = 0; i < 10; ++i) {
        // Angles grow clockwise because y points down. Alpha climbs from 0.25 at the first dot, on
        // the right, to 1 at the tenth, so the brightest dot sits next to the faintest and the
        // ring has a clear direction.
        const double a = i * 2 * M_PI / 10;
        c.fill([&](P p) { return sdCircle(p, w / 2 + R * std::cos(a), h / 2 + R * std::sin(a), s * 0.075); },
               alpha(kWhite, 0.25 + 0.75 * i / 9.0));
    }
}

void paintPadlock(Canvas& c, double cx, double cy, double s) {
    // The shackle is a complete ring; the body, drawn after it, hides its lower part. The lock
    // reaches about 0.37 * s above and below cy, so it is centred there although its pieces are
    // not.
    c.fill([&](P p) { return std::fabs(sdCircle(p, cx, cy - s * 0.12, s * 0.2)) - s * 0.055; }, rgb(190, 195, 205));
    c.fill([&](P p) { return sdRoundRect(p, cx, cy + s * 0.15, s * 0.3, s * 0.22, s * 0.06); }, rgb(120, 80, 10));
    c.fill([&](P p) { return sdRoundRect(p, cx, cy + s * 0.15, s * 0.27, s * 0.19, s * 0.05); },
           [&](P p) { return mix(rgb(255, 215, 80), rgb(215, 150, 30), (p.y - cy) / s); });
    c.fill([&](P p) { return sdCircle(p, cx, cy + s * 0.13, s * 0.05); }, kInk);
}

// A bust in the fighter's colour on a dark round-cornered backdrop; full figures for the share
// pictures.
void paintFighter(Canvas& c, const std::string& code, bool fullFigure, bool locked) {
    const double w = c.w(), h = c.h();
    // A locked fighter is grey and the code is ignored, so callers may pass an empty one.
    const Rgba body = locked ? rgb(70, 72, 80) : fighterColour(code);
    c.fill([&](P p) { return sdRoundRect(p, w / 2, h / 2, w / 2 - 2, h / 2 - 2, std::min(w, h) * 0.12); },
           [&](P p) { return mix(rgb(44, 58, 96), rgb(18, 22, 40), p.y / h); });
    // In a full figure widths are scaled by at most 60% of the height, so a wide frame does not
    // give a squat body.
    const double s = std::min(w, fullFigure ? h * 0.6 : h);
    const double headY = fullFigure ? h * 0.2 : h * 0.38, headR = s * (fullFigure ? 0.16 : 0.2);
    const Rgba dark = shade(body, 0.5);
    // Draws one body part with a darker edge 2 pixels wide. The parts go on from the legs or
    // shoulders up to the head, so each later one covers the edge of the one beneath.
    auto part = [&](auto sdf, Rgba colour) {
        c.fill([&](P p) { return sdf(p) - 2; }, dark);
        c.fill(sdf, [&](P p) { return mix(shade(colour, 1.15), shade(colour, 0.8), p.y / h); });
    };
    if (fullFigure) {
        part([&](P p) { return sdRoundRect(p, w / 2 - s * 0.12, h * 0.78, s * 0.08, h * 0.17, s * 0.04); }, body);
        part([&](P p) { return sdRoundRect(p, w / 2 + s * 0.12, h * 0.78, s * 0.08, h * 0.17, s * 0.04); }, body);
        part([&](P p) { return sdRoundRect(p, w / 2, h * 0.47, s * 0.25, h * 0.17, s * 0.08); }, body);
    } else {
        // The shoulders reach down to 1.2 * h, beyond the frame, so the bust is cut off by the
        // lower edge instead of ending in rounded corners.
        part([&](P p) { return sdRoundRect(p, w / 2, h * 0.92, s * 0.4, h * 0.28, s * 0.16); }, body);
    }
    part([&](P p) { return sdCircle(p, w / 2, headY, headR); }, body);
    // The visor: the fighter's light part.
    c.fill([&](P p) { return sdRoundRect(p, w / 2 + headR * 0.2, headY - headR * 0.1, headR * 0.65, headR * 0.2, 3); },
           locked ? rgb(40, 40, 45) : rgb(120, 255, 150));
    if (locked) paintPadlock(c, w / 2, h / 2, std::min(w, h) * 0.55);
}

void paintMedal(Canvas& c, int place) {
    const Rgba colours[] = {rgb(250, 200, 50), rgb(200, 205, 215), rgb(205, 125, 60)};
    // Places count from 1. The clamp keeps the array index valid for any number, while the caption
    // still shows the number as passed.
    const Rgba m = colours[std::clamp(place, 1, 3) - 1];
    const double w = c.w(), h = c.h(), s = std::min(w, h);
    // The ribbons come first so that the disc covers their lower ends.
    c.fill([&](P p) { return sdRoundRect(p, w / 2 - s * 0.15, h * 0.2, s * 0.1, h * 0.2, 2); }, rgb(200, 40, 50));
    c.fill([&](P p) { return sdRoundRect(p, w / 2 + s * 0.15, h * 0.2, s * 0.1, h * 0.2, 2); }, rgb(40, 70, 200));
    paintDisc(c, m, false, s * 0.12);
    letter(c, std::to_string(place), w / 2, h / 2 + s * 0.02, s * 0.5, s * 0.45, kWhite);
}

void paintLogo(Canvas& c, bool colour) {
    const double w = c.w(), h = c.h();
    // Both versions use the same layout. The one without colour sets dark grey letters on a nearly
    // black plate, so it reads as a silhouette. The limit of 200 replaces letter()'s usual 96,
    // which would leave a large frame half empty.
    if (colour) {
        c.fill([&](P p) { return sdRoundRect(p, w / 2, h / 2, w / 2 - 4, h / 2 - 4, h * 0.2); },
               [&](P p) { return mix(rgb(250, 120, 40), rgb(200, 40, 120), p.x / w); });
        letter(c, "VEXIL", w / 2, h * 0.32, w * 0.8, h * 0.38, rgb(255, 240, 120), rgb(90, 10, 40), 200);
        letter(c, "KRANDORS", w / 2, h * 0.7, w * 0.9, h * 0.36, kWhite, rgb(90, 10, 40), 200);
    } else {
        c.fill([&](P p) { return sdRoundRect(p, w / 2, h / 2, w / 2 - 4, h / 2 - 4, h * 0.2); }, rgb(24, 24, 30));
        letter(c, "VEXIL", w / 2, h * 0.32, w * 0.8, h * 0.38, rgb(60, 60, 70), rgb(10, 10, 14), 200);
        letter(c, "KRANDORS", w / 2, h * 0.7, w * 0.9, h * 0.36, rgb(60, 60, 70), rgb(10, 10, 14), 200);
    }
}

void paintBanner(Canvas& c, const std::string& text, Rgba fill) {
    letter(c, text, c.w() / 2, c.h() / 2, c.w() * 0.95, c.h() * 0.8, fill, rgb(40, 20, 10), 160);
}

void paintPodium(Canvas& c) {
    const double w = c.w(), h = c.h(), bw = w / 3;
    // Listed from left to right and paired by index with the places below. Heights are shares of
    // the frame: at h 200 the middle block starts at y 10 and the left one at 70.
    const double heights[] = {0.65, 0.95, 0.5};  // second, first, third
    const int places[] = {2, 1, 3};
    for (int i = 0; i < 3; ++i) {
        const double top = h * (1 - heights[i]);
        c.fill([&](P p) { return sdRoundRect(p, bw * (i + 0.5), (top + h) / 2, bw / 2 - 3, (h - top) / 2 - 1, 6); },
               [&](P p) { return mix(rgb(90, 110, 160), rgb(40, 50, 80), (p.y - top) / (h - top)); });
        letter(c, std::to_string(places[i]), bw * (i + 0.5), top + (h - top) * 0.35, bw * 0.5, (h - top) * 0.4,
               rgb(255, 220, 90));
    }
}

void paintBullet(Canvas& c, const std::string& name) {
    const double w = c.w(), h = c.h();
    Rgba core = rgb(255, 230, 120);
    if (has(name, "laser")) core = rgb(120, 240, 255);
    if (has(name, "dart") || name == "Bolt") core = rgb(200, 255, 120);
    c.glow(
        [&](P p) {
            // The line stops half a frame height short of both ends to leave room for the glow,
            // which reaches 0.12 + 0.35 = 0.47 of the height from the line and so stays within the
            // half height.
            return sdSegment(p, {h * 0.5, h / 2}, {w - h * 0.5, h / 2}, h * 0.12);
        },
        alpha(core, 0.7), h * 0.35);
    c.fill(
        [&](P p) {
            return sdSegment(p, {h * 0.5, h / 2}, {w - h * 0.5, h / 2}, h * 0.16);
        },
        [&](P p) { return mix(shade(core, 0.7), kWhite, p.x / w); });
}

// The first match wins and many tests overlap, so the order of the branches is part of the logic.
// A new exact name belongs above any substring or suffix test that would also catch it.
void paintByName(Canvas& c, const std::string& n) {
    // Bars first: their names end like buttons' ("statbarup").
    if (has(n, "levelbar") || has(n, "statbar") || n == "levelbase" || n == "levelbase2" || has(n, "healthbar"))
        return paintBar(c, n);
    if (n == "levelbaseboost" || n == "levelbaseboost2") return paintGlow(c, rgb(255, 220, 80, 0.9));
    if (has(n, "glow") || n == "Purchasglow")
        return paintGlow(c, n == "Lockglow" ? rgb(255, 240, 160) : rgb(255, 215, 90));
    // Arrows, jump and shoot are tested before the buttons, since their names end in "up" and
    // "down" as well and would otherwise become captioned buttons.
    if (n == "arrowup" || n == "arrowdown") return paintArrow(c, n == "arrowdown");
    if (n == "Soundon" || n == "Soundoff") return paintSpeaker(c, n == "Soundon");
    if (n == "jumpup" || n == "jumpdown") {
        paintDisc(c, rgb(60, 160, 220, 0.85), n == "jumpdown");
        const double s = std::min(c.w(), c.h());
        const std::vector<P> up = {{c.w() / 2, c.h() / 2 - s * 0.25},
                                   {c.w() / 2 + s * 0.22, c.h() / 2 + s * 0.1},
                                   {c.w() / 2 - s * 0.22, c.h() / 2 + s * 0.1}};
        return c.fill([&](P p) { return sdPolygon(p, up); }, kWhite);
    }
    if (n == "shootup" || n == "shootdown") {
        paintDisc(c, rgb(215, 60, 50, 0.85), n == "shootdown");
        const double s = std::min(c.w(), c.h());
        c.fill([&](P p) { return std::fabs(sdCircle(p, c.w() / 2, c.h() / 2, s * 0.2)) - s * 0.035; }, kWhite);
        return c.fill([&](P p) { return sdCircle(p, c.w() / 2, c.h() / 2, s * 0.06); }, kWhite);
    }
    // Ends in "up", so it too has to come before the button test.
    if (n == "girlpopup") return paintFighter(c, "Kira", true, false);
    // Contains "icon", so it must be caught before paintIcon(), which would give it a plain grey
    // disc.
    if (n == "killedicon") {
        paintDisc(c, rgb(230, 230, 230), false);
        const double s = std::min(c.w(), c.h());
        c.fill([&](P p) { return sdCircle(p, c.w() / 2 - s * 0.15, c.h() / 2 - s * 0.05, s * 0.1); }, kInk);
        return c.fill([&](P p) { return sdCircle(p, c.w() / 2 + s * 0.15, c.h() / 2 - s * 0.05, s * 0.1); }, kInk);
    }
    // Names that end like a button's but are not ("connectionpopup", "statbaseup").
    const bool panelNamedUp = n == "connectionpopup" || n == "statbaseup";
    if (isButtonFrame(n) && !panelNamedUp) return paintButton(c, n);
    if (has(n, "popupbase") || n == "profilebase" || n == "scoreboardbase" || n == "connectionpopup" ||
        n == "servermessages" || n == "timerbase" || n == "respawntimerbase" || n == "statbaseup" ||
        n == "Unlocktipbase" || n == "saveprogresstip" || n == "textbox" || n == "sharebg")
        return paintPanel(c, n);
    if (has(n, "icon")) return paintIcon(c, n);
    if (n == "spinner" || n == "progresscircle") return paintSpinner(c);
    if (isFighter(n)) return paintFighter(c, n, false, false);
    if (isFighterName(n)) return paintFighter(c, n, true, false);
    if (n == "locked") return paintFighter(c, "", false, true);
    if (n == "Lockbase") return paintPadlock(c, c.w() / 2, c.h() / 2, std::min(c.w(), c.h()) * 0.9);
    if (n == "profilepic" || n == "emptyplayer" || n == "profileframe" || n == "profilepicframe") {
        const double w = c.w(), h = c.h(), t = std::max(3.0, std::min(w, h) * 0.05);
        // The ring's centre line lies t inside the frame and the band is t thick to either side,
        // so its outer edge just meets the frame's edge.
        c.fill([&](P p) { return std::fabs(sdRoundRect(p, w / 2, h / 2, w / 2 - t, h / 2 - t, t * 2)) - t; },
               rgb(250, 200, 60));
        if (n == "emptyplayer") letter(c, "?", w / 2, h / 2, w * 0.5, h * 0.5, rgb(150, 160, 180));
        return;
    }
    if (n == "statavailable" || n == "statblack" || n == "statselected") {
        const Rgba colour = n == "statavailable"  ? rgb(60, 185, 70)
                            : n == "statselected" ? rgb(250, 200, 60)
                                                  : rgb(40, 44, 56);
        paintDisc(c, colour, false);
        if (n == "statavailable") {
            const double s = std::min(c.w(), c.h()), cx = c.w() / 2, cy = c.h() / 2;
            c.fill(
                [&](P p) {
                    return std::min(sdRoundRect(p, cx, cy, s * 0.07, s * 0.25, 1),
                                    sdRoundRect(p, cx, cy, s * 0.25, s * 0.07, 1));
                },
                kWhite);
        }
        return;
    }
    if (n == "first") return paintMedal(c, 1);
    if (n == "second") return paintMedal(c, 2);
    if (n == "third") return paintMedal(c, 3);
    if (n == "5stars") {
        // Each star gets a fifth of the width. Its radius is 90% of what the slot or the height
        // allows, which leaves room for the dark edge of 6%.
        for (int i = 0; i < 5; ++i)
            paintStar(c, c.w() * (i + 0.5) / 5, c.h() / 2, std::min(c.w() / 10, c.h() / 2) * 0.9, rgb(255, 205, 40));
        return;
    }
    if (n == "Flike") {
        paintDisc(c, rgb(60, 90, 175), false);
        return letter(c, "f", c.w() / 2, c.h() / 2, c.w() * 0.5, c.h() * 0.6, kWhite);
    }
    if (n == "logoblack" || n == "logocolour") return paintLogo(c, n == "logocolour");
    if (n == "loadingtxt") return paintBanner(c, "LOADING...", kWhite);
    if (n == "finding") return paintBanner(c, "FINDING PLAYERS...", kWhite);
    if (n == "gameover") return paintBanner(c, "GAME OVER", rgb(255, 90, 70));
    if (n == "congratulations") return paintBanner(c, "CONGRATULATIONS!", rgb(255, 215, 80));
    if (n == "sharetxt") return paintBanner(c, "SHARE YOUR WIN", kWhite);
    if (n == "victorystand") return paintPodium(c);
    if (n == "myplayer") {
        const std::vector<P> v = {{c.w() * 0.15, c.h() * 0.2}, {c.w() * 0.85, c.h() * 0.2}, {c.w() / 2, c.h() * 0.85}};
        return c.fill([&](P p) { return sdPolygon(p, v); }, rgb(90, 240, 110));
    }
    if (n == "analogbuttonbase") {
        // A ring 8 pixels thick, 4 to either side of the circle, at any frame size.
        return c.fill(
            [&](P p) { return std::fabs(sdCircle(p, c.w() / 2, c.h() / 2, std::min(c.w(), c.h()) * 0.44)) - 4; },
            alpha(kWhite, 0.5));
    }
    if (n == "analogbutton") return paintDisc(c, rgb(230, 230, 240, 0.8), false);
    if (n == "scorebutton") {
        paintDisc(c, rgb(60, 90, 160), false);
        for (int i = -1; i <= 1; ++i)
            c.fill(
                [&](P p) {
                    return sdRoundRect(p, c.w() / 2, c.h() / 2 + i * c.h() * 0.16, c.w() * 0.22, c.h() * 0.04, 2);
                },
                kWhite);
        return;
    }
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix "Bullet".
    if (n.rfind("Bullet", 0) == 0 || n == "Bolt") return paintBullet(c, n);
    // A name that no branch knows becomes a plain panel, so its frame is visible and not left
    // blank.
    paintPanel(c, n);
}

}  // namespace

// Painting blends over the pixels already in the frame, so the caller has to clear it first if the
// gaps around the shapes are to be transparent.
void paintFrame(SDL_Surface* surface, const SDL_Rect& frame, const std::string& name) {
    Canvas c(surface, frame);
    paintByName(c, name);
}

// Writes the name itself into the frame, at no more than half its height and at most size 28: a
// frame 40 high starts at 20, one 100 high at 28. Frames less than 8 pixels high get no text.
void paintLabel(SDL_Surface* surface, const SDL_Rect& frame, const std::string& name) {
    Canvas c(surface, frame);
    letter(c, name, frame.w / 2.0, frame.h / 2.0, frame.w * 0.95, std::min(28.0, frame.h * 0.5), kWhite, kInk, 28);
}

// Call this before TTF_Quit(), since fonts must be closed while the library is still running. Null
// entries from failed opens are skipped. Clearing the map drops the closed pointers, so a later
// font() call opens the file again and does not return a dead font.
void closeArtFonts() {
    for (auto& [size, f] : fonts())
        if (f) TTF_CloseFont(f);
    fonts().clear();
}

}  // namespace assetgen
