// The game's one font: a copy of a packaged free font under the name the texts ask for. Loma Bold
// (Debian's fonts-tlwg-loma-ttf) has every character the texts use, the bullet "๏" of the
// social-page offer included, in a compact bold face.

#include <filesystem>
#include <stdexcept>

#include "generator.h"

namespace assetgen {
namespace {

const char* kGameFont = "/usr/share/fonts/truetype/tlwg/Loma-Bold.ttf";

void generate(const Context& ctx) {
    const std::filesystem::path source = kGameFont;
    if (!std::filesystem::exists(source)) throw std::runtime_error("missing packaged font " + source.string());
    const auto target = outputFile(ctx, "data/fonts/Bronic.ttf");
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
}

KR_ASSET_GENERATOR("font", generate);

}  // namespace
}  // namespace assetgen
