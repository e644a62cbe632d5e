#include "CombineExtensions/AgainAtTimer.hpp"

#include <chrono>

namespace quoril::CombineExtensions {

AgainAtTimer::Time AgainAtTimer::time(Date date) const {
    using Stride = Scheduler::Stride;
    const auto wallNow = std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now());
    // Exact integer nanoseconds: no rounding, and a distance beyond the 64-bit range is never, not a wrap.
    Stride::rep ahead = 0;
    Stride stride = Stride::zero();
    if (__builtin_sub_overflow(date.time_since_epoch().count(), wallNow.time_since_epoch().count(), &ahead)) {
        if (date > wallNow) stride = Stride::max();
    } else if (ahead > 0) {
        stride = Stride(ahead);
    }
    return Scheduler::advanced(scheduler_->now(), stride);
}

}  // namespace quoril::CombineExtensions
