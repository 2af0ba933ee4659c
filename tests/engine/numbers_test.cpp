#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "engine/core/numbers.h"

using engine::clampedWhole;
using engine::nearestWhole;
using engine::numberText;
using engine::wholeNumber;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
const double k2To63 = std::ldexp(1.0, 63);
}  // namespace

TEST(Numbers, OutsideNumbersBecomeWholeOnlyWhenTheyFit) {
    struct Case {
        double v;
        std::optional<long long> whole, nearest;
        std::optional<int> asInt;
        std::string text;
    };
    const Case cases[] = {
        {0, 0, 0, 0, "0"},
        {-0.0, 0, 0, 0, "0"},
        {42, 42, 42, 42, "42"},
        {-7, -7, -7, -7, "-7"},
        {2.5, 2, 3, 2, "2.5"},
        {-2.5, -2, -3, -2, "-2.5"},
        {0.4, 0, 0, 0, "0.4"},
        {999999999999999, 999999999999999, 999999999999999, std::nullopt, "999999999999999"},
        {1e10, 10000000000, 10000000000, std::nullopt, "10000000000"},
        {2147483647, 2147483647, 2147483647, 2147483647, "2147483647"},
        {2147483648.0, 2147483648, 2147483648, std::nullopt, "2147483648"},
        {1e15, std::nullopt, std::nullopt, std::nullopt, "1e+15"},
        {1e19, std::nullopt, std::nullopt, std::nullopt, "1e+19"},
        {-1e19, std::nullopt, std::nullopt, std::nullopt, "-1e+19"},
        {k2To63, std::nullopt, std::nullopt, std::nullopt, "9.22337e+18"},
        {1e308, std::nullopt, std::nullopt, std::nullopt, "1e+308"},
        {kNaN, std::nullopt, std::nullopt, std::nullopt, "0"},
        {kInf, std::nullopt, std::nullopt, std::nullopt, "0"},
        {-kInf, std::nullopt, std::nullopt, std::nullopt, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wholeNumber(c.v), c.whole) << c.v;
        EXPECT_EQ(nearestWhole(c.v), c.nearest) << c.v;
        EXPECT_EQ(wholeNumber<int>(c.v), c.asInt) << c.v;
        EXPECT_EQ(numberText(c.v), c.text) << c.v;
    }
    // Rounding up to the limit is refused as well.
    EXPECT_EQ(nearestWhole(999999999999999.5), std::nullopt);
    // An unsigned type takes no negative number, but a negative zero or fraction rounds to 0.
    EXPECT_EQ(wholeNumber<unsigned>(-1), std::nullopt);
    EXPECT_EQ(wholeNumber<unsigned>(-0.5), 0u);
}

TEST(Numbers, AClampedWholeAlwaysLiesWithinItsBounds) {
    struct Case {
        double v;
        long long lo, hi, expected;
    };
    const Case cases[] = {
        {65.9, 0, 5999, 65},
        {1e308, 0, 5999, 5999},
        {1e19, 0, 5999, 5999},
        {-1e19, 0, 5999, 0},
        {-3, 0, 5999, 0},
        {kNaN, 0, 5999, 0},
        {kInf, 0, 5999, 5999},
        {-kInf, 0, 5999, 0},
        {-0.0, 0, 5999, 0},
        {k2To63, 0, LLONG_MAX, LLONG_MAX},
        {-k2To63, LLONG_MIN, 0, LLONG_MIN},
        {1e10, 0, LLONG_MAX, 10000000000},
        {-2.5, -10, 10, -2},
    };
    for (const auto& c : cases) EXPECT_EQ(clampedWhole(c.v, c.lo, c.hi), c.expected) << c.v;
}
