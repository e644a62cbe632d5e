#include "ApplicationStore/Helpers/Week.hpp"

#include "ApplicationClient/DayArithmetic.hpp"
#include "Models/Coding/Hashing.hpp"

#include <stdexcept>

namespace quoril::ApplicationStore {

namespace {

std::optional<Date> startOf(const Models::DayDate& day) {
    try {
        return ApplicationClient::date(day);
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<Week> Week::make(const Models::DayDate& day, const Calendar& calendar) {
    auto start = startOf(day);
    if (!start) return std::nullopt;
    auto interval = calendar.weekInterval(*start);
    if (!interval) return std::nullopt;
    Week week;
    week.days.reserve(daysCount);
    for (int offset = 0; offset < daysCount; ++offset) {
        auto date = calendar.dateByAdding(Calendar::Component::day, offset, interval->first);
        if (!date) return std::nullopt;
        week.days.push_back(ApplicationClient::local(*date));
    }
    return week;
}

std::optional<Week> Week::nextWeek(const Calendar& calendar) const {
    try {
        return make(ApplicationClient::nextDay(lastDay()), calendar);
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

std::optional<Week> Week::previousWeek(const Calendar& calendar) const {
    try {
        return make(ApplicationClient::previousDay(firstDay()), calendar);
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

std::string Week::description() const {
    return firstDay().stringValue() + "-" + lastDay().stringValue();
}

std::size_t Week::hash() const noexcept {
    std::size_t seed = Models::hashFields(days.size());
    for (const auto& day : days) seed = Models::hashFields(seed, day.year, day.month, day.day);
    return seed;
}

int dayInWeek(const Models::DayDate& day, const Calendar& calendar) {
    auto weekday = calendar.component(Calendar::Component::weekday, ApplicationClient::date(day));
    return (weekday - calendar.firstWeekday() + 7) % 7;
}

}  // namespace quoril::ApplicationStore
