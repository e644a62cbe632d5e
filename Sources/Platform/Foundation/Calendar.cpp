#include "Platform/Foundation/Calendar.hpp"

#include "Platform/Foundation/ICUSupport.hpp"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>

#include <stdexcept>

namespace quoril {
namespace {

using Component = Calendar::Component;

std::optional<UCalendarDateFields> icuField(Component component) {
    switch (component) {
        case Component::era: return UCAL_ERA;
        case Component::year: return UCAL_EXTENDED_YEAR;
        case Component::month: return UCAL_MONTH;
        case Component::day: return UCAL_DATE;
        case Component::hour: return UCAL_HOUR_OF_DAY;
        case Component::minute: return UCAL_MINUTE;
        case Component::second: return UCAL_SECOND;
        case Component::weekday: return UCAL_DAY_OF_WEEK;
        case Component::weekOfYear: return UCAL_WEEK_OF_YEAR;
        case Component::yearForWeekOfYear: return UCAL_YEAR_WOY;
        case Component::nanosecond:
        case Component::timeZone: return std::nullopt;
    }
    return std::nullopt;
}

// ICU counts months from 0.
int fromICU(Component component, int value) { return component == Component::month ? value + 1 : value; }
int toICU(Component component, int value) { return component == Component::month ? value - 1 : value; }

void check(UErrorCode status) {
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU calendar: ") + u_errorName(status));
}

}  // namespace

Calendar::Calendar(Identifier identifier)
    : identifier_(identifier), timeZone_(TimeZone::current()), locale_(Locale::current()) {}

Calendar Calendar::current() { return Calendar(Identifier::gregorian); }

namespace {

std::unique_ptr<icu::Calendar> makeCalendar(Calendar::Identifier identifier, const TimeZone& zone, const Locale& locale,
                                            std::optional<int> firstWeekday) {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(icuSupport::timeZone(zone).release(),
                                                            icuSupport::locale(locale), status);
    check(status);
    // Both calendars are proleptic Gregorian over the dates that Date holds (1677 onwards).
    calendar->setGregorianChange(-1e300, status);
    check(status);
    if (identifier == Calendar::Identifier::iso8601) {
        calendar->setFirstDayOfWeek(UCAL_MONDAY);
        calendar->setMinimalDaysInFirstWeek(4);
    }
    if (firstWeekday && *firstWeekday >= 1 && *firstWeekday <= 7)
        calendar->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(*firstWeekday));
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_LAST);
    return calendar;
}

}  // namespace

int Calendar::firstWeekday() const {
    return makeCalendar(identifier_, timeZone_, locale_, firstWeekday_)->getFirstDayOfWeek();
}

DateComponents Calendar::dateComponents(std::initializer_list<Component> components, Date date) const {
    auto calendar = makeCalendar(identifier_, timeZone_, locale_, firstWeekday_);
    auto [milliseconds, nanoseconds] = icuSupport::split(date);
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(milliseconds, status);
    check(status);
    DateComponents result;
    for (Component component : components) {
        std::optional<int> value;
        if (component == Component::timeZone) {
            result.timeZone = timeZone_;
            continue;
        }
        if (component == Component::nanosecond) {
            value = calendar->get(UCAL_MILLISECOND, status) * 1'000'000 + static_cast<int>(nanoseconds);
        } else {
            value = fromICU(component, calendar->get(*icuField(component), status));
        }
        check(status);
        switch (component) {
            case Component::era: result.era = value; break;
            case Component::year: result.year = value; break;
            case Component::month: result.month = value; break;
            case Component::day: result.day = value; break;
            case Component::hour: result.hour = value; break;
            case Component::minute: result.minute = value; break;
            case Component::second: result.second = value; break;
            case Component::nanosecond: result.nanosecond = value; break;
            case Component::weekday: result.weekday = value; break;
            case Component::weekOfYear: result.weekOfYear = value; break;
            case Component::yearForWeekOfYear: result.yearForWeekOfYear = value; break;
            case Component::timeZone: break;
        }
    }
    return result;
}

int Calendar::component(Component component, Date date) const {
    auto components = dateComponents({component}, date);
    for (auto value : {components.era, components.year, components.month, components.day, components.hour,
                       components.minute, components.second, components.nanosecond, components.weekday,
                       components.weekOfYear, components.yearForWeekOfYear})
        if (value) return *value;
    return 0;
}

std::optional<Date> Calendar::date(const DateComponents& components) const {
    auto calendar = makeCalendar(identifier_, components.timeZone.value_or(timeZone_), locale_, firstWeekday_);
    calendar->clear();
    const std::pair<Component, std::optional<int>> fields[] = {
        {Component::era, components.era},         {Component::year, components.year},
        {Component::month, components.month},     {Component::day, components.day},
        {Component::hour, components.hour},       {Component::minute, components.minute},
        {Component::second, components.second},   {Component::weekday, components.weekday},
        {Component::weekOfYear, components.weekOfYear}, {Component::yearForWeekOfYear, components.yearForWeekOfYear},
    };
    bool any = components.nanosecond.has_value();
    for (auto [component, value] : fields) {
        if (!value) continue;
        any = true;
        calendar->set(*icuField(component), toICU(component, *value));
    }
    if (!any) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    double milliseconds = calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    std::int64_t nanoseconds = components.nanosecond.value_or(0);
    // Whole milliseconds of the nanosecond field go to ICU's time, the rest is added below it.
    milliseconds += static_cast<double>(nanoseconds / 1'000'000 - (nanoseconds % 1'000'000 < 0 ? 1 : 0));
    std::int64_t rest = nanoseconds % 1'000'000;
    if (rest < 0) rest += 1'000'000;
    return icuSupport::join(milliseconds, rest);
}

std::optional<Date> Calendar::dateByAdding(Component component, int value, Date date) const {
    DateComponents components;
    switch (component) {
        case Component::era: components.era = value; break;
        case Component::year: components.year = value; break;
        case Component::month: components.month = value; break;
        case Component::day: components.day = value; break;
        case Component::hour: components.hour = value; break;
        case Component::minute: components.minute = value; break;
        case Component::second: components.second = value; break;
        case Component::nanosecond: components.nanosecond = value; break;
        case Component::weekday: components.weekday = value; break;
        case Component::weekOfYear: components.weekOfYear = value; break;
        case Component::yearForWeekOfYear: components.yearForWeekOfYear = value; break;
        case Component::timeZone: return date;
    }
    return dateByAdding(components, date);
}

std::optional<Date> Calendar::dateByAdding(const DateComponents& components, Date date) const {
    if (date == distantFuture || date == distantPast) return std::nullopt;
    auto calendar = makeCalendar(identifier_, timeZone_, locale_, firstWeekday_);
    auto [milliseconds, nanoseconds] = icuSupport::split(date);
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(milliseconds, status);
    // Largest units first, as Foundation adds them.
    const std::pair<UCalendarDateFields, std::optional<int>> fields[] = {
        {UCAL_ERA, components.era},       {UCAL_EXTENDED_YEAR, components.year},
        {UCAL_YEAR_WOY, components.yearForWeekOfYear}, {UCAL_MONTH, components.month},
        {UCAL_WEEK_OF_YEAR, components.weekOfYear},    {UCAL_DATE, components.day},
        {UCAL_DAY_OF_WEEK, components.weekday},        {UCAL_HOUR_OF_DAY, components.hour},
        {UCAL_MINUTE, components.minute}, {UCAL_SECOND, components.second},
    };
    for (auto [field, value] : fields)
        if (value && *value != 0) calendar->add(field, *value, status);
    double result = calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    auto joined = icuSupport::join(result, nanoseconds);
    if (!joined || !components.nanosecond) return joined;
    std::int64_t total;
    if (__builtin_add_overflow(joined->time_since_epoch().count(), std::int64_t{*components.nanosecond}, &total))
        return std::nullopt;
    Date added{std::chrono::nanoseconds(total)};
    return added == distantFuture || added == distantPast ? std::nullopt : std::optional<Date>(added);
}

Date Calendar::startOfDay(Date date) const {
    auto components = dateComponents({Component::year, Component::month, Component::day}, date);
    // Every day that Date holds has a first moment that Date holds, except the first day of its range.
    return this->date(components).value_or(date);
}

bool Calendar::isDateInSameDayAs(Date date, Date other) const {
    const auto fields = {Component::era, Component::year, Component::month, Component::day};
    return dateComponents(fields, date) == dateComponents(fields, other);
}

std::optional<std::pair<Date, std::chrono::nanoseconds>> Calendar::weekInterval(Date date) const {
    int weekday = component(Component::weekday, date);
    int daysBack = (weekday - firstWeekday() + 7) % 7;
    auto start = dateByAdding(Component::day, -daysBack, startOfDay(date));
    if (!start) return std::nullopt;
    auto end = dateByAdding(Component::day, 7, *start);
    if (!end) return std::nullopt;
    return std::pair{*start, *end - *start};
}

}  // namespace quoril
