// A frame table's text as the texture manager reads it beside an atlas: never a crash, and what
// loads names only frames that exist and, on its image, draws only inside it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "engine/display/image.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::log::setMinLevel(engine::log::Level::Error);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace d = engine::display;
    std::string why;
    auto table = d::readSheetData(std::string_view(reinterpret_cast<const char*>(data), size), &why);
    if (!table) {
        check(!why.empty());
        return 0;
    }
    for (const auto& [name, position] : table->frameIndex)
        check(position >= 1 && static_cast<std::size_t>(position) <= table->frames.size());
    for (const auto& f : table->frames) check(f.width >= 0 && f.height >= 0);

    static const auto bitmap = d::Bitmap::fromPixels(16, 8, std::vector<std::uint8_t>(16 * 8 * 4, 255));
    auto sheet = d::ImageSheet::fromBitmap(bitmap, *table);
    check(sheet && sheet->frameCount() == static_cast<int>(table->frames.size()));
    for (int i = 1; i <= sheet->frameCount(); ++i) {
        const d::SheetFrame* f = sheet->frame(i);
        check(f && f->x >= 0 && f->y >= 0 && f->width >= 0 && f->height >= 0 && f->x + f->width <= 16 &&
              f->y + f->height <= 8);
    }
    for (const auto& [name, position] : table->frameIndex) check(d::Image::fromSheet(nullptr, sheet, name) != nullptr);
    return 0;
}
