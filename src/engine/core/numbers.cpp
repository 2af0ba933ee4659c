#include "engine/core/numbers.h"

#include <algorithm>
#include <cstdio>

namespace engine {

long long clampedWhole(double v, long long lo, long long hi) {
    // Within +-9.2e18 the truncated value fits a long long; beyond it only the bounds remain.
    constexpr double kCastable = 9.2e18;
    if (std::isnan(v) || v <= -kCastable) return lo;
    if (v >= kCastable) return hi;
    return std::clamp(static_cast<long long>(std::trunc(v)), lo, hi);
}

std::string numberText(double v) {
    if (!std::isfinite(v)) return "0";
    if (const auto whole = wholeNumber(v); whole && static_cast<double>(*whole) == v) return std::to_string(*whole);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace engine
