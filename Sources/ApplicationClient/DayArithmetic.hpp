#pragma once

#include "Models/Spaces/DayDate.hpp"
#include "Platform/Foundation/Date.hpp"

#include <cstdint>

// Days on the user's clock: one cached Gregorian calendar ("en_US_POSIX") in the process's time zone, built
// on first use and dropped by resetLocalTimeZoneCalendar(). All arithmetic goes through the instants at
// which days begin. Callable from any thread. A day whose fields or offset lie outside the calendar's
// range throws std::out_of_range.
namespace quoril::ApplicationClient {

using Models::DayDate;

DayDate today();
DayDate today(bool resettingLocalTimeZoneCalendar);
void resetLocalTimeZoneCalendar();
DayDate yesterday();
DayDate tomorrow();
DayDate local(Date date);

// The start of the day in the current time zone.
Date date(const DayDate& day);
DayDate previousDay(const DayDate& day);
DayDate nextDay(const DayDate& day);
// Whole days from `from` to `to` (positive when `to` is later).
std::int64_t distance(const DayDate& from, const DayDate& to);
DayDate advanced(const DayDate& day, std::int64_t days);

}  // namespace quoril::ApplicationClient
