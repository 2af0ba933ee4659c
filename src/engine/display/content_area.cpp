/*
 * Chooses a content size from the window's shape, then fits it into the window's pixels with one
 * scale and equal bars. Sizes below one pixel count as one, which keeps the divisions defined.
 */
#include "engine/display/content_area.h"

#include <algorithm>

namespace engine::display {

namespace {
constexpr double kShort = 1080, kLong = 1920, kThreshold = 1.78;
}

ContentSize computeContentArea(int pixelWidth, int pixelHeight) {
    const double pw = std::max(1, pixelWidth), ph = std::max(1, pixelHeight);
    const double shortSide = std::min(pw, ph), longSide = std::max(pw, ph);
    const double aspect = longSide / shortSide;
    // At most one side grows: 1080 x 2400 has aspect 2.22, so the short side stays 1080 and the
    // long side becomes 1920 * 2.22 / 1.78, about 2397.
    const double s = aspect > kThreshold ? kShort : kShort * kThreshold / aspect;
    const double l = aspect < kThreshold ? kLong : kLong * aspect / kThreshold;
    if (pw > ph) return ContentSize{l, s};
    return ContentSize{s, l};
}

ContentArea makeContentArea(double contentWidth, double contentHeight, int pixelWidth, int pixelHeight) {
    ContentArea a;
    a.width = contentWidth;
    a.height = contentHeight;
    a.pixelWidth = std::max(1, pixelWidth);
    a.pixelHeight = std::max(1, pixelHeight);
    // The smaller ratio keeps both sides inside the window.
    a.scale = std::min(a.pixelWidth / contentWidth, a.pixelHeight / contentHeight);
    a.offsetX = (a.pixelWidth - contentWidth * a.scale) / 2;
    a.offsetY = (a.pixelHeight - contentHeight * a.scale) / 2;
    return a;
}

ContentArea makeContentArea(int pixelWidth, int pixelHeight) {
    const ContentSize s = computeContentArea(pixelWidth, pixelHeight);
    return makeContentArea(s.width, s.height, pixelWidth, pixelHeight);
}

}  // namespace engine::display
