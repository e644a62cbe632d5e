#include "Clamp/Clamp.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace quoril {
namespace {

TEST(Clamp, KeepsValuesInBoundsAndMovesOthersToTheNearestBound) {
    struct Row {
        int value, lower, upper, expected;
    };
    const Row rows[] = {{5, 0, 10, 5},
                        {-3, 0, 10, 0},
                        {12, 0, 10, 10},
                        {0, 0, 10, 0},
                        {10, 0, 10, 10},
                        // Reversed bounds: every value gives the upper bound.
                        {-5, 10, 0, 0},
                        {5, 10, 0, 0},
                        {15, 10, 0, 0}};
    for (const auto& row : rows) {
        EXPECT_EQ(clamped(row.value, row.lower, row.upper), row.expected) << row.value;
        int inPlace = row.value;
        clamp(inPlace, row.lower, row.upper);
        EXPECT_EQ(inPlace, row.expected);
        EXPECT_EQ(clamped(double(row.value), double(row.lower), double(row.upper)), double(row.expected));
    }
}

TEST(Clamp, FloatingPointEdges) {
    EXPECT_EQ(clamped(std::nan(""), 0.0, 1.0), 0.0);
    EXPECT_TRUE(std::signbit(clamped(-0.0, +0.0, 1.0)));
    EXPECT_FALSE(std::signbit(clamped(+0.0, -1.0, -0.0)));
    EXPECT_EQ(clamped(std::numeric_limits<double>::infinity(), 0.0, 1.0), 1.0);
    EXPECT_EQ(clamped(2.5f, 0.0f, 1.0f), 1.0f);
}

TEST(Clamp, IntegerExtremesDoNotOverflow) {
    constexpr auto min = std::numeric_limits<std::int64_t>::min(), max = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(clamped(min, std::int64_t{-1}, std::int64_t{1}), -1);
    EXPECT_EQ(clamped(max, std::int64_t{-1}, std::int64_t{1}), 1);
    EXPECT_EQ(clamped(max, min, max), max);
    EXPECT_EQ(clamped<std::uint8_t>(255, 0, 255), 255);
    static_assert(clamped(7, 0, 5) == 5);
}

}  // namespace
}  // namespace quoril
