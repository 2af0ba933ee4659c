#pragma once
// Atlases of skeleton attachment frames: frames are packed in rows into an image of the atlas's
// size, drawn as plain shapes (light parts white so that a tint shows), and written as the PNG
// plus its frame table beside it ("<image without .png>.sheet.json").

#include <string>
#include <vector>

#include "generator.h"

namespace assetgen::skel {

enum class Look { Body, Light, Glow, Dark };

struct Frame {
    std::string name;
    int width = 32, height = 32;
    Look look = Look::Body;
    std::string shareWith;  // packed once: frames with the same non-empty key share one rectangle
};

struct Atlas {
    std::string image;  // "images/character/Robo.png"
    int width = 0, height = 0;
    std::vector<Frame> frames;
    unsigned base = 0x8090a0;  // body colour, 0xRRGGBB
};

// Throws when the frames do not fit the image.
void writeAtlas(const Context& ctx, const Atlas& atlas);

}  // namespace assetgen::skel
