#pragma once

#include "Platform/Async/Clock.hpp"

#include <optional>

namespace quoril::AsyncExtensions {

// A time-out given in seconds, as a duration on the clock: truncated toward zero to whole nanoseconds.
// A negative or NaN count is no time at all; one too large for the clock to count (infinity included)
// is empty: the time-out never comes. No such value ever reaches an integer conversion.
std::optional<Clock::Duration> timeoutDuration(double seconds) noexcept;

}  // namespace quoril::AsyncExtensions
