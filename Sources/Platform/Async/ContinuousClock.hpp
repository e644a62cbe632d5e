#pragma once

#include <chrono>

namespace quoril {

// The clock every wait is measured on: monotonic and counting through system sleep (CLOCK_BOOTTIME).
struct ContinuousClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ContinuousClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept;
};

}  // namespace quoril
