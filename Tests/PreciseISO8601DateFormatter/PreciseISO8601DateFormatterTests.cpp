#include "PreciseISO8601DateFormatter/PreciseISO8601DateFormatter.hpp"

#include "Support/DataFile.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace quoril {
namespace {

Date dateAt(std::int64_t nanoseconds) {
    return Date(std::chrono::nanoseconds(nanoseconds));
}

std::int64_t nanosecondsOf(Date date) {
    return date.time_since_epoch().count();
}

// Whole microseconds of a time, rounded half up (what the text keeps of it).
std::int64_t roundedToMicroseconds(std::int64_t nanoseconds) {
    std::int64_t floor = nanoseconds / 1000 - (nanoseconds % 1000 < 0 ? 1 : 0);
    std::int64_t rest = nanoseconds - floor * 1000;
    return (floor + (rest >= 500 ? 1 : 0)) * 1000;
}

TEST(PreciseISO8601DateFormatter, MatchesPythonAndReadsBackToTheMicrosecond) {
    PreciseISO8601DateFormatter formatter;
    auto rows = testing::readRows(QUORIL_TEST_DATA "/timestamps.txt");
    ASSERT_GT(rows.size(), 100u);
    for (const auto& row : rows) {
        std::int64_t nanoseconds = std::stoll(row[0]);
        SCOPED_TRACE(row[1]);
        EXPECT_EQ(formatter.string(dateAt(nanoseconds)), row[1]);
        auto parsed = formatter.date(row[1]);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(nanosecondsOf(*parsed), roundedToMicroseconds(nanoseconds));
        EXPECT_EQ(formatter.string(*parsed), row[1]);
    }
}

// The nanoseconds a fuzzer's input begins with (eight bytes in host order).
std::int64_t fuzzedNanoseconds(const std::string& name) {
    std::ifstream file(std::string(QUORIL_TEST_DATA "/") + name, std::ios::binary);
    std::vector<char> input{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::int64_t nanoseconds = 0;
    if (input.size() >= sizeof nanoseconds) std::memcpy(&nanoseconds, input.data(), sizeof nanoseconds);
    return nanoseconds;
}

// The first second a Date holds, which starts before it: writing its dates once took a product that
// overflows, and reading them back once failed.
TEST(PreciseISO8601DateFormatter, WritesAndReadsTheExtremesOfDate) {
    PreciseISO8601DateFormatter formatter;
    std::int64_t earliest = fuzzedNanoseconds("earliest-date.bin");
    ASSERT_EQ(earliest, std::numeric_limits<std::int64_t>::min() + 397);
    EXPECT_EQ(formatter.string(dateAt(earliest)), "1677-09-21T00:12:43.145225Z");
    EXPECT_EQ(formatter.date("1677-09-21T00:12:43.145225Z"), dateAt(-9223372036854775000));

    std::int64_t firstSecond = fuzzedNanoseconds("first-second.bin");
    ASSERT_LT(firstSecond, std::numeric_limits<std::int64_t>::min() + 1'000'000'000);
    auto back = formatter.date(formatter.string(dateAt(firstSecond)));
    ASSERT_TRUE(back);
    EXPECT_LE(std::abs(nanosecondsOf(*back) - firstSecond), 500);

    // The very ends are the distant past and future; one nanosecond inside them, rounded to the
    // microsecond, the text names a time just outside what Date holds, which reads as the end itself.
    EXPECT_EQ(formatter.string(dateAt(std::numeric_limits<std::int64_t>::min() + 1)), "1677-09-21T00:12:43.145224Z");
    EXPECT_EQ(formatter.string(dateAt(std::numeric_limits<std::int64_t>::max() - 1)), "2262-04-11T23:47:16.854776Z");
    EXPECT_EQ(formatter.date("1677-09-21T00:12:43.145224Z"), distantPast);
    EXPECT_EQ(formatter.date("2262-04-11T23:47:16.854776Z"), distantFuture);
    EXPECT_EQ(formatter.date("2262-04-11T23:47:16.854775Z"), dateAt(9223372036854775000));
}

TEST(PreciseISO8601DateFormatter, RejectsTextsNotExactlyInTheForm) {
    PreciseISO8601DateFormatter formatter;
    for (std::string_view text : {
             "2024-03-05T07:08:09.123Z",
             "2024-03-05T07:08:09.123456",
             "2024-03-05 07:08:09.123456Z",
             "2024-03-05t07:08:09.123456Z",
             "2024-03-05T07:08:09.123456z",
             "2024-03-05T07:08:09.123456+00:00",
             "2024-0a-05T07:08:09.123456Z",
             "2024-03-05T07:08:09.12345 Z",
             "2024-03-05T07:08:09.+-3456Z",
             "2024/03/05T07:08:09.123456Z",
             "10000-01-01T00:00:00.000000Z",
             "",
         })
        EXPECT_FALSE(formatter.date(text)) << text;
}

TEST(PreciseISO8601DateFormatter, WritesAndReadsTheDistantDatesAsFoundationDoes) {
    PreciseISO8601DateFormatter formatter;
    EXPECT_EQ(formatter.string(distantFuture), "4001-01-01T00:00:00.000000Z");
    EXPECT_EQ(formatter.string(distantPast), "0001-01-01T00:00:00.000000Z");
    EXPECT_EQ(formatter.date("4001-01-01T00:00:00.000000Z"), distantFuture);
    EXPECT_EQ(formatter.date("0001-01-01T00:00:00.000000Z"), distantPast);
}

// A valid text of a date that Date cannot hold reads as the sentinel on its side, never as no date: it
// still orders after (or before) every date Date holds.
TEST(PreciseISO8601DateFormatter, ReadsDatesBeyondWhatDateHoldsAsTheDistantDates) {
    PreciseISO8601DateFormatter formatter;
    for (std::string_view text : {"2262-04-12T00:00:00.000000Z", "2300-01-01T00:00:00.000000Z",
                                  "4001-01-01T00:00:00.000001Z", "9999-12-31T23:59:59.999999Z"})
        EXPECT_EQ(formatter.date(text), distantFuture) << text;
    for (std::string_view text : {"1677-09-20T00:00:00.000000Z", "0001-01-02T00:00:00.000000Z",
                                  "0000-01-01T00:00:00.000000Z", "-999-01-01T00:00:00.000000Z"})
        EXPECT_EQ(formatter.date(text), distantPast) << text;
}

TEST(PreciseISO8601DateFormatter, ComposesOutOfRangeFieldsLeniently) {
    PreciseISO8601DateFormatter formatter;
    struct Row {
        std::string_view text, normalised;
    };
    const Row rows[] = {
        {"2024-13-01T00:00:00.000000Z", "2025-01-01T00:00:00.000000Z"},
        {"2024-03-05T24:00:00.000000Z", "2024-03-06T00:00:00.000000Z"},
        {"2024-12-31T23:59:60.000000Z", "2025-01-01T00:00:00.000000Z"},
        {"2024-03-00T00:00:00.000000Z", "2024-02-29T00:00:00.000000Z"},
        {"2024-03-05T07:08:09.-00001Z", "2024-03-05T07:08:08.999999Z"},
        {"+024-03-05T07:08:09.123456Z", "0001-01-01T00:00:00.000000Z"},  // the year 24: the distant past
        {"9999-12-31T23:59:59.999999Z", "4001-01-01T00:00:00.000000Z"},
        // The first and last whole microseconds a Date holds, and one step beyond each.
        {"1677-09-21T00:12:43.145225Z", "1677-09-21T00:12:43.145225Z"},
        {"1677-09-21T00:12:43.145224Z", "0001-01-01T00:00:00.000000Z"},
        {"2262-04-11T23:47:16.854775Z", "2262-04-11T23:47:16.854775Z"},
        {"2262-04-11T23:47:16.854776Z", "4001-01-01T00:00:00.000000Z"},
    };
    for (const auto& row : rows) {
        auto parsed = formatter.date(row.text);
        ASSERT_TRUE(parsed) << row.text;
        EXPECT_EQ(formatter.string(*parsed), row.normalised);
    }
    EXPECT_EQ(formatter.date("1677-09-21T00:12:43.145225Z"), dateAt(-9'223'372'036'854'775'000));
}

}  // namespace
}  // namespace quoril
