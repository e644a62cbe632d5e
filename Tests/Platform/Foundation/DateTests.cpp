#include "Platform/Foundation/Date.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quoril {
namespace {

Date at(std::int64_t nanoseconds) { return Date(std::chrono::nanoseconds(nanoseconds)); }

TEST(DateTests, distantDatesLieAfterAndBeforeEveryOtherDate) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    for (Date date : {at(0), at(max - 1), at(min + 1), at(-1)}) {
        EXPECT_LT(date, distantFuture);
        EXPECT_GT(date, distantPast);
    }
    EXPECT_LT(distantPast, distantFuture);
}

TEST(DateTests, intervalsSinceTheReferenceDateAreFoundationsOwn) {
    EXPECT_EQ(timeIntervalSinceReferenceDate(distantFuture), 63'113'904'000.0);
    EXPECT_EQ(timeIntervalSinceReferenceDate(distantPast), -63'114'076'800.0);
    // 2001-01-01T00:00:00Z and 1970-01-01T00:00:00.5Z.
    EXPECT_EQ(timeIntervalSinceReferenceDate(at(978'307'200'000'000'000)), 0.0);
    EXPECT_EQ(timeIntervalSinceReferenceDate(at(500'000'000)), -978'307'199.5);

    EXPECT_EQ(dateWithTimeIntervalSinceReferenceDate(63'113'904'000.0), distantFuture);
    EXPECT_EQ(dateWithTimeIntervalSinceReferenceDate(-63'114'076'800.0), distantPast);
    EXPECT_EQ(dateWithTimeIntervalSinceReferenceDate(-978'307'199.5), at(500'000'000));
    EXPECT_EQ(dateWithTimeIntervalSinceReferenceDate(0.25), at(978'307'200'250'000'000));
}

TEST(DateTests, intervalsOutsideTheRangeGiveNoDate) {
    for (double seconds : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           1e10, -1.1e10, 63'113'904'000.5}) {
        EXPECT_EQ(dateWithTimeIntervalSinceReferenceDate(seconds), std::nullopt) << seconds;
    }
}

}  // namespace
}  // namespace quoril
