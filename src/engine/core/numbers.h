#pragma once
// Numbers from outside (server bodies, stored preferences, files) arrive as doubles, and casting a
// double to an integer type that cannot hold it is undefined behaviour. Every such number becomes
// whole here, checked: below kWholeLimit in size a whole double is exact and fits every 64-bit
// integer type with room for the sums callers make of it; narrower types are held to their range.

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

namespace engine {

// A count, an amount or a time in seconds this large is no number the program means.
inline constexpr double kWholeLimit = 1e15;

namespace detail {
template <class Int>
std::optional<Int> fitted(double whole) {
    static_assert(std::is_integral_v<Int> && !std::is_same_v<Int, bool>);
    if (!(std::fabs(whole) < kWholeLimit)) return std::nullopt;  // NaN fails this too
    if (whole < static_cast<double>(std::numeric_limits<Int>::lowest()) ||
        whole > static_cast<double>(std::numeric_limits<Int>::max()))
        return std::nullopt;
    return static_cast<Int>(whole);
}
}  // namespace detail

// The whole part (towards zero) as an Int; nothing for NaN, infinities, magnitudes of kWholeLimit
// or more and values outside Int.
template <class Int = long long>
std::optional<Int> wholeNumber(double v) {
    return detail::fitted<Int>(std::trunc(v));
}

// The nearest whole number (halves away from zero), with the same refusals.
template <class Int = long long>
std::optional<Int> nearestWhole(double v) {
    return detail::fitted<Int>(std::round(v));
}

// For a display that must show something: the whole part held within [lo, hi] (lo <= hi); NaN
// gives lo.
long long clampedWhole(double v, long long lo, long long hi);

// A number as a screen shows it: a whole number in digits without a fraction, a fraction or a
// number of kWholeLimit or more in at most six significant digits ("2.5", "1e+19"), NaN and
// infinities as "0".
std::string numberText(double v);

}  // namespace engine
