#pragma once

#include "Platform/Reactive/Operator.hpp"
#include "Platform/Reactive/TimedSubscription.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace quoril {

namespace detail {

// One pending value at a time: the first value of a quiet spell is scheduled at once, any later one at
// the end of the interval since the last emission. Until its emission runs, a newer value replaces the
// pending one (latest) or is dropped (first). A completion that comes while a value is pending goes right
// after that value, at its scheduled time; otherwise at once, through the scheduler.
template <class Output, class Failure>
class ThrottleSubscription final : public TimedSubscription<Output, Failure, ThrottleSubscription<Output, Failure>> {
public:
    ThrottleSubscription(std::shared_ptr<Subscriber<Output, Failure>> downstream, Scheduler::Stride interval,
                         std::shared_ptr<Scheduler> scheduler, bool latest)
        : TimedSubscription<Output, Failure, ThrottleSubscription>(std::move(downstream), std::move(scheduler)),
          interval_(interval),
          latest_(latest) {}

    Demand receive(Output value) override {
        Scheduler::Time now;
        Scheduler::Time emission;
        {
            std::lock_guard lock(this->mutex_);
            if (this->ended_) return Demand::none();
            const bool scheduled = pending_.has_value();
            if (latest_ || !scheduled) pending_ = std::move(value);
            if (scheduled) return Demand::none();
            now = this->scheduler_->now();
            // Held at the end of time: a huge interval means never, not an overflow.
            emission = lastEmission_ ? std::max(now, Scheduler::advanced(*lastEmission_, interval_)) : now;
        }
        auto emit = [weak = this->weak_from_this()] {
            if (auto self = weak.lock()) self->emit();
        };
        if (emission <= now) {
            this->scheduler_->schedule(std::move(emit));
        } else {
            this->scheduler_->schedule(emission, this->scheduler_->minimumTolerance(), std::move(emit));
        }
        return Demand::none();
    }

    void dropHeld() {
        pending_.reset();
        pendingCompletion_.reset();
    }
    bool holdCompletion(Completion<Failure>& completion) {
        if (!pending_) return false;
        pendingCompletion_ = std::move(completion);
        return true;
    }

private:
    void emit() {
        std::optional<Completion<Failure>> completion;
        {
            std::lock_guard lock(this->mutex_);
            if (!pending_) return;  // cancelled meanwhile
            lastEmission_ = this->scheduler_->now();
            this->outlet_.enqueueIfDemanded(std::move(*pending_));
            pending_.reset();
            completion = std::exchange(pendingCompletion_, std::nullopt);
        }
        this->outlet_.drain();
        if (completion) this->outlet_.complete(std::move(*completion));
    }

    const Scheduler::Stride interval_;
    const bool latest_;
    std::optional<Output> pending_;
    std::optional<Completion<Failure>> pendingCompletion_;
    std::optional<Scheduler::Time> lastEmission_;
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

// At most one value per interval: a value after a quiet spell goes at once (through the scheduler); of the
// values that come before the next emission may go, the newest (latest) or the first is sent.
inline ThrottleOperator throttle(Scheduler::Stride interval, std::shared_ptr<Scheduler> scheduler, bool latest) {
    return {interval, std::move(scheduler), latest};
}

}  // namespace quoril
