#pragma once

#include "Platform/Async/Clock.hpp"
#include "Platform/Async/Executor.hpp"
#include "Platform/Reactive/Scheduler.hpp"

#include <memory>

namespace quoril {

// A scheduler over an executor of the async runtime (the main executor, a serial queue, a pool): actions
// are posted to it, delayed ones when the clock (the continuous clock unless a test gives a virtual one)
// reaches their time. Nothing runs inside a schedule call.
class ExecutorScheduler final : public Scheduler {
public:
    static std::shared_ptr<ExecutorScheduler> make(std::shared_ptr<Executor> executor,
                                                   std::shared_ptr<Clock> clock = Clock::continuous());

    Time now() const override;
    Stride minimumTolerance() const override;
    void schedule(Action action) override;
    void schedule(Time date, Stride tolerance, Action action) override;
    AnyCancellable schedule(Time date, Stride interval, Stride tolerance, Action action) override;

private:
    ExecutorScheduler(std::shared_ptr<Executor> executor, std::shared_ptr<Clock> clock)
        : executor_(std::move(executor)), clock_(std::move(clock)) {}

    const std::shared_ptr<Executor> executor_;
    const std::shared_ptr<Clock> clock_;
};

}  // namespace quoril
