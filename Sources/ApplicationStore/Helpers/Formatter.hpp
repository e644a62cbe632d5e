#pragma once

#include "ApplicationClient/ApplicationClient.hpp"
#include "Models/Spaces/DayDate.hpp"
#include "Platform/Foundation/Calendar.hpp"
#include "Platform/Foundation/Date.hpp"
#include "Platform/Reactive/Scheduler.hpp"

#include <functional>
#include <memory>
#include <string>

namespace quoril::ApplicationStore {

// Dates and days as the interface and the AI prompts show them. The formatters and the calendar are made
// once per service value, in the locale and time zone current at that moment.
struct Formatter {
    // Full English date ("en_US"), for AI providers.
    std::function<std::string(Date)> aiProviderDate;
    // "5 minutes ago", "in 2 hours"; anything less than a minute ago reads as now.
    std::function<std::string(Date)> relativeDate;
    // Medium date style; the empty text for components that make no date.
    std::function<std::string(const DateComponents&)> dayMonthAndYear;
    std::function<std::string(const Models::DayDate&)> veryShortWeekdaySymbol;
    std::function<std::string(const Models::DayDate&)> shortMonthSymbol;
    // Long date style of the day's start.
    std::function<std::string(const Models::DayDate&)> localizedDescription;

    // Caches its texts (bounded) and empties them when the day changes (midnight, a time zone or clock
    // change), when the application stops being active, and, for relative dates, every 60 s on the
    // scheduler. `now` is the clock relative dates are measured from.
    static Formatter production(const ApplicationClient::ApplicationClient& application,
                                std::shared_ptr<Scheduler> scheduler, std::function<Date()> now);
    static Formatter production(const ApplicationClient::ApplicationClient& application);
    static Formatter uncached(std::function<Date()> now);
    static Formatter uncached();
};

}  // namespace quoril::ApplicationStore
