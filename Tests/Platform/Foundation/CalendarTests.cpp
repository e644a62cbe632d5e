#include "Platform/Foundation/Calendar.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

namespace quoril {
namespace {

Date at(std::int64_t seconds) { return Date(std::chrono::seconds(seconds)); }
std::int64_t seconds(Date date) { return std::chrono::floor<std::chrono::seconds>(date).time_since_epoch().count(); }

Calendar calendarIn(const std::string& zone, Calendar::Identifier identifier = Calendar::Identifier::gregorian) {
    Calendar calendar(identifier);
    calendar.setTimeZone(*TimeZone::fromIdentifier(zone));
    calendar.setLocale(Locale("en_US_POSIX"));
    return calendar;
}

// Expectations made by Python's zoneinfo (Data/make_calendar_cases.py).
TEST(CalendarTests, dayArithmeticAcrossDaylightSavingChangesMatchesTheReferenceZones) {
    auto cases = nlohmann::json::parse(std::ifstream(QUORIL_TEST_DATA "/calendar_cases.json"));
    using C = Calendar::Component;
    for (const auto& zoneCases : cases) {
        const auto zone = zoneCases["zone"].get<std::string>();
        SCOPED_TRACE(zone);
        for (auto identifier : {Calendar::Identifier::gregorian, Calendar::Identifier::iso8601}) {
            auto calendar = calendarIn(zone, identifier);
            for (const auto& instant : zoneCases["instants"]) {
                auto date = at(instant["epoch"].get<std::int64_t>());
                SCOPED_TRACE(instant["epoch"].get<std::int64_t>());
                auto components = calendar.dateComponents(
                    {C::year, C::month, C::day, C::hour, C::minute, C::second, C::weekday}, date);
                std::vector<int> fields{*components.year,   *components.month,  *components.day, *components.hour,
                                        *components.minute, *components.second, *components.weekday};
                EXPECT_EQ(fields, instant["fields"].get<std::vector<int>>());
                EXPECT_EQ(calendar.timeZone().secondsFromGMT(date), instant["offset"].get<int>());
                auto start = calendar.startOfDay(date);
                EXPECT_EQ(seconds(start), instant["startOfDay"].get<std::int64_t>());
                EXPECT_TRUE(calendar.isDateInSameDayAs(date, start));
                EXPECT_FALSE(calendar.isDateInSameDayAs(date, start - std::chrono::nanoseconds(1)));
            }
            for (const auto& wall : zoneCases["walls"]) {
                auto fields = wall["wall"].get<std::vector<int>>();
                DateComponents components;
                components.year = fields[0], components.month = fields[1], components.day = fields[2];
                components.hour = fields[3], components.minute = fields[4];
                auto date = calendar.date(components);
                ASSERT_TRUE(date);
                EXPECT_EQ(seconds(*date), wall["epoch"].get<std::int64_t>()) << wall["wall"].dump();
            }
            for (const auto& addition : zoneCases["additions"]) {
                auto date = calendar.dateByAdding(C::day, addition["days"].get<int>(), at(addition["from"].get<std::int64_t>()));
                ASSERT_TRUE(date);
                EXPECT_EQ(seconds(*date), addition["epoch"].get<std::int64_t>()) << addition.dump();
            }
        }
    }
}

TEST(CalendarTests, arithmeticKeepsNanosecondsAndStaysInsideTheDateRange) {
    auto calendar = calendarIn("UTC", Calendar::Identifier::iso8601);
    // 2024-01-31T10:00:00.123456789Z
    auto date = at(1706695200) + std::chrono::nanoseconds(123'456'789);
    EXPECT_EQ(calendar.component(Calendar::Component::nanosecond, date), 123'456'789);
    EXPECT_EQ(calendar.dateByAdding(Calendar::Component::month, 1, date), at(1709200800) + std::chrono::nanoseconds(123'456'789));
    EXPECT_EQ(calendar.dateByAdding(Calendar::Component::nanosecond, 877'000'000, date), at(1706695201) + std::chrono::nanoseconds(456'789));
    EXPECT_EQ(calendar.dateByAdding(Calendar::Component::year, 300, date), std::nullopt);
    EXPECT_EQ(calendar.dateByAdding(Calendar::Component::day, 1, distantFuture), std::nullopt);
    DateComponents beyond;
    beyond.year = 2263;
    EXPECT_EQ(calendar.date(beyond), std::nullopt);
    EXPECT_EQ(calendar.date(DateComponents{}), std::nullopt);
    // Out-of-range fields carry over.
    DateComponents lenient;
    lenient.year = 2024, lenient.month = 13, lenient.day = 1;
    EXPECT_EQ(calendar.date(lenient), at(1735689600));
}

TEST(CalendarTests, weeksBeginOnTheFirstWeekday) {
    auto iso = calendarIn("Europe/Berlin", Calendar::Identifier::iso8601);
    EXPECT_EQ(iso.firstWeekday(), 2);
    // Sunday 2024-03-31 12:00 Berlin lies in the week from Monday 2024-03-25 00:00 (CET) to 2024-04-01 00:00 (CEST).
    auto week = iso.weekInterval(at(1711879200));
    ASSERT_TRUE(week);
    EXPECT_EQ(seconds(week->first), 1711321200);
    EXPECT_EQ(week->second, std::chrono::hours(24 * 7 - 1));
    auto us = calendarIn("America/New_York");
    us.setLocale(Locale("en_US"));
    EXPECT_EQ(us.firstWeekday(), 1);
    EXPECT_EQ(iso.dateComponents({Calendar::Component::weekOfYear}, at(1711879200)).weekOfYear, 13);
}

class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~EnvironmentVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(TimeZoneTests, theCurrentZoneFollowsTZ) {
    {
        EnvironmentVariable tz("TZ", "America/New_York");
        EXPECT_EQ(TimeZone::current().identifier(), "America/New_York");
    }
    {
        EnvironmentVariable tz("TZ", ":/usr/share/zoneinfo/Europe/Berlin");
        EXPECT_EQ(TimeZone::current().identifier(), "Europe/Berlin");
        EXPECT_EQ(Calendar::current().timeZone().identifier(), "Europe/Berlin");
    }
    for (const char* value : {"", "CET-1CEST", "Not/AZone"}) {
        EnvironmentVariable tz("TZ", value);
        EXPECT_EQ(TimeZone::current(), TimeZone::utc()) << value;
    }
    EXPECT_FALSE(TimeZone::fromIdentifier("Mars/Olympus"));
    EXPECT_EQ(TimeZone::fromSecondsFromGMT(3600)->identifier(), "GMT+0100");
    EXPECT_EQ(TimeZone::fromSecondsFromGMT(-16200)->secondsFromGMT(at(0)), -16200);
    EXPECT_EQ(TimeZone::fromSecondsFromGMT(0)->secondsFromGMT(at(0)), 0);
    EXPECT_FALSE(TimeZone::fromSecondsFromGMT(19 * 3600));
}

TEST(LocaleTests, theCurrentLocaleFollowsTheEnvironment) {
    EnvironmentVariable all("LC_ALL", "de_DE.UTF-8");
    EXPECT_EQ(Locale::current().identifier(), "de_DE");
    EnvironmentVariable posix("LC_ALL", "C");
    EXPECT_EQ(Locale::current().identifier(), "en_US_POSIX");
}

}  // namespace
}  // namespace quoril
