#pragma once

#include "Platform/Reactive/Outlet.hpp"
#include "Platform/Reactive/Scheduler.hpp"

#include <mutex>

namespace quoril::detail {

// What debounce and throttle share: they take unlimited demand from the upstream, send what they
// choose through an Outlet when the downstream has demand for it (a value due without demand is
// dropped, never kept to go stale until the next request), and pass the
// completion through the scheduler at once, unless the subclass holds it back for a value it still has to
// send. A subclass implements receive(), dropHeld() and holdCompletion(completion) (true when it keeps the
// completion to send itself), and reads and writes its own state under `mutex_`.
template <class Output, class Failure, class Derived>
class TimedSubscription : public Subscriber<Output, Failure>,
                          public Subscription,
                          public std::enable_shared_from_this<Derived> {
public:
    TimedSubscription(std::shared_ptr<Subscriber<Output, Failure>> downstream, std::shared_ptr<Scheduler> scheduler)
        : downstream_(downstream), outlet_(*this, std::move(downstream)), scheduler_(std::move(scheduler)) {}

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
    void receiveCompletion(Completion<Failure> completion) override {
        {
            std::lock_guard lock(mutex_);
            if (ended_) return;
            ended_ = true;
            upstream_ = nullptr;
            if (static_cast<Derived*>(this)->holdCompletion(completion)) return;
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
            static_cast<Derived*>(this)->dropHeld();
            upstream = std::move(upstream_);
        }
        if (upstream) upstream->cancel();
    }

protected:
    std::shared_ptr<Subscriber<Output, Failure>> downstream_;
    Outlet<Output, Failure> outlet_;
    const std::shared_ptr<Scheduler> scheduler_;
    std::mutex mutex_;
    std::shared_ptr<Subscription> upstream_;
    bool ended_ = false;
};

}  // namespace quoril::detail
