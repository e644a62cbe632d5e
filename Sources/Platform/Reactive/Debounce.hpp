#pragma once

#include "Platform/Reactive/Operator.hpp"
#include "Platform/Reactive/TimedSubscription.hpp"

#include <cstdint>
#include <optional>

namespace quoril {

namespace detail {

// A value is sent once dueTime has passed on the scheduler without a newer one.
template <class Output, class Failure>
class DebounceSubscription final : public TimedSubscription<Output, Failure, DebounceSubscription<Output, Failure>> {
public:
    DebounceSubscription(std::shared_ptr<Subscriber<Output, Failure>> downstream, Scheduler::Stride dueTime,
                         std::shared_ptr<Scheduler> scheduler)
        : TimedSubscription<Output, Failure, DebounceSubscription>(std::move(downstream), std::move(scheduler)),
          dueTime_(dueTime) {}

    Demand receive(Output value) override {
        std::uint64_t generation = 0;
        {
            std::lock_guard lock(this->mutex_);
            if (this->ended_) return Demand::none();
            latest_ = std::move(value);
            generation = ++generation_;
        }
        // Held at the end of time: a huge due time means never, not an overflow.
        this->scheduler_->schedule(Scheduler::advanced(this->scheduler_->now(), dueTime_),
                                   this->scheduler_->minimumTolerance(), [weak = this->weak_from_this(), generation] {
                                       if (auto self = weak.lock()) self->fire(generation);
                                   });
        return Demand::none();
    }
    void dropHeld() { latest_.reset(); }
    // The completion goes at once; a value still waiting for its due time is dropped.
    bool holdCompletion(const Completion<Failure>&) {
        dropHeld();
        return false;
    }

private:
    void fire(std::uint64_t generation) {
        {
            std::lock_guard lock(this->mutex_);
            if (generation != generation_ || !latest_) return;
            this->outlet_.enqueueIfDemanded(std::move(*latest_));
            latest_.reset();
        }
        this->outlet_.drain();
    }

    const Scheduler::Stride dueTime_;
    std::optional<Output> latest_;
    std::uint64_t generation_ = 0;
};

}  // namespace detail

struct DebounceOperator {
    Scheduler::Stride dueTime;
    std::shared_ptr<Scheduler> scheduler;

    template <class Output, class Failure>
    AnyPublisher<Output, Failure> operator()(AnyPublisher<Output, Failure> upstream) const {
        return makeOperator<Output, Failure>(std::move(upstream),
                                             [dueTime = dueTime, scheduler = scheduler](auto downstream) {
                                                 return std::make_shared<detail::DebounceSubscription<Output, Failure>>(
                                                     std::move(downstream), dueTime, scheduler);
                                             });
    }
};

// Sends a value once dueTime has passed without a newer one.
inline DebounceOperator debounce(Scheduler::Stride dueTime, std::shared_ptr<Scheduler> scheduler) {
    return {dueTime, std::move(scheduler)};
}

}  // namespace quoril
