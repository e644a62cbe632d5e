#pragma once

#include "Platform/Reactive/Publisher.hpp"

#include <deque>
#include <exception>
#include <mutex>
#include <optional>

namespace quoril {

// The downstream end of an operator with several sources (merge, combineLatest, flatMap,
// switchToLatest): values wait here until the downstream has demand, and one drain at a time delivers
// them, so calls into the downstream never overlap however many threads feed it. No lock is held while
// the downstream runs, so it may request or cancel from inside its receive. A finished completion goes
// after the waiting values; a failure goes at once and drops them. With keepLatestOnly, a new value
// replaces the one waiting instead of queueing behind it. A downstream whose receive throws is let go
// and its owner (the operator's subscription) cancelled.
template <class Output, class Failure>
class Outlet {
public:
    Outlet(Subscription& owner, std::shared_ptr<Subscriber<Output, Failure>> downstream, bool keepLatestOnly = false)
        : owner_(owner), downstream_(std::move(downstream)), keepLatestOnly_(keepLatestOnly) {}

    // Queues without delivering: lets a caller queue in the order of its own locked section and
    // deliver after leaving it.
    void enqueue(Output value) {
        std::lock_guard lock(mutex_);
        if (!downstream_ || completion_) return;
        if (keepLatestOnly_) waiting_.clear();
        waiting_.push_back(std::move(value));
    }
    // Queues the value only when the downstream has demand for it not yet met; drops it otherwise.
    void enqueueIfDemanded(Output value) {
        std::lock_guard lock(mutex_);
        if (!downstream_ || completion_) return;
        if ((demand_ - Demand::max(waiting_.size())).isNone()) return;
        waiting_.push_back(std::move(value));
    }
    void send(Output value) {
        enqueue(std::move(value));
        drain();
    }
    void complete(Completion<Failure> completion) {
        {
            std::lock_guard lock(mutex_);
            if (!downstream_ || completion_) return;
            if (!completion.isFinished()) waiting_.clear();
            completion_ = std::move(completion);
        }
        drain();
    }
    void request(Demand demand) {
        if (demand.isNone()) return;
        {
            std::lock_guard lock(mutex_);
            demand_ += demand;
        }
        drain();
    }
    // Nothing more reaches the downstream, which is let go.
    void cancel() {
        std::shared_ptr<Subscriber<Output, Failure>> downstream;
        std::deque<Output> waiting;
        {
            std::lock_guard lock(mutex_);
            if (!draining_) downstream = std::move(downstream_);
            downstream_ = nullptr;
            waiting = std::move(waiting_);
            waiting_.clear();
        }
    }
    // Demand not yet met by a value delivered or waiting.
    Demand outstanding() const {
        std::lock_guard lock(mutex_);
        return demand_ - Demand::max(waiting_.size());
    }
    void drain() {
        std::unique_lock lock(mutex_);
        if (draining_) return;
        draining_ = true;
        std::exception_ptr failure;
        {
            // However the drain ends, the next one may start.
            struct EndDrain {
                std::unique_lock<std::mutex>& lock;
                bool& draining;
                ~EndDrain() {
                    if (!lock.owns_lock()) lock.lock();
                    draining = false;
                }
            } endDrain{lock, draining_};
            // Held for the whole drain: cancel() from inside the downstream must not destroy it under us.
            auto downstream = downstream_;
            for (;;) {
                if (!downstream_) break;
                if (!waiting_.empty() && !demand_.isNone()) {
                    auto value = std::move(waiting_.front());
                    waiting_.pop_front();
                    demand_.consumeOne();
                    lock.unlock();
                    auto more = Demand::none();
                    try {
                        more = downstream->receive(std::move(value));
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    lock.lock();
                    if (failure) {
                        downstream_ = nullptr;
                        waiting_.clear();
                        break;
                    }
                    demand_ += more;
                    continue;
                }
                if (waiting_.empty() && completion_) {
                    auto completion = std::move(*completion_);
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
        }
        lock.unlock();
        if (!failure) return;
        detail::reportReceiveFailure(failure);
        owner_.cancel();
    }

private:
    Subscription& owner_;
    mutable std::mutex mutex_;
    std::shared_ptr<Subscriber<Output, Failure>> downstream_;
    const bool keepLatestOnly_;
    std::deque<Output> waiting_;
    Demand demand_ = Demand::none();
    std::optional<Completion<Failure>> completion_;
    bool draining_ = false;
};

}  // namespace quoril
