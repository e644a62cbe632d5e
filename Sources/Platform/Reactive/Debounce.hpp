#pragma once

#include "Platform/Reactive/Operator.hpp"
#include "Platform/Reactive/Outlet.hpp"
#include "Platform/Reactive/Scheduler.hpp"

#include <cstdint>
#include <mutex>
#include <optional>

namespace quoril {

namespace detail {

// Takes unlimited demand from the upstream; a value is sent once dueTime has passed on the scheduler
// without a newer one. Sent values wait for the downstream's demand (only the newest). The completion
// goes through the scheduler at once; a value still waiting for its time is dropped with it.
template <class Output, class Failure>
class DebounceSubscription final : public Subscriber<Output, Failure>,
                                   public Subscription,
                                   public std::enable_shared_from_this<DebounceSubscription<Output, Failure>> {
public:
    DebounceSubscription(std::shared_ptr<Subscriber<Output, Failure>> downstream, Scheduler::Stride dueTime,
                         std::shared_ptr<Scheduler> scheduler)
        : downstream_(downstream), outlet_(std::move(downstream), true), dueTime_(dueTime), scheduler_(std::move(scheduler)) {}

    void receiveSubscription(std::shared_ptr<Subscription> subscription) override {
        {
            std::lock_guard lock(mutex_);
            if (upstream_ || ended_) {
                subscription->cancel();
                return;
            }
            upstream_ = subscription;
        }
        // From here on the downstream is reached only through the outlet.
        const auto downstream = std::move(downstream_);
        downstream->receiveSubscription(this->shared_from_this());
        subscription->request(Demand::unlimited());
    }
    Demand receive(Output value) override {
        std::uint64_t generation = 0;
        {
            std::lock_guard lock(mutex_);
            if (ended_) return Demand::none();
            latest_ = std::move(value);
            generation = ++generation_;
        }
        scheduler_->schedule(scheduler_->now() + dueTime_, scheduler_->minimumTolerance(),
                             [weak = this->weak_from_this(), generation] {
                                 if (auto self = weak.lock()) self->fire(generation);
                             });
        return Demand::none();
    }
    void receiveCompletion(Completion<Failure> completion) override {
        {
            std::lock_guard lock(mutex_);
            if (ended_) return;
            ended_ = true;
            latest_.reset();
            upstream_ = nullptr;
        }
        scheduler_->schedule([self = this->shared_from_this(), completion = std::move(completion)] {
            self->outlet_.complete(completion);
        });
    }

    void request(Demand demand) override { outlet_.request(demand); }
    void cancel() override {
        outlet_.cancel();
        std::shared_ptr<Subscription> upstream;
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
            latest_.reset();
            upstream = std::move(upstream_);
        }
        if (upstream) upstream->cancel();
    }

private:
    void fire(std::uint64_t generation) {
        {
            std::lock_guard lock(mutex_);
            if (generation != generation_ || !latest_) return;
            outlet_.enqueue(std::move(*latest_));
            latest_.reset();
        }
        outlet_.drain();
    }

    std::shared_ptr<Subscriber<Output, Failure>> downstream_;
    Outlet<Output, Failure> outlet_;
    const Scheduler::Stride dueTime_;
    const std::shared_ptr<Scheduler> scheduler_;
    std::mutex mutex_;
    std::shared_ptr<Subscription> upstream_;
    std::optional<Output> latest_;
    std::uint64_t generation_ = 0;
    bool ended_ = false;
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
