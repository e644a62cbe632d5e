#include "Platform/Reactive/ExecutorScheduler.hpp"

#include <mutex>

namespace quoril {

namespace {

// One repeating schedule: each occurrence queues the next before running the action, so an action
// that cancels its own schedule also drops the next occurrence.
class Repetition : public std::enable_shared_from_this<Repetition> {
public:
    Repetition(std::shared_ptr<Executor> executor, std::shared_ptr<Clock> clock, Scheduler::Stride interval,
               Scheduler::Action action)
        : executor_(std::move(executor)), clock_(std::move(clock)), interval_(interval), action_(std::move(action)) {}

    void arm(Scheduler::Time date) {
        std::lock_guard lock(mutex_);
        if (cancelled_) return;
        token_ = clock_->schedule(date, executor_, [weak = weak_from_this(), date] {
            if (auto self = weak.lock()) self->fire(date);
        });
    }
    void cancel() {
        TimerToken token;
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
            token = token_;
        }
        token.cancel();
    }

private:
    void fire(Scheduler::Time date) {
        arm(Scheduler::advanced(date, interval_));
        {
            std::lock_guard lock(mutex_);
            if (cancelled_) return;
        }
        action_();
    }

    const std::shared_ptr<Executor> executor_;
    const std::shared_ptr<Clock> clock_;
    const Scheduler::Stride interval_;
    const Scheduler::Action action_;
    std::mutex mutex_;
    bool cancelled_ = false;
    TimerToken token_;
};

}  // namespace

std::shared_ptr<ExecutorScheduler> ExecutorScheduler::make(std::shared_ptr<Executor> executor,
                                                           std::shared_ptr<Clock> clock) {
    return std::shared_ptr<ExecutorScheduler>(new ExecutorScheduler(std::move(executor), std::move(clock)));
}

Scheduler::Time ExecutorScheduler::now() const {
    return clock_->now();
}

Scheduler::Stride ExecutorScheduler::minimumTolerance() const {
    return Stride::zero();
}

void ExecutorScheduler::schedule(Action action) {
    executor_->post(std::move(action));
}

void ExecutorScheduler::schedule(Time date, Stride, Action action) {
    clock_->schedule(date, executor_, std::move(action));
}

AnyCancellable ExecutorScheduler::schedule(Time date, Stride interval, Stride, Action action) {
    auto repetition = std::make_shared<Repetition>(executor_, clock_, interval, std::move(action));
    repetition->arm(date);
    return AnyCancellable([repetition] { repetition->cancel(); });
}

}  // namespace quoril
