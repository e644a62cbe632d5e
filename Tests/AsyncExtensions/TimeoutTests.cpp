#include "AsyncExtensions/Timeout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quoril::AsyncExtensions {
namespace {

using namespace std::chrono_literals;

TEST(Timeout, SecondsBecomeTruncatedNanosecondsAndOutOfRangeValuesAreClamped) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        std::optional<Clock::Duration> duration;
    };
    const std::vector<Case> cases = {
        {0.2, 200ms},
        {10, 10s},
        {1.9e-9, 1ns},  // toward zero
        {0, 0ns},
        {-1, 0ns},
        {-infinity, 0ns},
        {std::nan(""), 0ns},
        {9.2e9, Clock::Duration(9'200'000'000'000'000'000)},  // about 291 years still counts
        {9.3e9, std::nullopt},                                // past what a 64-bit count of nanoseconds holds
        {1e300, std::nullopt},
        {infinity, std::nullopt},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(timeoutDuration(test.seconds), test.duration) << test.seconds;
    }
}

}  // namespace
}  // namespace quoril::AsyncExtensions
