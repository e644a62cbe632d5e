#include "ApplicationStore/Helpers/Week.hpp"

#include "ApplicationClient/DayArithmetic.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unordered_set>

namespace quoril::ApplicationStore {
namespace {

using Models::DayDate;

// Runs each test in a fixed process time zone, which the day conversions follow.
class WeekTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("TZ")) oldZone_ = old;
        ::setenv("TZ", GetParam(), 1);
        ApplicationClient::resetLocalTimeZoneCalendar();
    }
    void TearDown() override {
        if (oldZone_) {
            ::setenv("TZ", oldZone_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ApplicationClient::resetLocalTimeZoneCalendar();
    }

    Calendar calendar(int firstWeekday) const {
        Calendar calendar(Calendar::Identifier::gregorian);
        calendar.setTimeZone(*TimeZone::fromIdentifier(GetParam()));
        calendar.setFirstWeekday(firstWeekday);
        return calendar;
    }

private:
    std::optional<std::string> oldZone_;
};

TEST_P(WeekTest, WeeksStartOnTheCalendarsFirstWeekday) {
    struct Case {
        DayDate day;
        int firstWeekday;
        std::string expected;
    };
    for (const auto& [day, firstWeekday, expected] : std::initializer_list<Case>{
             {{2024, 3, 4}, 2, "2024-03-04-2024-03-10"},   // a Monday
             {{2024, 3, 10}, 2, "2024-03-04-2024-03-10"},  // the Sunday after it
             {{2024, 3, 10}, 1, "2024-03-10-2024-03-16"},
             {{2024, 12, 31}, 2, "2024-12-30-2025-01-05"},  // across the end of a year
             {{2024, 3, 31}, 1, "2024-03-31-2024-04-06"},   // a daylight-saving change in many zones
         }) {
        auto week = Week::make(day, calendar(firstWeekday));
        ASSERT_TRUE(week.has_value());
        EXPECT_EQ(week->description(), expected) << day.stringValue();
        EXPECT_EQ(week->days.size(), 7u);
        for (std::size_t index = 1; index < week->days.size(); ++index) {
            EXPECT_EQ(week->days[index], ApplicationClient::nextDay(week->days[index - 1]));
        }
    }
}

TEST_P(WeekTest, NeighbourWeeksOrderingAndHashing) {
    auto monday = calendar(2);
    auto week = *Week::make({2024, 12, 31}, monday);
    auto next = *week.nextWeek(monday);
    EXPECT_EQ(next.firstDay(), (DayDate{2025, 1, 6}));
    EXPECT_EQ(*next.previousWeek(monday), week);
    EXPECT_EQ(*Week::make({2025, 1, 1}, monday), week);
    EXPECT_EQ(Week::make({2025, 1, 1}, monday)->hash(), week.hash());
    EXPECT_TRUE(week < next);
    EXPECT_TRUE(week <= next && next >= week && next > week && !(next < week) && week <= week);
    // An earlier year is less whatever the months and days.
    EXPECT_TRUE(*Week::make({2023, 12, 25}, monday) < *Week::make({2024, 1, 8}, monday));
    std::unordered_set<Week> set{week, next, *Week::make({2025, 1, 2}, monday)};
    EXPECT_EQ(set.size(), 2u);
}

TEST_P(WeekTest, DayInWeekCountsFromTheFirstWeekday) {
    DayDate sunday{2024, 3, 10}, saturday{2024, 3, 9}, monday{2024, 3, 11};
    EXPECT_EQ(dayInWeek(sunday, calendar(1)), 0);
    EXPECT_EQ(dayInWeek(saturday, calendar(1)), 6);
    EXPECT_EQ(dayInWeek(sunday, calendar(2)), 6);
    EXPECT_EQ(dayInWeek(monday, calendar(2)), 0);
}

TEST_P(WeekTest, ADayOutsideTheCalendarsRangeHasNoWeek) {
    EXPECT_FALSE(Week::make({INT64_MAX, 1, 1}, calendar(2)).has_value());
}

INSTANTIATE_TEST_SUITE_P(Zones, WeekTest, ::testing::Values("Europe/Berlin", "Pacific/Auckland"));

}  // namespace
}  // namespace quoril::ApplicationStore
