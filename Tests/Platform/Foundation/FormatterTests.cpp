#include "Platform/Foundation/ByteCountFormatter.hpp"
#include "Platform/Foundation/DateFormatter.hpp"
#include "Platform/Foundation/ISO8601DateFormatter.hpp"
#include "Platform/Foundation/RelativeDateTimeFormatter.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <thread>

namespace quoril {
namespace {

Date atMilliseconds(std::int64_t milliseconds) { return Date(std::chrono::milliseconds(milliseconds)); }

// Expectations written by Python's datetime (Data/make_format_cases.py).
const nlohmann::json& cases() {
    static const auto json = nlohmann::json::parse(std::ifstream(QUORIL_TEST_DATA "/format_cases.json"));
    return json;
}

TEST(ISO8601DateFormatterTests, writesAndReadsTheShapesItsOptionsDescribe) {
    ISO8601DateFormatter internet;
    ISO8601DateFormatter fractional(3955);
    auto berlin = *TimeZone::fromIdentifier("Europe/Berlin");
    using F = ISO8601DateFormatter;
    ISO8601DateFormatter noColon(F::withFullDate | F::withTime | F::withColonSeparatorInTime | F::withTimeZone, berlin);
    ISO8601DateFormatter day(F::withFullDate, berlin);
    for (const auto& row : cases()) {
        const auto milliseconds = row["milliseconds"].get<std::int64_t>();
        SCOPED_TRACE(milliseconds);
        auto date = atMilliseconds(milliseconds);
        auto wholeSecond = std::chrono::floor<std::chrono::seconds>(date);
        EXPECT_EQ(internet.string(date), row["internet"]);
        EXPECT_EQ(internet.date(row["internet"].get<std::string>()), wholeSecond);
        EXPECT_EQ(fractional.string(date), row["internetFractional"]);
        EXPECT_EQ(fractional.date(row["internetFractional"].get<std::string>()), date);
        EXPECT_EQ(noColon.string(date), row["berlinNoColon"]);
        EXPECT_EQ(noColon.date(row["berlinNoColon"].get<std::string>()), wholeSecond);
        EXPECT_EQ(day.string(date), row["berlinDay"]);
    }
    // A zone in the text decides; a day alone is the start of that day in the formatter's zone.
    EXPECT_EQ(noColon.date("2025-03-01T10:00:00+0100"), internet.date("2025-03-01T09:00:00Z"));
    EXPECT_EQ(day.date("2025-03-01"), internet.date("2025-02-28T23:00:00Z"));
    EXPECT_FALSE(noColon.date("2025-03-01T10:00:00+01:00"));
    EXPECT_EQ(fractional.date("2024-03-05T05:38:09.5-01:30"), atMilliseconds(1709622489500));
    // Fractions are kept to the millisecond, as Foundation keeps them.
    EXPECT_EQ(fractional.date("2024-03-05T08:08:09.123456789+01:00"), atMilliseconds(1709622489123));
    // However long the fraction: ICU alone overflowed on ten digits and stopped the process on forty.
    for (std::size_t digits : {10, 12, 40, 400}) {
        auto text = "2024-03-05T07:08:09.123" + std::string(digits - 3, '9') + "Z";
        EXPECT_EQ(fractional.date(text), atMilliseconds(1709622489123)) << digits;
    }
    for (const char* text : {"", "2024-03-05", "2024-03-05T07:08:09", "2024-03-05T07:08:09Zjunk", "2024-02-30T00:00:00Z",
                             "2024-03-05T25:08:09Z", "2024-03-05 07:08:09Z", "2024-03-05T07:08:09+01", "2024-03-05T07:08:09+0100",
                             "2024-03-05T07:08:09.5Z"})
        EXPECT_FALSE(internet.date(text)) << text;
    // A date that Date cannot hold reads as the distant date on its side, never as no date.
    EXPECT_EQ(internet.date("2300-01-01T00:00:00Z"), distantFuture);
    EXPECT_EQ(fractional.date("2300-01-01T00:00:00.000+01:00"), distantFuture);
    EXPECT_EQ(internet.date("1600-01-01T00:00:00Z"), distantPast);
}

TEST(DateFormatterTests, fixedFormatsInThePOSIXLocale) {
    DateFormatter formatter;
    formatter.setLocale(Locale("en_US_POSIX"));
    formatter.setTimeZone(*TimeZone::fromIdentifier("Europe/Berlin"));
    EXPECT_EQ(formatter.string(atMilliseconds(0)), "");
    formatter.setDateFormat("yyyy-MM-dd HH:mm");
    DateFormatter month;
    month.setLocale(Locale("en_US_POSIX"));
    month.setTimeZone(*TimeZone::fromIdentifier("Europe/Berlin"));
    month.setDateFormat("MMM");
    for (const auto& row : cases()) {
        auto date = atMilliseconds(row["milliseconds"].get<std::int64_t>());
        EXPECT_EQ(formatter.string(date), row["berlinPattern"]);
        EXPECT_EQ(month.string(date), row["posixMonth"]);
        EXPECT_EQ(formatter.date(row["berlinPattern"].get<std::string>()), std::chrono::floor<std::chrono::minutes>(date));
    }
    EXPECT_FALSE(formatter.date("2024-13-01 10:00"));
    EXPECT_FALSE(formatter.date("2024-03-05 10:00 trailing"));
}

TEST(DateFormatterTests, stylesFollowTheLocaleAndOneFormatterServesManyThreads) {
    DateFormatter formatter;
    formatter.setLocale(Locale("en_US"));
    formatter.setTimeZone(TimeZone::utc());
    formatter.setDateStyle(DateFormatter::Style::fullStyle);
    const auto date = atMilliseconds(1709622489123);  // Tuesday 2024-03-05 07:08:09 UTC
    EXPECT_EQ(formatter.string(date), "Tuesday, March 5, 2024");
    formatter.setLocale(Locale("de_DE"));
    formatter.setDateStyle(DateFormatter::Style::mediumStyle);
    formatter.setTimeStyle(DateFormatter::Style::shortStyle);
    EXPECT_EQ(formatter.string(date), "05.03.2024, 07:08");

    std::vector<std::thread> threads;
    std::atomic<int> mismatches = 0;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                if (formatter.string(date) != "05.03.2024, 07:08") ++mismatches;
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches, 0);
}

TEST(ByteCountFormatterTests, binaryCountsInKilobytesMegabytesAndGigabytes) {
    ByteCountFormatter formatter;
    formatter.setLocale(Locale("en_US"));
    formatter.setCountStyle(ByteCountFormatter::CountStyle::binary);
    formatter.setAllowedUnits(ByteCountFormatter::useKB | ByteCountFormatter::useMB | ByteCountFormatter::useGB);
    const std::pair<std::int64_t, const char*> table[] = {
        {0, "Zero KB"},           {1, "0 KB"},          {600, "1 KB"},
        {1024, "1 KB"},           {1536, "2 KB"},       {1048576, "1 MB"},
        {1572864, "1.5 MB"},      {1073741824, "1 GB"}, {1342177280, "1.25 GB"},
        {5'000'000'000'000, "4,656.61 GB"},
    };
    for (auto [count, text] : table) EXPECT_EQ(formatter.string(count), text) << count;
    formatter.setLocale(Locale("de_DE"));
    EXPECT_EQ(formatter.string(1572864), "1,5 MB");
}

TEST(RelativeDateTimeFormatterTests, namedTextsInTheLargestUnitThatDiffers) {
    RelativeDateTimeFormatter formatter;
    formatter.setLocale(Locale("en_US"));
    Calendar calendar(Calendar::Identifier::gregorian);
    calendar.setTimeZone(TimeZone::utc());
    formatter.setCalendar(calendar);
    const auto now = atMilliseconds(1709622489000);
    using namespace std::chrono_literals;
    const std::pair<Date, const char*> table[] = {
        {now, "now"},
        {now - 5min, "5 minutes ago"},
        {now + 2h, "in 2 hours"},
        {now - 24h, "yesterday"},
        {now + 48h, "in 2 days"},
        {now - 24h * 7, "last week"},
        {now - 24h * 400, "last year"},
    };
    for (auto [date, text] : table) EXPECT_EQ(formatter.localizedString(date, now), text);
}

}  // namespace
}  // namespace quoril
