#pragma once

#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/TimeZone.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quoril {

// ISO 8601 texts of dates on the proleptic Gregorian calendar, shaped by Foundation's option bits (which
// callers may give as numbers: 1907 is the internet date-time form, 3955 the same with fractional
// seconds). Week-of-year forms are not supported: that bit is ignored. A zero offset is written "Z".
// Parsing is strict: the whole text must have the shape the options describe. Safe to share between
// threads.
class ISO8601DateFormatter {
public:
    enum Options : unsigned {
        withYear = 1,
        withMonth = 2,
        withWeekOfYear = 4,
        withDay = 16,
        withTime = 32,
        withTimeZone = 64,
        withSpaceBetweenDateAndTime = 128,
        withDashSeparatorInDate = 256,
        withColonSeparatorInTime = 512,
        withColonSeparatorInTimeZone = 1024,
        withFractionalSeconds = 2048,
        withFullDate = withYear | withMonth | withDay | withDashSeparatorInDate,
        withFullTime = withTime | withColonSeparatorInTime | withTimeZone | withColonSeparatorInTimeZone,
        withInternetDateTime = withFullDate | withFullTime,
    };

    explicit ISO8601DateFormatter(unsigned options = withInternetDateTime, TimeZone zone = TimeZone::utc());
    ~ISO8601DateFormatter();
    ISO8601DateFormatter(const ISO8601DateFormatter&) = delete;
    ISO8601DateFormatter& operator=(const ISO8601DateFormatter&) = delete;

    unsigned formatOptions() const noexcept { return options_; }
    const TimeZone& timeZone() const noexcept { return timeZone_; }

    std::string string(Date date) const;
    // Nothing for a text of another shape; a date outside what Date holds is distantPast or distantFuture.
    std::optional<Date> date(std::string_view text) const;

private:
    struct Format;

    unsigned options_;
    TimeZone timeZone_;
    mutable std::mutex mutex_;
    std::unique_ptr<Format> format_;
};

}  // namespace quoril
