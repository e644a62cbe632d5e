#pragma once

#include <chrono>

namespace quoril {

// A point in time: exact nanoseconds since 1970-01-01T00:00:00Z (UTC, no leap seconds), which spans the
// years 1677 to 2262.
using Date = std::chrono::sys_time<std::chrono::nanoseconds>;

}  // namespace quoril
