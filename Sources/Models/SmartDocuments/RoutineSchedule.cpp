#include "Models/SmartDocuments/RoutineSchedule.hpp"

#include "Models/Coding/Hashing.hpp"
#include "Models/Coding/JSONReader.hpp"
#include "Models/SmartDocuments/SmartDocumentCoding.hpp"
#include "Models/Coding/WireWriter.hpp"
#include "Platform/Foundation/Calendar.hpp"

#include <algorithm>
#include <utility>

namespace quoril::Models {

namespace {

using Nanoseconds = Date::duration;
constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;
constexpr std::int64_t secondsPerDay = 86400;
constexpr std::int64_t secondsPerWeek = 604800;

// seconds × factor, or nothing when the product leaves the nanosecond range.
std::optional<Nanoseconds> checkedSeconds(std::int64_t seconds, std::int64_t factor = 1) {
    std::int64_t product = 0;
    if (__builtin_mul_overflow(seconds, factor, &product)) return std::nullopt;
    if (__builtin_mul_overflow(product, nanosecondsPerSecond, &product)) return std::nullopt;
    return Nanoseconds(product);
}

// The date moved by an amount; a sum beyond the range of dates saturates at its end (distantFuture).
Date adding(Date date, std::optional<Nanoseconds> amount) {
    if (!amount) return distantFuture;
    std::int64_t sum = 0;
    if (__builtin_add_overflow(date.time_since_epoch().count(), amount->count(), &sum))
        return amount->count() > 0 ? distantFuture : distantPast;
    return Date(Nanoseconds(sum));
}

// The calendar's answer, or nothing when it cannot make the date.
template <typename Body>
auto calendarAnswer(Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The schedule's time on the day of `date`, as the calendar makes it.
std::optional<Date> timeOnDayOf(const Calendar& calendar, Date date, std::int64_t hour, std::int64_t minute) {
    if (!std::in_range<int>(hour) || !std::in_range<int>(minute)) return std::nullopt;
    return calendarAnswer([&]() -> std::optional<Date> {
        DateComponents components = calendar.dateComponents(
            {Calendar::Component::year, Calendar::Component::month, Calendar::Component::day}, date);
        components.hour = static_cast<int>(hour);
        components.minute = static_cast<int>(minute);
        components.second = 0;
        return calendar.date(components);
    });
}

std::optional<Date> addingDays(const Calendar& calendar, Date date, int days) {
    return calendarAnswer([&] { return calendar.dateByAdding(Calendar::Component::day, days, date); });
}

Date nextDaily(const RoutineSchedule::Daily& daily, Date after) {
    const Calendar calendar = Calendar::current();
    auto today = timeOnDayOf(calendar, after, daily.hour, daily.minute);
    if (!today) return adding(after, checkedSeconds(secondsPerDay));
    if (*today > after) return *today;
    if (auto tomorrow = addingDays(calendar, *today, 1)) return *tomorrow;
    return adding(after, checkedSeconds(secondsPerDay));
}

Date nextWeekly(const RoutineSchedule::Weekly& weekly, Date after) {
    if (weekly.days.empty()) return adding(after, checkedSeconds(secondsPerWeek));
    const Calendar calendar = Calendar::current();
    auto calendarWeekday =
        calendarAnswer([&]() -> std::optional<int> { return calendar.component(Calendar::Component::weekday, after); });
    if (!calendarWeekday) return adding(after, checkedSeconds(secondsPerWeek));
    // Calendar weekdays run from Sunday = 1; the schedule's from Monday = 1 to Sunday = 7.
    const std::int64_t weekday = *calendarWeekday == 1 ? 7 : *calendarWeekday - 1;
    const Date today = timeOnDayOf(calendar, after, weekly.hour, weekly.minute).value_or(after);
    if (weekly.days.contains(weekday) && today > after) return today;
    for (int offset = 1; offset <= 7; ++offset) {
        const std::int64_t later = (weekday - 1 + offset) % 7 + 1;
        if (!weekly.days.contains(later)) continue;
        if (auto date = addingDays(calendar, today, offset)) return *date;
        return adding(after, checkedSeconds(secondsPerDay, offset));
    }
    return adding(after, checkedSeconds(secondsPerWeek));
}

[[noreturn]] void invalid(std::string key, std::string description) {
    throw DecodingError(DecodingError::Case::dataCorrupted, {std::move(key)}, std::move(description));
}

bool isValidTime(std::int64_t hour, std::int64_t minute) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
}

}  // namespace

Date RoutineSchedule::nextRunDate(Date after) const {
    if (const auto* interval = std::get_if<Interval>(&value_))
        return adding(after, checkedSeconds(interval->minutes, 60));
    if (const auto* daily = std::get_if<Daily>(&value_)) return nextDaily(*daily, after);
    if (const auto* weekly = std::get_if<Weekly>(&value_)) return nextWeekly(*weekly, after);
    const Date once = std::get<Once>(value_).date;
    return after < once ? once : distantFuture;
}

std::optional<Date> RoutineSchedule::latestRunDate(Date now, Date reference) const {
    if (const auto* interval = std::get_if<Interval>(&value_)) {
        // A period beyond the range of dates is longer than any elapsed time.
        auto period = checkedSeconds(interval->minutes, 60);
        std::int64_t elapsed = 0;
        if (!period || period->count() <= 0 ||
            __builtin_sub_overflow(now.time_since_epoch().count(), reference.time_since_epoch().count(), &elapsed) ||
            elapsed < period->count())
            return std::nullopt;
        return reference + (elapsed / period->count()) * *period;
    }
    Date next = nextRunDate(reference);
    if (now < next) return std::nullopt;
    std::optional<Date> latest;
    while (next != distantFuture) {
        latest = next;
        const Date following = nextRunDate(next);
        if (following <= next) break;
        next = following;
        if (now < next) break;
    }
    return latest;
}

JSON RoutineSchedule::toJSON() const {
    WireWriter writer;
    if (const auto* interval = std::get_if<Interval>(&value_)) {
        writer.put("type", JSON("interval")).put("minutes", JSON(interval->minutes));
    } else if (const auto* daily = std::get_if<Daily>(&value_)) {
        writer.put("type", JSON("daily")).put("hour", JSON(daily->hour)).put("minute", JSON(daily->minute));
    } else if (const auto* weekly = std::get_if<Weekly>(&value_)) {
        JSON::Array days(weekly->days.begin(), weekly->days.end());
        writer.put("type", JSON("weekly")).put("days", JSON::array(std::move(days)));
        writer.put("hour", JSON(weekly->hour)).put("minute", JSON(weekly->minute));
    } else {
        writer.put("type", JSON("once")).put("date", std::get<Once>(value_).date);
    }
    return std::move(writer).json();
}

RoutineSchedule RoutineSchedule::fromJSON(const JSON& value) {
    JSONReader reader(value);
    const std::string type = reader.decode<std::string>("type");
    if (type == "interval") {
        auto minutes = reader.decode<std::int64_t>("minutes");
        if (minutes < 10) invalid("minutes", "Interval minutes must be at least 10");
        return Interval{minutes};
    }
    if (type == "daily") {
        auto hour = reader.decode<std::int64_t>("hour");
        auto minute = reader.decode<std::int64_t>("minute");
        if (!isValidTime(hour, minute)) invalid("hour", "Daily schedule time must be valid");
        return Daily{hour, minute};
    }
    if (type == "weekly") {
        auto days = reader.decode<std::vector<std::int64_t>>("days");
        auto hour = reader.decode<std::int64_t>("hour");
        auto minute = reader.decode<std::int64_t>("minute");
        const bool validDays = !days.empty() && std::all_of(days.begin(), days.end(),
                                                            [](std::int64_t day) { return day >= 1 && day <= 7; });
        if (!validDays || !isValidTime(hour, minute))
            invalid("days", "Weekly schedule must include valid days and time");
        return Weekly{{days.begin(), days.end()}, hour, minute};
    }
    if (type == "once") return Once{reader.decode<Date>("date")};
    SmartDocumentCoding::failAtType(reader, "Unknown schedule type: " + type);
}

std::size_t RoutineSchedule::hash() const noexcept {
    std::size_t seed = value_.index();
    std::visit(
        [&](const auto& schedule) {
            using T = std::decay_t<decltype(schedule)>;
            if constexpr (std::same_as<T, Interval>)
                hashCombine(seed, hashFields(schedule.minutes));
            else if constexpr (std::same_as<T, Daily>)
                hashCombine(seed, hashFields(schedule.hour, schedule.minute));
            else if constexpr (std::same_as<T, Weekly>) {
                hashCombine(seed, hashFields(schedule.hour, schedule.minute));
                for (std::int64_t day : schedule.days) hashCombine(seed, hashOf(day));
            } else
                hashCombine(seed, hashOf(schedule.date));
        },
        value_);
    return seed;
}

}  // namespace quoril::Models
