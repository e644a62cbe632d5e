#pragma once

#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/Locale.hpp"
#include "Platform/Foundation/TimeZone.hpp"

#include <initializer_list>
#include <optional>

namespace quoril {

// The fields of a date in a calendar; absent fields were not asked for or are not set. weekday counts
// from 1 (Sunday) to 7 (Saturday).
struct DateComponents {
    std::optional<int> era, year, month, day, hour, minute, second, nanosecond, weekday, weekOfYear,
        yearForWeekOfYear;
    std::optional<TimeZone> timeZone;

    bool operator==(const DateComponents&) const = default;
};

// Calendar arithmetic on ICU: day and month arithmetic keeps the wall-clock time across daylight-saving
// changes, and a wall-clock time that a change skips or repeats resolves as Foundation does (a skipped
// 02:30 becomes 03:30, a repeated 02:30 is the earlier one).
class Calendar {
public:
    enum class Identifier { gregorian, iso8601 };
    enum class Component { era, year, month, day, hour, minute, second, nanosecond, weekday, weekOfYear, yearForWeekOfYear, timeZone };

    // The calendar in the current time zone and locale. ISO 8601 weeks begin on Monday and the first week
    // of a year holds at least four days; Gregorian weeks follow the locale.
    explicit Calendar(Identifier identifier);
    // The Gregorian calendar of the process's current zone and locale, read at the call.
    static Calendar current();

    Identifier identifier() const noexcept { return identifier_; }
    const TimeZone& timeZone() const noexcept { return timeZone_; }
    void setTimeZone(TimeZone zone) { timeZone_ = std::move(zone); }
    const Locale& locale() const noexcept { return locale_; }
    void setLocale(Locale locale) { locale_ = std::move(locale); }
    // 1 (Sunday) to 7 (Saturday).
    int firstWeekday() const;
    void setFirstWeekday(int weekday) { firstWeekday_ = weekday; }

    DateComponents dateComponents(std::initializer_list<Component> components, Date date) const;
    int component(Component component, Date date) const;
    // The date the components denote (missing fields take their lowest value, out-of-range ones carry
    // over; a time zone in the components wins over the calendar's); nothing outside what Date holds.
    std::optional<Date> date(const DateComponents& components) const;
    // value of the component added without wrapping into larger units; nothing outside what Date holds.
    std::optional<Date> dateByAdding(Component component, int value, Date date) const;
    std::optional<Date> dateByAdding(const DateComponents& components, Date date) const;
    // The first moment of the day holding the date (01:00 where a change skips midnight).
    Date startOfDay(Date date) const;
    bool isDateInSameDayAs(Date date, Date other) const;
    // The start and the length of the week holding the date, as firstWeekday places weeks.
    std::optional<std::pair<Date, std::chrono::nanoseconds>> weekInterval(Date date) const;

private:
    Identifier identifier_;
    TimeZone timeZone_;
    Locale locale_;
    std::optional<int> firstWeekday_;
};

}  // namespace quoril
