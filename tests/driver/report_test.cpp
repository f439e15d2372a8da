// Values printed from their scaled form: "%g" inside the double range, the
// same style with a longer exponent outside it.

#include "driver/report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/value_scale.h"

namespace {

TEST(FormatScaledValue, GStyleInsideAndOutsideTheDoubleRange) {
    struct Case {
        double scaled;
        int combine;
        const char* text;
    };
    const Case cases[] = {
        {std::log10(0.025933446), kProduct, "0.0259334"},
        {std::log10(0.001), kProduct, "0.001"},
        {0.0, kProduct, "1"},
        {kLogZero, kProduct, "0"},
        {std::log10(0.6) + 2999 * std::log10(0.7), kProduct, "1.68723e-465"},
        {-500.0, kProduct, "1e-500"},
        // Subnormal doubles lose digits: they take the long form too.
        {-310.0, kProduct, "1e-310"},
        {-310.0 + std::log10(2.5), kProduct, "2.5e-310"},
        // A mantissa that rounds up to 10 carries into the exponent.
        {-400.0 + std::log10(9.9999996), kProduct, "1e-399"},
        {400.5, kProduct, "3.16228e+400"},
        {-100000.0 + std::log10(1.25), kProduct, "1.25e-100000"},
        {3.5, kSum, "3.5"},
        {2147483647.0, kSum, "2.14748e+09"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatScaledValue(c.scaled, c.combine), c.text);
    }
}

TEST(FormatScaledValue, InsideTheRangeItIsTheGTextOfTheValue) {
    for (double v : {1e-300, 3e-308, 0.123456789, 7.0, 1e300}) {
        SCOPED_TRACE(v);
        EXPECT_TRUE(insideDoubleRange(std::log10(v), kProduct));
        EXPECT_EQ(formatScaledValue(std::log10(v), kProduct), formatText("%g", v));
    }
    EXPECT_FALSE(insideDoubleRange(-309.0, kProduct));
    EXPECT_FALSE(insideDoubleRange(309.0, kProduct));
    EXPECT_TRUE(insideDoubleRange(kLogZero, kProduct));
    EXPECT_TRUE(insideDoubleRange(-1e9, kSum));
}

TEST(FormatLogarithm, MoreDigitsOnlyOutsideTheRange) {
    EXPECT_EQ(formatLogarithm(-1.5861292, true), "-1.58613");
    EXPECT_EQ(formatLogarithm(-464.77282674686018, false), "-464.77282674686");
    EXPECT_EQ(formatLogarithm(-101611.01593740712, false), "-101611.015937407");
    EXPECT_EQ(formatLogarithm(kLogZero, true), "-inf");
}

}  // namespace
