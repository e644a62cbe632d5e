#pragma once

#include "Platform/Foundation/Calendar.hpp"
#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/Locale.hpp"

#include <string>

namespace quoril {

// How far a date lies from another, for people, in the named style with full unit names: "yesterday",
// "in 2 hours", "5 minutes ago", "now". The unit is the largest calendar unit (year, month, week, day,
// hour, minute, second) in which the two dates differ by at least one.
class RelativeDateTimeFormatter {
public:
    RelativeDateTimeFormatter() : calendar_(Calendar::current()), locale_(Locale::current()) {}

    void setCalendar(Calendar calendar) { calendar_ = std::move(calendar); }
    void setLocale(Locale locale) { locale_ = std::move(locale); }

    std::string localizedString(Date date, Date relativeTo) const;

private:
    Calendar calendar_;
    Locale locale_;
};

}  // namespace quoril
