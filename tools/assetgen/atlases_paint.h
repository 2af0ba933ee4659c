#pragma once
// Shared by the atlas, loose-image and font generators: packing labelled rectangles into an
// image and writing the image with its frame table.

#include <string>
#include <vector>

#include "generator.h"

namespace assetgen {

struct FrameSpec {
    std::string name;
    int width = 0, height = 0;
    bool fixedSize = false;  // a size the screens depend on exactly
};

struct AtlasSpec {
    std::string image;  // path below the asset root, ".png"
    int width = 0, height = 0;
    std::vector<FrameSpec> frames;  // in frame-table order
};

// Packs (shrinking the frames that are not fixed until they fit), paints each frame as what its
// name says it is (atlases_art.h), with its name over it when ctx.labels is set, and writes the
// PNG and "<image>.sheet.json" beside it.
void writeAtlas(const Context& ctx, const AtlasSpec& spec);

// A font file for captions and labels (the packaged free font the game's font is copied from).
std::string labelFontFile();

}  // namespace assetgen
