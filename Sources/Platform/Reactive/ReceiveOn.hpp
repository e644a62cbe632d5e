#pragma once

#include "Platform/Reactive/Operator.hpp"
#include "Platform/Reactive/Scheduler.hpp"

#include <deque>
#include <exception>
#include <mutex>
#include <optional>

namespace quoril {

namespace detail {

// Hands the subscription over and passes requests and cancels upstream at once; values and the
// completion are delivered in actions of the scheduler, in order and one at a time even on a
// scheduler that runs actions in parallel.
template <class Output, class Failure>
class ReceiveOnSubscription final : public Subscriber<Output, Failure>,
                                    public Subscription,
                                    public std::enable_shared_from_this<ReceiveOnSubscription<Output, Failure>> {
public:
    ReceiveOnSubscription(std::shared_ptr<Subscriber<Output, Failure>> downstream, std::shared_ptr<Scheduler> scheduler)
        : scheduler_(std::move(scheduler)), downstream_(std::move(downstream)) {}

    void receiveSubscription(std::shared_ptr<Subscription> subscription) override {
        {
            std::lock_guard lock(mutex_);
            if (upstream_ || cancelled_) {
                subscription->cancel();
                return;
            }
            upstream_ = std::move(subscription);
        }
        if (auto downstream = currentDownstream()) downstream->receiveSubscription(this->shared_from_this());
    }
    Demand receive(Output value) override {
        {
            std::lock_guard lock(mutex_);
            if (cancelled_) return Demand::none();
            waiting_.push_back(std::move(value));
            if (scheduled_) return Demand::none();
            scheduled_ = true;
        }
        scheduleDrain();
        return Demand::none();
    }
    void receiveCompletion(Completion<Failure> completion) override {
        {
            std::lock_guard lock(mutex_);
            if (cancelled_ || completion_) return;
            completion_ = std::move(completion);
            upstream_ = nullptr;
            if (scheduled_) return;
            scheduled_ = true;
        }
        scheduleDrain();
    }

    void request(Demand demand) override {
        if (auto upstream = currentUpstream()) upstream->request(demand);
    }
    void cancel() override {
        std::shared_ptr<Subscription> upstream;
        std::shared_ptr<Subscriber<Output, Failure>> downstream;
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
            waiting_.clear();
            upstream = std::move(upstream_);
            downstream = std::move(downstream_);
        }
        if (upstream) upstream->cancel();
    }

private:
    std::shared_ptr<Subscription> currentUpstream() {
        std::lock_guard lock(mutex_);
        return upstream_;
    }
    std::shared_ptr<Subscriber<Output, Failure>> currentDownstream() {
        std::lock_guard lock(mutex_);
        return downstream_;
    }

    void scheduleDrain() {
        scheduler_->schedule([self = this->shared_from_this()] { self->drain(); });
    }

    void drain() {
        std::unique_lock lock(mutex_);
        std::exception_ptr failure;
        for (;;) {
            if (cancelled_ || !downstream_) break;
            auto downstream = downstream_;
            if (!waiting_.empty()) {
                auto value = std::move(waiting_.front());
                waiting_.pop_front();
                auto upstream = upstream_;
                lock.unlock();
                try {
                    const auto more = downstream->receive(std::move(value));
                    if (!more.isNone() && upstream) upstream->request(more);
                } catch (...) {
                    failure = std::current_exception();
                }
                lock.lock();
                if (failure) break;
                continue;
            }
            if (completion_ && !completed_) {
                completed_ = true;
                auto completion = *completion_;
                downstream_ = nullptr;
                lock.unlock();
                try {
                    downstream->receiveCompletion(std::move(completion));
                } catch (...) {
                    detail::reportReceiveFailure(std::current_exception());
                }
                lock.lock();
            }
            break;
        }
        scheduled_ = false;
        lock.unlock();
        if (!failure) return;
        detail::reportReceiveFailure(failure);
        cancel();
    }

    const std::shared_ptr<Scheduler> scheduler_;
    std::mutex mutex_;
    std::shared_ptr<Subscriber<Output, Failure>> downstream_;  // let go on cancel and after the completion
    std::shared_ptr<Subscription> upstream_;
    std::deque<Output> waiting_;
    std::optional<Completion<Failure>> completion_;
    bool scheduled_ = false;
    bool completed_ = false;
    bool cancelled_ = false;
};

}  // namespace detail

struct ReceiveOnOperator {
    std::shared_ptr<Scheduler> scheduler;

    template <class Output, class Failure>
    AnyPublisher<Output, Failure> operator()(AnyPublisher<Output, Failure> upstream) const {
        return makeOperator<Output, Failure>(std::move(upstream), [scheduler = scheduler](auto downstream) {
            return std::make_shared<detail::ReceiveOnSubscription<Output, Failure>>(std::move(downstream), scheduler);
        });
    }
};

// Delivers values and the completion on the scheduler; requests go upstream at once.
inline ReceiveOnOperator receiveOn(std::shared_ptr<Scheduler> scheduler) {
    return {std::move(scheduler)};
}

}  // namespace quoril
