// The particle burst where a player is destroyed: its definition file and its texture, a soft dot.

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "generator.h"

namespace {

// The text starts right after the opening parenthesis because an XML declaration is only allowed
// at the very start of a document. The texture name has to match the PNG written by generate().
const char* const kDefinition = R"(<?xml version="1.0"?>
<particleEmitterConfig>
  <texture name="texture_destroy.png"/>
  <sourcePosition x="0" y="0"/>
  <sourcePositionVariance x="12" y="12"/>
  <speed value="120"/>
  <speedVariance value="40"/>
  <particleLifeSpan value="0.6"/>
  <particleLifespanVariance value="0.2"/>
  <angle value="90"/>
  <angleVariance value="180"/>
  <gravity x="0" y="-30"/>
  <radialAcceleration value="0"/>
  <tangentialAcceleration value="0"/>
  <radialAccelVariance value="0"/>
  <tangentialAccelVariance value="0"/>
  <startColor red="1" green="0.6" blue="0.2" alpha="1"/>
  <startColorVariance red="0" green="0.2" blue="0.1" alpha="0"/>
  <finishColor red="1" green="0.1" blue="0" alpha="0"/>
  <finishColorVariance red="0" green="0" blue="0" alpha="0"/>
  <maxParticles value="120"/>
  <startParticleSize value="24"/>
  <startParticleSizeVariance value="6"/>
  <finishParticleSize value="6"/>
  <finishParticleSizeVariance value="2"/>
  <duration value="-1.00"/>
  <emitterType value="0"/>
  <maxRadius value="100"/>
  <maxRadiusVariance value="0"/>
  <minRadius value="0"/>
  <rotatePerSecond value="0"/>
  <rotatePerSecondVariance value="0"/>
  <blendFuncSource value="770"/>
  <blendFuncDestination value="1"/>
</particleEmitterConfig>
)";

void generate(const assetgen::Context& ctx) {
    std::ofstream(assetgen::outputFile(ctx, "data/effects/player_destroy/particle.pex")) << kDefinition;

    constexpr int kSize = 32;
    // RGBA32 gives four bytes a pixel, which is what lets the loop below write each pixel as one
    // Uint32.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) throw std::runtime_error(SDL_GetError());
    auto* px = static_cast<Uint32*>(s->pixels);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Adding 0.5 measures from the pixel's centre to the middle of the image, in units of
            // the radius. Pixel (15, 15) gives 0.71 / 16 = 0.044, so alpha 243; the corner (0, 0)
            // gives 1.37.
            const double d = std::hypot(x + 0.5 - kSize / 2.0, y + 0.5 - kSize / 2.0) / (kSize / 2.0);
            // Corners lie beyond the radius, where 1 - d is negative; converting a negative double
            // to Uint8 is undefined, so it is clamped first.
            const auto a = static_cast<Uint8>(255 * std::clamp(1 - d, 0.0, 1.0));
            // The pitch counts bytes and may include padding, hence the division by 4 to step in
            // pixels.
            px[y * s->pitch / 4 + x] = SDL_MapRGBA(s->format, 255, 255, 255, a);
        }
    const auto path = assetgen::outputFile(ctx, "effects/player_destroy/texture_destroy.png").string();
    // The result is kept so that the surface is freed before a failure throws.
    const int rc = IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    if (rc != 0) throw std::runtime_error("cannot write " + path + ": " + IMG_GetError());
}

}  // namespace

KR_ASSET_GENERATOR("particles", generate);
