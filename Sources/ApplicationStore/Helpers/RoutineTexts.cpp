#include "ApplicationStore/Helpers/RoutineTexts.hpp"

#include "Models/Coding/Overloaded.hpp"
#include "Platform/Foundation/Calendar.hpp"
#include "Platform/Foundation/DateFormatter.hpp"
#include "Platform/Foundation/ICUSupport.hpp"

#include <unicode/dtfmtsym.h>

#include <cstdio>

namespace quoril::ApplicationStore {

namespace {

std::string timeText(std::int64_t hour, std::int64_t minute) {
    auto calendar = Calendar::current();
    // The calendar carries an hour past 23 into the next day; such a time is written as it was given.
    if (hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59) {
        DateComponents components;
        components.year = 2001;
        components.month = 1;
        components.day = 1;
        components.hour = static_cast<int>(hour);
        components.minute = static_cast<int>(minute);
        if (auto date = calendar.date(components)) {
            DateFormatter formatter;
            formatter.setTimeStyle(DateFormatter::Style::shortStyle);
            formatter.setTimeZone(calendar.timeZone());
            return formatter.string(*date);
        }
    }
    char minutes[24];
    std::snprintf(minutes, sizeof minutes, "%02lld", static_cast<long long>(minute));
    return std::to_string(hour) + ":" + minutes;
}

std::string daysText(const std::set<std::int64_t>& days) {
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(icuSupport::locale(Calendar::current().locale()), status);
    if (U_FAILURE(status)) return {};
    std::int32_t count = 0;
    const auto* names = symbols.getShortWeekdays(count);
    // ICU's list starts with an empty entry; the platform's list starts with Sunday.
    std::int64_t symbolCount = count - 1;
    std::string text;
    for (auto day : days) {
        std::int64_t weekday = day == 7 ? 1 : day + 1;
        if (weekday < 1 || weekday > symbolCount) continue;
        if (!text.empty()) text += ", ";
        text += icuSupport::utf8(names[weekday]);
    }
    return text;
}

}  // namespace

std::string makeDescription(const Models::RoutineSchedule& schedule) {
    return std::visit(Models::Overloaded{
                          [](const Models::RoutineSchedule::Interval& interval) -> std::string {
                              auto minutes = interval.minutes;
                              if (minutes == 60) return "every hour";
                              if (minutes < 60 || minutes % 60 != 0)
                                  return "every " + std::to_string(minutes) + " minutes";
                              return "every " + std::to_string(minutes / 60) + " hours";
                          },
                          [](const Models::RoutineSchedule::Daily& daily) {
                              return "daily at " + timeText(daily.hour, daily.minute);
                          },
                          [](const Models::RoutineSchedule::Weekly& weekly) {
                              return daysText(weekly.days) + " at " + timeText(weekly.hour, weekly.minute);
                          },
                          [](const Models::RoutineSchedule::Once& once) {
                              DateFormatter formatter;
                              formatter.setDateStyle(DateFormatter::Style::mediumStyle);
                              formatter.setTimeStyle(DateFormatter::Style::shortStyle);
                              return "once on " + formatter.string(once.date);
                          },
                      },
                      schedule.value());
}

std::string routineContextPrompt(const Models::Routine& routine, std::string_view previousRuns) {
    std::string text = "<routine-instructions>\nCurrent routine name: ";
    text += routine.name;
    text += "\nCurrent routine id: ";
    text += routine.id.base64URLEncodedString();
    text += "\n\nYou are running this saved routine. The routine's saved prompt is loaded below:\n\n";
    text += routine.prompt;
    text += "\n\nCurrent routine scratchpad:\n<routine-scratchpad>\n";
    text += routine.scratchpad;
    text +=
        "\n</routine-scratchpad>\n\nIf you learn durable state, memory, or data that should be available in future "
        "runs "
        "of this routine, call update_routine with routine_id and the complete revised scratchpad. Omit any routine "
        "fields you are not changing.";
    if (!previousRuns.empty()) {
        text += "\nPrevious runs of this routine (attachment IDs, most recent first): ";
        text += previousRuns;
        text += "\nYou can use the search tool to look up previous results if you need to compare.";
    }
    text += "\n</routine-instructions>";
    return text;
}

}  // namespace quoril::ApplicationStore
