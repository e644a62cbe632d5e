#include "ApplicationClient/DayArithmetic.hpp"

#include "Synchronized/Locked.hpp"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

namespace quoril::ApplicationClient {

namespace {

using Calendar = std::unique_ptr<icu::Calendar>;

Locked<Calendar>& cachedCalendar() {
    // Never destroyed: the day-change monitor's thread may still read it while the process exits.
    static auto* const calendar = new Locked<Calendar>{Calendar()};
    return *calendar;
}

Calendar makeCalendar() {
    UErrorCode status = U_ZERO_ERROR;
    // detectHostTimeZone reads TZ and the system zone afresh, so a reset sees a changed zone.
    auto calendar = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::detectHostTimeZone(),
                                                             icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) throw std::runtime_error("cannot make the local calendar");
    return calendar;
}

// Runs the body on the cached calendar, made first when absent, under its lock.
template <typename Body>
auto withCalendar(Body body) {
    return cachedCalendar().access([&](Calendar& calendar) {
        if (!calendar) calendar = makeCalendar();
        return body(*calendar);
    });
}

std::int32_t field(std::int64_t value) {
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        throw std::out_of_range("a day field outside the calendar's range");
    }
    return static_cast<std::int32_t>(value);
}

UDate toUDate(Date date) {
    return static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
}

Date fromUDate(UDate milliseconds) {
    // Date spans the years 1677 to 2262 in nanoseconds.
    constexpr double limit = 9.2e15;
    if (!std::isfinite(milliseconds) || std::fabs(milliseconds) > limit) {
        throw std::out_of_range("a day outside the range of instants");
    }
    return Date(std::chrono::milliseconds(static_cast<std::int64_t>(milliseconds)));
}

DayDate dayAt(icu::Calendar& calendar, UDate instant) {
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(instant, status);
    DayDate day{calendar.get(UCAL_EXTENDED_YEAR, status), calendar.get(UCAL_MONTH, status) + 1,
                calendar.get(UCAL_DATE, status)};
    if (U_FAILURE(status)) throw std::out_of_range("an instant outside the calendar's range");
    return day;
}

UDate startOf(icu::Calendar& calendar, const DayDate& day) {
    calendar.clear();
    calendar.set(UCAL_EXTENDED_YEAR, field(day.year));
    calendar.set(UCAL_MONTH, field(day.month - 1));
    calendar.set(UCAL_DATE, field(day.day));
    UErrorCode status = U_ZERO_ERROR;
    UDate instant = calendar.getTime(status);
    if (U_FAILURE(status)) throw std::out_of_range("a day outside the calendar's range");
    return instant;
}

DayDate adding(const DayDate& day, std::int64_t days) {
    std::int32_t amount = field(days);
    return withCalendar([&](icu::Calendar& calendar) {
        UDate start = startOf(calendar, day);
        UErrorCode status = U_ZERO_ERROR;
        calendar.setTime(start, status);
        calendar.add(UCAL_DATE, amount, status);
        UDate result = calendar.getTime(status);
        if (U_FAILURE(status)) throw std::out_of_range("a day offset outside the calendar's range");
        return dayAt(calendar, result);
    });
}

}  // namespace

void resetLocalTimeZoneCalendar() {
    cachedCalendar().access([](Calendar& calendar) { calendar.reset(); });
}

DayDate local(Date date) {
    return withCalendar([&](icu::Calendar& calendar) { return dayAt(calendar, toUDate(date)); });
}

DayDate today() {
    return local(std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()));
}

DayDate today(bool resettingLocalTimeZoneCalendar) {
    if (resettingLocalTimeZoneCalendar) resetLocalTimeZoneCalendar();
    return today();
}

DayDate yesterday() {
    return previousDay(today());
}

DayDate tomorrow() {
    return nextDay(today());
}

Date date(const DayDate& day) {
    return fromUDate(withCalendar([&](icu::Calendar& calendar) { return startOf(calendar, day); }));
}

DayDate previousDay(const DayDate& day) {
    return adding(day, -1);
}

DayDate nextDay(const DayDate& day) {
    return adding(day, 1);
}

DayDate advanced(const DayDate& day, std::int64_t days) {
    return adding(day, days);
}

std::int64_t distance(const DayDate& from, const DayDate& to) {
    return withCalendar([&](icu::Calendar& calendar) {
        UDate target = startOf(calendar, to);
        UDate start = startOf(calendar, from);
        UErrorCode status = U_ZERO_ERROR;
        calendar.setTime(start, status);
        std::int32_t days = calendar.fieldDifference(target, UCAL_DATE, status);
        if (U_FAILURE(status)) throw std::out_of_range("a distance outside the calendar's range");
        return static_cast<std::int64_t>(days);
    });
}

}  // namespace quoril::ApplicationClient
