// The stick figure's sprite sheet, "images/stickman.png": one pose per frame of its four runs
// (slide, vertical jump, side jump, run), drawn where the game's frame table says the frame lies.

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "generator.h"
#include "match/stickman_layout.h"

namespace {

namespace sm = match::stickman;

// Draws everything as overlapping square dabs. It borrows the surface and does not free it, so it
// must not be used once the surface is gone.
struct Pen {
    SDL_Surface* s;
    Uint32 colour;
    int thickness;
    void dot(double x, double y) const {
        // Centres the dab: a thickness of 5 covers two pixels either side of the point.
        SDL_Rect r{static_cast<int>(x) - thickness / 2, static_cast<int>(y) - thickness / 2, thickness, thickness};
        SDL_FillRect(s, &r, colour);
    }
    void line(double x0, double y0, double x1, double y1) const {
        // About one dab per pixel of length leaves no gaps. The minimum of 1 avoids dividing by
        // zero when both ends coincide.
        const int steps = std::max(1, static_cast<int>(std::hypot(x1 - x0, y1 - y0)));
        for (int i = 0; i <= steps; ++i) dot(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    }
    void ring(double cx, double cy, double radius) const {
        // With 64 dabs of 5 pixels, the outline stays closed up to a radius of about 50.
        for (int i = 0; i < 64; ++i) {
            const double a = 2 * std::numbers::pi * i / 64;
            dot(cx + radius * std::cos(a), cy + radius * std::sin(a));
        }
    }
};

// A limb of two segments from a joint, angles in degrees from straight down, clockwise.
void limb(const Pen& pen, double x, double y, double a1, double a2, double len) {
    // Both angles are measured from the vertical, so a2 is not relative to a1, and callers add the
    // bend themselves. A positive angle swings towards larger x.
    const double r = std::numbers::pi / 180;
    const double kx = x + std::sin(a1 * r) * len, ky = y + std::cos(a1 * r) * len;
    pen.line(x, y, kx, ky);
    pen.line(kx, ky, kx + std::sin(a2 * r) * len, ky + std::cos(a2 * r) * len);
}

void drawPose(const Pen& pen, const sm::Frame& f) {
    // Progress through the run, from 0 to just under 1. It never reaches 1, where the swing would
    // repeat the first frame.
    const double p = static_cast<double>(f.index) / sm::kRuns[static_cast<std::size_t>(f.run)].count;
    const double swing = std::sin(2 * std::numbers::pi * p);
    // All sizes scale with the frame's height. Standing upright, the figure reaches 3.2 + 2.4 +
    // 0.8 + 0.7 = 7.1 units above the frame's bottom.
    const double unit = f.height / 8.0;
    // These defaults are the run's pose; the other cases override them. Arms oppose legs: at a
    // quarter of the cycle legA is 25 and armA -30.
    double lean = 0, lift = 0, legA = 25 * swing, legB = -25 * swing, knee = 20, armA = -30 * swing, armB = 30 * swing;
    switch (f.run) {
        case 0:  // slide: low, legs forward
            lean = 35;
            // A negative lift lowers the hip, since lift is subtracted from a y that grows
            // downwards.
            lift = -unit;
            legA = -70 + 10 * swing;
            legB = -60;
            knee = 10;
            armA = 120;
            armB = 100;
            break;
        case 1:  // straight up: crouch, rise, land
            // The half sine is 0 at the start and 1 midway. So the jump opens with knees bent by
            // 40 degrees and arms down, and peaks with straight legs and arms at 150 degrees,
            // nearly overhead.
            lift = unit * 1.5 * std::sin(std::numbers::pi * p);
            legA = -15 + 30 * std::sin(std::numbers::pi * p);
            legB = -legA;
            knee = 40 * (1 - std::sin(std::numbers::pi * p));
            armA = armB = 150 * std::sin(std::numbers::pi * p);
            break;
        case 2:  // to the side: tucked in the air
            lean = 20;
            lift = unit * 1.2 * std::sin(std::numbers::pi * p);
            legA = -40;
            legB = 10;
            // Only height and knee bend change during this jump; both peak midway, while the
            // thighs and arms hold their angles.
            knee = 60 * std::sin(std::numbers::pi * p);
            armA = 140;
            armB = 60;
            break;
        default: break;  // run
    }
    const double cx = f.x + f.width / 2.0;
    const double hipY = f.y + f.height - 3.2 * unit - lift;
    const double r = std::numbers::pi / 180;
    // The trunk pivots at the hip, so a lean moves neck, head and arms together while the legs
    // keep their joint.
    const double neckX = cx + std::sin(lean * r) * 2.4 * unit, neckY = hipY - std::cos(lean * r) * 2.4 * unit;
    pen.line(cx, hipY, neckX, neckY);
    pen.ring(neckX + std::sin(lean * r) * unit * 0.8, neckY - unit * 0.8, unit * 0.7);
    // Subtracting the knee bends the shin back from the thigh: a thigh at 25 with a knee of 20
    // puts the shin at 5.
    limb(pen, cx, hipY, legA, legA - knee, 1.5 * unit);
    limb(pen, cx, hipY, legB, legB - knee, 1.5 * unit);
    limb(pen, neckX, neckY, armA, armA + 20, 1.1 * unit);
    limb(pen, neckX, neckY, armB, armB + 20, 1.1 * unit);
}

void generate(const assetgen::Context& ctx) {
    // Sized from the layout's own constants, so frame coordinates can be used as pixel positions
    // without scaling.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, sm::kSheetWidth, sm::kSheetHeight, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) throw std::runtime_error(SDL_GetError());
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 0, 0, 0, 0));
    const Pen pen{s, SDL_MapRGBA(s->format, 30, 30, 30, 255), 5};
    for (const auto& f : sm::frames()) {
        // Drawing it as well would lay a second, slightly different pose over the first one in the
        // same rectangle.
        if (f.run == 3 && f.index == sm::kRuns[3].count - 1) continue;  // packed once, with the first run frame
        drawPose(pen, f);
    }
    const auto path = assetgen::outputFile(ctx, "images/stickman.png").string();
    const int rc = IMG_SavePNG(s, path.c_str());
    // Freed before the result is tested, so a failed save does not leak the surface when it
    // throws.
    SDL_FreeSurface(s);
    if (rc != 0) throw std::runtime_error("cannot write " + path + ": " + IMG_GetError());
}

}  // namespace

KR_ASSET_GENERATOR("stickman", generate);
