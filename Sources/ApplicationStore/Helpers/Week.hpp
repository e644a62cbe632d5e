#pragma once

#include "Models/Spaces/DayDate.hpp"
#include "Platform/Foundation/Calendar.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quoril::ApplicationStore {

// A calendar week: seven consecutive days, starting on the calendar's own first weekday.
struct Week {
    static constexpr int daysCount = 7;

    std::vector<Models::DayDate> days;

    // The week holding the day in the calendar; none when the calendar cannot place the day (a day outside
    // the range a date holds).
    static std::optional<Week> make(const Models::DayDate& day, const Calendar& calendar);

    const Models::DayDate& firstDay() const { return days.front(); }
    const Models::DayDate& lastDay() const { return days.back(); }
    std::optional<Week> nextWeek(const Calendar& calendar) const;
    std::optional<Week> previousWeek(const Calendar& calendar) const;

    // "2024-03-04-2024-03-10".
    std::string description() const;

    friend bool operator==(const Week&, const Week&) = default;
    // By first day: year, then month, then day.
    friend bool operator<(const Week& left, const Week& right) { return left.firstDay() < right.firstDay(); }
    friend bool operator>(const Week& left, const Week& right) { return right < left; }
    friend bool operator<=(const Week& left, const Week& right) { return !(right < left); }
    friend bool operator>=(const Week& left, const Week& right) { return !(left < right); }
    std::size_t hash() const noexcept;
};

// The day's position in its week: 0 for the calendar's first weekday, 6 for the day before it.
int dayInWeek(const Models::DayDate& day, const Calendar& calendar);

}  // namespace quoril::ApplicationStore

template <>
struct std::hash<quoril::ApplicationStore::Week> {
    std::size_t operator()(const quoril::ApplicationStore::Week& week) const noexcept { return week.hash(); }
};
