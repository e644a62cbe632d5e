#pragma once

#include "Platform/Reactive/Operator.hpp"
#include "Platform/Reactive/TimedSubscription.hpp"

#include <optional>

namespace quoril {

namespace detail {

// A value that comes while no interval runs is sent at once (through the scheduler) and starts an
// interval; of the values that come during an interval, the newest (latest) or the first is sent when
// it ends, and starts the next one.
template <class Output, class Failure>
class ThrottleSubscription final : public TimedSubscription<Output, Failure, ThrottleSubscription<Output, Failure>> {
public:
    ThrottleSubscription(std::shared_ptr<Subscriber<Output, Failure>> downstream, Scheduler::Stride interval,
                         std::shared_ptr<Scheduler> scheduler, bool latest)
        : TimedSubscription<Output, Failure, ThrottleSubscription>(std::move(downstream), std::move(scheduler)),
          interval_(interval),
          latest_(latest) {}

    Demand receive(Output value) override {
        {
            std::lock_guard lock(this->mutex_);
            if (this->ended_) return Demand::none();
            if (inInterval_) {
                if (latest_ || !held_) held_ = std::move(value);
                return Demand::none();
            }
            inInterval_ = true;
        }
        this->scheduler_->schedule([weak = this->weak_from_this(), value = std::move(value)]() mutable {
            if (auto self = weak.lock()) self->outlet_.send(std::move(value));
        });
        startInterval();
        return Demand::none();
    }
    void dropHeld() { held_.reset(); }

private:
    void startInterval() {
        // Held at the end of time: a huge interval means never, not an overflow.
        this->scheduler_->schedule(Scheduler::advanced(this->scheduler_->now(), interval_),
                                   this->scheduler_->minimumTolerance(),
                                   [weak = this->weak_from_this()] {
                                       if (auto self = weak.lock()) self->endInterval();
                                   });
    }

    void endInterval() {
        {
            std::lock_guard lock(this->mutex_);
            if (this->ended_ || !held_) {
                inInterval_ = false;
                return;
            }
            this->outlet_.enqueue(std::move(*held_));
            held_.reset();
        }
        this->outlet_.drain();
        startInterval();
    }

    const Scheduler::Stride interval_;
    const bool latest_;
    std::optional<Output> held_;
    bool inInterval_ = false;
};

}  // namespace detail

struct ThrottleOperator {
    Scheduler::Stride interval;
    std::shared_ptr<Scheduler> scheduler;
    bool latest;

    template <class Output, class Failure>
    AnyPublisher<Output, Failure> operator()(AnyPublisher<Output, Failure> upstream) const {
        return makeOperator<Output, Failure>(
            std::move(upstream), [interval = interval, scheduler = scheduler, latest = latest](auto downstream) {
                return std::make_shared<detail::ThrottleSubscription<Output, Failure>>(std::move(downstream), interval,
                                                                                       scheduler, latest);
            });
    }
};

// At most one value per interval: the first at once, then the newest (latest) or first of each interval.
inline ThrottleOperator throttle(Scheduler::Stride interval, std::shared_ptr<Scheduler> scheduler, bool latest) {
    return {interval, std::move(scheduler), latest};
}

}  // namespace quoril
