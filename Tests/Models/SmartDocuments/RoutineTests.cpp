#include "Models/ModelTestSupport.hpp"
#include "Models/SmartDocuments/Routine.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <unordered_set>

namespace quoril::Models {
namespace {

using namespace Testing;
using namespace std::chrono;
using Schedule = RoutineSchedule;

// A moment given in UTC.
Date utc(int y, unsigned m, unsigned d, int hour, int minute = 0) {
    return Date(sys_days(year(y) / month(m) / day(d)) + hours(hour) + minutes(minute));
}

// The calendar arithmetic runs in Berlin, whose clocks skip 02:00-03:00 on 2024-03-31 and repeat 02:00-03:00
// on 2024-10-27.
class RoutineInBerlin : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* zone = std::getenv("TZ")) previous_ = zone;
        ::setenv("TZ", "Europe/Berlin", 1);
    }
    void TearDown() override {
        if (previous_)
            ::setenv("TZ", previous_->c_str(), 1);
        else
            ::unsetenv("TZ");
    }

private:
    std::optional<std::string> previous_;
};

TEST_F(RoutineInBerlin, NextRunDates) {
    struct Case {
        const char* label;
        Schedule schedule;
        Date after;
        Date expected;
    };
    const Schedule daily9 = Schedule::Daily{9, 0};
    const Schedule monday9 = Schedule::Weekly{{1}, 9, 0};
    const std::vector<Case> cases{
        {"daily before the time", daily9, utc(2024, 5, 6, 6, 59), utc(2024, 5, 6, 7)},
        {"daily at the time", daily9, utc(2024, 5, 6, 7), utc(2024, 5, 7, 7)},
        {"daily into summer time", daily9, utc(2024, 3, 30, 9), utc(2024, 3, 31, 7)},
        {"daily over a month end", daily9, utc(2024, 1, 31, 9), utc(2024, 2, 1, 8)},
        {"daily into a skipped hour", Schedule::Daily{2, 30}, utc(2024, 3, 30, 2), utc(2024, 3, 31, 1, 30)},
        {"daily into a repeated hour", Schedule::Daily{2, 30}, utc(2024, 10, 26, 1), utc(2024, 10, 27, 0, 30)},
        {"weekly later on the day", monday9, utc(2024, 3, 25, 9), utc(2024, 4, 1, 7)},
        {"weekly from Sunday evening", monday9, utc(2024, 3, 24, 19), utc(2024, 3, 25, 8)},
        {"weekly on two days", Schedule::Weekly{{3, 5}, 18, 15}, utc(2024, 2, 29, 12), utc(2024, 3, 1, 17, 15)},
        {"weekly without days", Schedule::Weekly{{}, 9, 0}, utc(2024, 3, 25, 9), utc(2024, 4, 1, 9)},
        {"weekly without valid days", Schedule::Weekly{{0, 9}, 9, 0}, utc(2024, 3, 25, 9), utc(2024, 4, 1, 9)},
        {"interval", Schedule::Interval{90}, utc(2024, 3, 31, 0, 45), utc(2024, 3, 31, 2, 15)},
        {"once ahead", Schedule::Once{utc(2024, 6, 1, 12)}, utc(2024, 6, 1, 11), utc(2024, 6, 1, 12)},
        {"once reached", Schedule::Once{utc(2024, 6, 1, 12)}, utc(2024, 6, 1, 12), distantFuture},
        {"once passed", Schedule::Once{utc(2024, 6, 1, 12)}, utc(2025, 1, 1, 0), distantFuture},
    };
    for (const Case& row : cases) EXPECT_EQ(row.schedule.nextRunDate(row.after), row.expected) << row.label;
}

TEST_F(RoutineInBerlin, LatestRunDates) {
    EXPECT_EQ(Schedule(Schedule::Interval{60}).latestRunDate(utc(2024, 5, 6, 12, 30), utc(2024, 5, 6, 10)),
              utc(2024, 5, 6, 12));
    EXPECT_EQ(Schedule(Schedule::Interval{60}).latestRunDate(utc(2024, 5, 6, 10, 59), utc(2024, 5, 6, 10)),
              std::nullopt);
    // Three missed days collapse into today's run, across the change to summer time.
    EXPECT_EQ(Schedule(Schedule::Daily{9, 0}).latestRunDate(utc(2024, 4, 2, 8), utc(2024, 3, 30, 8)),
              utc(2024, 4, 2, 7));
    EXPECT_EQ(Schedule(Schedule::Daily{9, 0}).latestRunDate(utc(2024, 4, 2, 6), utc(2024, 4, 2, 5)), std::nullopt);
    EXPECT_EQ(Schedule(Schedule::Weekly{{1, 3}, 9, 0}).latestRunDate(utc(2024, 3, 30, 0), utc(2024, 3, 10, 0)),
              utc(2024, 3, 27, 8));
    const Schedule once = Schedule::Once{utc(2024, 6, 1, 12)};
    EXPECT_EQ(once.latestRunDate(utc(2024, 7, 1, 0), utc(2024, 1, 1, 0)), utc(2024, 6, 1, 12));
    EXPECT_EQ(once.latestRunDate(utc(2024, 7, 1, 0), utc(2024, 6, 1, 12)), std::nullopt);
}

TEST_F(RoutineInBerlin, HugeIntervalsSaturate) {
    for (std::int64_t minutes : {std::numeric_limits<std::int64_t>::max(), std::int64_t{1} << 40}) {
        const Schedule schedule = Schedule::Interval{minutes};
        EXPECT_EQ(schedule.nextRunDate(utc(2024, 1, 1, 0)), distantFuture) << minutes;
        EXPECT_EQ(schedule.latestRunDate(utc(2200, 1, 1, 0), utc(1800, 1, 1, 0)), std::nullopt) << minutes;
    }
    // A period that fits but a sum that leaves the range of dates.
    EXPECT_EQ(Schedule(Schedule::Interval{60 * 24 * 365 * 200}).nextRunDate(utc(2200, 1, 1, 0)), distantFuture);
    EXPECT_EQ(Schedule(Schedule::Daily{9, 0}).nextRunDate(distantFuture - hours(1)), distantFuture);
}

TEST(RoutineSchedule, CodedFormAndValidation) {
    struct Case {
        Schedule schedule;
        std::string text;
    };
    const std::vector<Case> cases{
        {Schedule::Interval{10}, R"({"minutes":10,"type":"interval"})"},
        {Schedule::Daily{23, 59}, R"({"hour":23,"minute":59,"type":"daily"})"},
        {Schedule::Weekly{{7, 1}, 0, 0}, R"({"days":[1,7],"hour":0,"minute":0,"type":"weekly"})"},
        {Schedule::Once{dateAt(1'700'000'000'000'001)}, R"({"date":"2023-11-14T22:13:20.000001Z","type":"once"})"},
    };
    std::unordered_set<Schedule> distinct;
    for (const Case& row : cases) {
        EXPECT_EQ(row.schedule.toJSON().encode(), row.text);
        EXPECT_EQ(Schedule::fromJSON(parse(row.text)), row.schedule);
        distinct.insert(row.schedule);
    }
    EXPECT_EQ(distinct.size(), cases.size());
    EXPECT_EQ(Schedule::fromJSON(parse(R"({"type":"weekly","days":[3,1,3],"hour":1,"minute":2})")),
              Schedule(Schedule::Weekly{{1, 3}, 1, 2}));

    struct Failure {
        const char* text;
        const char* key;
        const char* description;
    };
    for (const Failure& failure : std::vector<Failure>{
             {R"({"type":"interval","minutes":9})", "minutes", "Interval minutes must be at least 10"},
             {R"({"type":"daily","hour":24,"minute":0})", "hour", "Daily schedule time must be valid"},
             {R"({"type":"daily","hour":0,"minute":60})", "hour", "Daily schedule time must be valid"},
             {R"({"type":"daily","hour":-1,"minute":0})", "hour", "Daily schedule time must be valid"},
             {R"({"type":"weekly","days":[],"hour":1,"minute":0})", "days",
              "Weekly schedule must include valid days and time"},
             {R"({"type":"weekly","days":[0],"hour":1,"minute":0})", "days",
              "Weekly schedule must include valid days and time"},
             {R"({"type":"weekly","days":[8],"hour":1,"minute":0})", "days",
              "Weekly schedule must include valid days and time"},
             {R"({"type":"weekly","days":[2],"hour":1,"minute":61})", "days",
              "Weekly schedule must include valid days and time"},
             {R"({"type":"monthly","day":1})", "type", "Unknown schedule type: monthly"},
         }) {
        auto error = thrownError<DecodingError>([&] { Schedule::fromJSON(parse(failure.text)); });
        EXPECT_TRUE(isDecodingError(error, DecodingError::Case::dataCorrupted, failure.description)) << failure.text;
        if (error) {
            EXPECT_EQ(error->codingPath(), CodingPath{failure.key}) << failure.text;
        }
    }
    // Missing or mistyped members fail before validation.
    for (const char* text : {R"({"type":"interval"})", R"({"type":"daily","hour":"9","minute":0})",
                             R"({"type":"weekly","days":[1.5],"hour":1,"minute":0})", R"({"minutes":10})",
                             R"({"type":"interval","minutes":1e300})"})
        EXPECT_FALSE(isDecodingError(thrownError<DecodingError>([&] { Schedule::fromJSON(parse(text)); }),
                                     DecodingError::Case::dataCorrupted, "Interval minutes must be at least 10"))
            << text;
}

Routine routine(std::optional<Schedule> schedule) {
    return Routine{Identifier::fromBase64URLEncoded("cm91dGluZQ"),
                   "Morning news",
                   "Summarise the news",
                   "",
                   SmartDocument::Provider::defaultProvider(),
                   std::move(schedule),
                   true,
                   std::nullopt,
                   std::nullopt,
                   utc(2024, 5, 1, 6),
                   utc(2024, 5, 1, 6)};
}

TEST_F(RoutineInBerlin, DueRoutines) {
    const Date now = utc(2024, 5, 6, 10);
    Routine interval = routine(Schedule::Interval{30});
    EXPECT_EQ(interval.nextRunDate(), interval.createdAt);
    EXPECT_TRUE(interval.isDue(now));
    EXPECT_EQ(interval.latestDueRunDate(now), now);
    interval.lastRunAt = now - minutes(29);
    EXPECT_FALSE(interval.isDue(now));
    EXPECT_EQ(interval.latestDueRunDate(now), std::nullopt);

    Routine daily = routine(Schedule::Daily{9, 0});
    daily.lastRunAt = utc(2024, 5, 3, 7);
    EXPECT_EQ(daily.nextRunDate(), utc(2024, 5, 4, 7));
    EXPECT_EQ(daily.latestDueRunDate(now), utc(2024, 5, 6, 7));

    daily.heartbeatAt = now - seconds(119);
    EXPECT_TRUE(daily.isRunning(now));
    EXPECT_FALSE(daily.isDue(now));
    EXPECT_EQ(daily.heartbeatExpiresAt(), now + seconds(1));
    daily.heartbeatAt = now - seconds(120);
    EXPECT_FALSE(daily.isRunning(now));
    EXPECT_TRUE(daily.isDue(now));

    Routine disabled = daily;
    disabled.isEnabled = false;
    EXPECT_FALSE(disabled.isDue(now));
    EXPECT_EQ(disabled.latestDueRunDate(now), std::nullopt);
    Routine manual = routine(std::nullopt);
    EXPECT_EQ(manual.nextRunDate(), std::nullopt);
    EXPECT_FALSE(manual.isDue(now));
    EXPECT_EQ(manual.latestDueRunDate(now), std::nullopt);
    EXPECT_EQ(manual.heartbeatExpiresAt(), std::nullopt);

    Routine late = daily;
    late.heartbeatAt = distantFuture;
    EXPECT_EQ(late.heartbeatExpiresAt(), distantFuture);
    EXPECT_NE(std::hash<Routine>()(late), std::hash<Routine>()(daily));
    EXPECT_EQ(Routine::maxScratchpadLength, 50000u);
}

}  // namespace
}  // namespace quoril::Models
