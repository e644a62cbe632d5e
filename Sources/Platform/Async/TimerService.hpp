#pragma once

#include "Platform/Async/ContinuousClock.hpp"
#include "Platform/Async/Executor.hpp"

#include <memory>

namespace quoril {

// A scheduled timer. Cancelling before it fires drops the work; cancelling later does nothing.
class TimerToken {
public:
    TimerToken() = default;
    explicit TimerToken(std::shared_ptr<void> state) : state_(std::move(state)) {}
    void cancel();

private:
    std::shared_ptr<void> state_;
};

// The process-wide timer service on the continuous clock: once the deadline has passed, the work is
// posted to the executor. Dropping the token does not cancel the timer.
class TimerService {
public:
    static TimerToken schedule(ContinuousClock::time_point deadline, std::shared_ptr<Executor> executor,
                               Executor::Work work);
};

}  // namespace quoril
