#pragma once

#include <chrono>
#include <optional>

namespace quoril {

// A point in time: exact nanoseconds since 1970-01-01T00:00:00Z (UTC, no leap seconds), which spans the
// years 1677 to 2262.
using Date = std::chrono::sys_time<std::chrono::nanoseconds>;

// Foundation's "never" and "always before": they compare after and before every other date. Their written
// forms are Foundation's (4001-01-01 and 0001-01-01 at midnight UTC), which Date cannot hold, so they are the
// two ends of its range and are only compared, written and read, never moved by arithmetic. A date read
// from outside the range becomes the sentinel on its side, so it keeps its order against every other date.
inline constexpr Date distantFuture{Date::duration::max()};
inline constexpr Date distantPast{Date::duration::min()};

// Seconds since Foundation's reference date, 2001-01-01T00:00:00Z; the sentinels give Foundation's values
// 63,113,904,000 and -63,114,076,800.
double timeIntervalSinceReferenceDate(Date date);
// The date of such a count, Foundation's two sentinel values giving the sentinels; a count outside what Date
// holds gives the sentinel on its side (never no date); nothing for NaN.
std::optional<Date> dateWithTimeIntervalSinceReferenceDate(double seconds);

}  // namespace quoril
