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

// A count beyond what Date holds is still a date: it reads as the sentinel on its side. Only NaN is none.
TEST(DateTests, intervalsOutsideTheRangeGiveTheDistantDates) {
    EXPECT_EQ(dateWithTimeIntervalSinceReferenceDate(std::nan("")), std::nullopt);
    for (double seconds : {std::numeric_limits<double>::infinity(), 1e10, 63'113'904'000.5, 8'245'064'836.0})
        EXPECT_EQ(dateWithTimeIntervalSinceReferenceDate(seconds), distantFuture) << seconds;
    for (double seconds : {-std::numeric_limits<double>::infinity(), -1.1e10, -10'201'679'237.0})
        EXPECT_EQ(dateWithTimeIntervalSinceReferenceDate(seconds), distantPast) << seconds;
    // The last whole seconds inside the range are kept.
    EXPECT_EQ(dateWithTimeIntervalSinceReferenceDate(8'245'064'835.0), at(9'223'372'035'000'000'000));
    EXPECT_EQ(dateWithTimeIntervalSinceReferenceDate(-10'201'679'235.0), at(-9'223'372'035'000'000'000));
}

}  // namespace
}  // namespace quoril
