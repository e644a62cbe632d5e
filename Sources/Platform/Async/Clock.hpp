#pragma once

#include "Platform/Async/ContinuousClock.hpp"
#include "Platform/Async/Executor.hpp"
#include "Platform/Async/TimerService.hpp"

#include <memory>

namespace quoril {

// A source of time that waits can be measured on: the continuous clock in production, a VirtualClock in
// tests. Whatever waits (sleeps, throttles, retries, time-outs) takes one of these.
class Clock {
public:
    using Instant = ContinuousClock::time_point;
    using Duration = ContinuousClock::duration;

    virtual ~Clock() = default;
    virtual Instant now() const = 0;
    // Once the deadline has passed, posts the work to the executor (at once when it has already passed).
    virtual TimerToken schedule(Instant deadline, std::shared_ptr<Executor> executor, Executor::Work work) = 0;

    // The process's continuous clock, timed by the TimerService.
    static std::shared_ptr<Clock> continuous();
};

}  // namespace quoril
