#include "Platform/Reactive/Scheduler.hpp"

#include <cmath>
#include <limits>

namespace quoril {

Scheduler::Stride Scheduler::seconds(double seconds) {
    if (std::isnan(seconds)) return Stride::zero();
    const double nanoseconds = std::round(seconds * 1e9);
    // 2^63 is exactly representable; anything at or beyond it does not fit a signed 64-bit count.
    constexpr double limit = 9223372036854775808.0;
    if (nanoseconds >= limit) return Stride::max();
    if (nanoseconds <= -limit) return Stride::min();
    return Stride(static_cast<Stride::rep>(nanoseconds));
}

}  // namespace quoril
