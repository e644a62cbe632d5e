#pragma once

#include "Platform/Reactive/Operator.hpp"
#include "Platform/Reactive/Outlet.hpp"
#include "Platform/Reactive/Scheduler.hpp"

#include <mutex>
#include <optional>

namespace quoril {

namespace detail {

// Takes unlimited demand from the upstream. A value that comes while no interval runs is sent at once
// (through the scheduler) and starts an interval; of the values that come during an interval, the
// newest (latest) or the first is sent when it ends, and starts the next one. Sent values wait for the
// downstream's demand (only the newest). The completion goes through the scheduler at once; a value
// held for the end of an interval is dropped with it.
template <class Output, class Failure>
class ThrottleSubscription final : public Subscriber<Output, Failure>,
                                   public Subscription,
                                   public std::enable_shared_from_this<ThrottleSubscription<Output, Failure>> {
public:
    ThrottleSubscription(std::shared_ptr<Subscriber<Output, Failure>> downstream, Scheduler::Stride interval,
                         std::shared_ptr<Scheduler> scheduler, bool latest)
        : downstream_(downstream),
          outlet_(std::move(downstream), true),
          interval_(interval),
          scheduler_(std::move(scheduler)),
          latest_(latest) {}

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
        {
            std::lock_guard lock(mutex_);
            if (ended_) return Demand::none();
            if (inInterval_) {
                if (latest_ || !held_) held_ = std::move(value);
                return Demand::none();
            }
            inInterval_ = true;
        }
        scheduler_->schedule([weak = this->weak_from_this(), value = std::move(value)]() mutable {
            if (auto self = weak.lock()) self->outlet_.send(std::move(value));
        });
        startInterval();
        return Demand::none();
    }
    void receiveCompletion(Completion<Failure> completion) override {
        {
            std::lock_guard lock(mutex_);
            if (ended_) return;
            ended_ = true;
            held_.reset();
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
            held_.reset();
            upstream = std::move(upstream_);
        }
        if (upstream) upstream->cancel();
    }

private:
    void startInterval() {
        scheduler_->schedule(scheduler_->now() + interval_, scheduler_->minimumTolerance(),
                             [weak = this->weak_from_this()] {
                                 if (auto self = weak.lock()) self->endInterval();
                             });
    }

    void endInterval() {
        {
            std::lock_guard lock(mutex_);
            if (ended_ || !held_) {
                inInterval_ = false;
                return;
            }
            outlet_.enqueue(std::move(*held_));
            held_.reset();
        }
        outlet_.drain();
        startInterval();
    }

    std::shared_ptr<Subscriber<Output, Failure>> downstream_;
    Outlet<Output, Failure> outlet_;
    const Scheduler::Stride interval_;
    const std::shared_ptr<Scheduler> scheduler_;
    const bool latest_;
    std::mutex mutex_;
    std::shared_ptr<Subscription> upstream_;
    std::optional<Output> held_;
    bool inInterval_ = false;
    bool ended_ = false;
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
