#include "AsyncExtensions/Timeout.hpp"

#include <cmath>
#include <limits>

namespace quoril::AsyncExtensions {

std::optional<Clock::Duration> timeoutDuration(double seconds) noexcept {
    if (std::isnan(seconds) || seconds <= 0) return Clock::Duration::zero();
    const double nanoseconds = seconds * 1e9;
    // 2^63, exactly representable: the first count the duration cannot hold.
    constexpr double limit = -static_cast<double>(std::numeric_limits<Clock::Duration::rep>::min());
    if (nanoseconds >= limit) return std::nullopt;
    return Clock::Duration(static_cast<Clock::Duration::rep>(nanoseconds));
}

}  // namespace quoril::AsyncExtensions
