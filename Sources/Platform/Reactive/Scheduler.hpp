#pragma once

#include "Platform/Async/ContinuousClock.hpp"
#include "Platform/Reactive/AnyCancellable.hpp"

#include <chrono>
#include <functional>

namespace quoril {

// Runs actions as soon as possible, after a time, or repeatedly. Time is a point on the continuous
// clock (a test scheduler may keep its own virtual one); strides are nanoseconds, and std::chrono
// durations of coarser units convert to them.
class Scheduler {
public:
    using Time = ContinuousClock::time_point;
    using Stride = ContinuousClock::duration;
    using Action = std::function<void()>;

    virtual ~Scheduler() = default;

    virtual Time now() const = 0;
    virtual Stride minimumTolerance() const = 0;
    // As soon as possible.
    virtual void schedule(Action action) = 0;
    // Once the time has come (at once if it has passed), within the tolerance.
    virtual void schedule(Time date, Stride tolerance, Action action) = 0;
    // First at date, then every interval after it, until the token is cancelled or released.
    virtual AnyCancellable schedule(Time date, Stride interval, Stride tolerance, Action action) = 0;

    // A stride of fractional seconds, rounded to the nearest nanosecond; not-a-number gives zero and
    // values beyond the range saturate.
    static Stride seconds(double seconds);
};

}  // namespace quoril
