// The game's one font: a copy of a packaged free font under the name the texts ask for.

#include <filesystem>
#include <stdexcept>

#include "atlases_paint.h"
#include "generator.h"

namespace assetgen {
namespace {

void generate(const Context& ctx) {
    const std::filesystem::path source = labelFontFile();
    if (!std::filesystem::exists(source)) throw std::runtime_error("missing packaged font " + source.string());
    const auto target = outputFile(ctx, "data/fonts/Bronic.ttf");
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
}

KR_ASSET_GENERATOR("font", generate);

}  // namespace
}  // namespace assetgen
