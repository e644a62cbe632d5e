#pragma once

#include "Platform/Async/Clock.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quoril::Phoenix {

// Seconds as a count of nanoseconds: never less than 1 (zero, negative and NaN give 1) and at most the
// largest double below 2^64 (infinity gives that).
std::uint64_t nanoseconds(double seconds) noexcept;
// A count of nanoseconds as seconds.
double seconds(std::uint64_t nanoseconds) noexcept;
// A count of nanoseconds as a duration on the clock; counts beyond the clock's range give its maximum.
Clock::Duration duration(std::uint64_t nanoseconds) noexcept;

using QueryItems = std::vector<std::pair<std::string, std::string>>;

// The URL with the items appended after its existing query items, in the given order. Values (the new ones
// and the existing ones, decoded first) are form-encoded: everything but ASCII letters, digits and
// "*-._" is percent-encoded as UTF-8, and a space becomes "+". Existing items are never replaced.
// Throws Error (domain "Phoenix.URLAppendingQueryItems") for text that is not a URL reference.
std::string appendingQueryItems(std::string_view url, const QueryItems& items);

}  // namespace quoril::Phoenix
