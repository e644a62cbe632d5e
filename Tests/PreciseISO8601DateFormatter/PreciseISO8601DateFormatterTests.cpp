#include "PreciseISO8601DateFormatter/PreciseISO8601DateFormatter.hpp"

#include "Support/DataFile.hpp"

#include <gtest/gtest.h>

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
        {"+024-03-05T07:08:09.123456Z", ""},  // the year 24 lies outside what a Date holds
        {"9999-12-31T23:59:59.999999Z", ""},
        // The first and last whole microseconds a Date holds, and one step beyond each.
        {"1677-09-21T00:12:43.145225Z", "1677-09-21T00:12:43.145225Z"},
        {"1677-09-21T00:12:43.145224Z", ""},
        {"2262-04-11T23:47:16.854775Z", "2262-04-11T23:47:16.854775Z"},
        {"2262-04-11T23:47:16.854776Z", ""},
    };
    for (const auto& row : rows) {
        auto parsed = formatter.date(row.text);
        if (row.normalised.empty()) {
            EXPECT_FALSE(parsed) << row.text;
            continue;
        }
        ASSERT_TRUE(parsed) << row.text;
        EXPECT_EQ(formatter.string(*parsed), row.normalised);
    }
    EXPECT_EQ(formatter.date("1677-09-21T00:12:43.145225Z"), dateAt(-9'223'372'036'854'775'000));
}

}  // namespace
}  // namespace quoril
