#include "ApplicationClient/DayArithmetic.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace quoril::ApplicationClient {
namespace {

// Runs every test in a fixed zone with summer time on the last Sunday of March, and puts the zone back.
class DayArithmetic : public ::testing::Test {
protected:
    void SetUp() override { useZone("Europe/Berlin"); }
    void TearDown() override {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
        resetLocalTimeZoneCalendar();
    }
    static void useZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
        resetLocalTimeZoneCalendar();
    }

private:
    std::optional<std::string> previous_ = std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
};

TEST_F(DayArithmetic, NeighboursAcrossLeapDayAndYearEnd) {
    struct Row {
        DayDate day;
        DayDate next;
    };
    for (auto row : std::vector<Row>{{{2024, 2, 28}, {2024, 2, 29}},
                                     {{2024, 2, 29}, {2024, 3, 1}},
                                     {{2023, 2, 28}, {2023, 3, 1}},
                                     {{2023, 12, 31}, {2024, 1, 1}},
                                     {{2024, 3, 30}, {2024, 3, 31}},
                                     {{2024, 10, 26}, {2024, 10, 27}}}) {
        EXPECT_EQ(nextDay(row.day), row.next);
        EXPECT_EQ(previousDay(row.next), row.day);
        EXPECT_EQ(distance(row.day, row.next), 1);
        EXPECT_EQ(distance(row.next, row.day), -1);
    }
}

TEST_F(DayArithmetic, SummerTimeDayIsOneDayLongInDistanceAndAdvancing) {
    DayDate before{2024, 3, 30};
    DayDate change{2024, 3, 31};
    EXPECT_EQ(distance(before, change), 1);
    EXPECT_EQ(advanced(change, -1), before);
    EXPECT_EQ(date(change) - date(before), std::chrono::hours(24));
    EXPECT_EQ(date(DayDate{2024, 4, 1}) - date(change), std::chrono::hours(23));
    EXPECT_EQ(advanced(DayDate{2024, 3, 1}, 366), (DayDate{2025, 3, 2}));
}

TEST_F(DayArithmetic, StartOfDayInTheZoneAndBack) {
    // 2024-01-01T00:00:00+01:00
    EXPECT_EQ(date(DayDate{2024, 1, 1}).time_since_epoch(), std::chrono::seconds(1704063600));
    EXPECT_EQ(local(Date(std::chrono::seconds(1704063600))), (DayDate{2024, 1, 1}));
    EXPECT_EQ(local(Date(std::chrono::seconds(1704063599))), (DayDate{2023, 12, 31}));
}

TEST_F(DayArithmetic, AdvancingIsConsistentWithDistance) {
    DayDate from{2024, 1, 15};
    DayDate to{2024, 11, 3};
    EXPECT_EQ(advanced(from, 0), from);
    EXPECT_EQ(advanced(from, distance(from, to)), to);
    std::vector<DayDate> stride;
    for (DayDate day{2024, 5, 1}; day < DayDate{2024, 5, 4}; day = nextDay(day)) stride.push_back(day);
    EXPECT_EQ(stride.size(), 3u);
}

TEST_F(DayArithmetic, TodayFollowsAChangedZoneAfterReset) {
    // The two zones are 25 hours apart and keep no summer time, so their days differ by 2 while it is
    // between 10:00 and 11:00 UTC and by 1 otherwise.
    const auto daysApart = [](std::time_t utc) {
        const auto localDay = [utc](std::int64_t offsetHours) {
            const std::int64_t seconds = static_cast<std::int64_t>(utc) + offsetHours * 3600;
            return seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0);
        };
        return localDay(14) - localDay(-11);
    };
    const auto before = std::time(nullptr);
    useZone("Pacific/Kiritimati");  // UTC+14
    auto east = today();
    useZone("Pacific/Pago_Pago");  // UTC-11
    auto west = today(true);
    const auto after = std::time(nullptr);
    if (daysApart(before) != daysApart(after)) GTEST_SKIP() << "the hour turned while the days were read";
    EXPECT_EQ(distance(west, east), daysApart(before));
    EXPECT_EQ(yesterday(), previousDay(west));
    EXPECT_EQ(tomorrow(), nextDay(west));
}

TEST_F(DayArithmetic, OutOfRangeFieldsAndOffsetsAreErrors) {
    EXPECT_THROW(date(DayDate{std::int64_t{1} << 40, 1, 1}), std::out_of_range);
    EXPECT_THROW(advanced(DayDate{2024, 1, 1}, std::int64_t{1} << 40), std::out_of_range);
}

}  // namespace
}  // namespace quoril::ApplicationClient
