#pragma once

#include "Platform/Reactive/Subject.hpp"

#include <deque>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace quoril::detail {

// The delivery machinery both subjects share. Every delivery to subscribers runs in one drain at a time:
// a send that finds a drain running (on another thread, or re-entrantly from inside a receive) queues
// its event for that drain and returns. So calls into one subscriber never overlap and keep send order,
// and no lock is held while a subscriber runs. The subscriber list is copied on change, so a drain reads
// it without a lock; lists and subscribers dropped during a drain are let go when it ends.
//
// With keepsLatest (the current-value subject) a subscriber that had no demand for a value is owed the
// latest one, which it receives on its next positive request.
template <class Output, class Failure>
class SubjectCore : public Subject<Output, Failure>, public std::enable_shared_from_this<SubjectCore<Output, Failure>> {
public:
    void send(Output value) override {
        std::unique_lock lock(mutex_);
        if (completion_) return;
        if (keepsLatest_) value_ = value;
        if (draining_) {
            queue_.emplace_back(std::move(value));
            return;
        }
        if (!conduits_ || conduits_->empty()) {
            if (keepsLatest_) drainLatest_ = std::move(value);
            return;
        }
        draining_ = true;
        const auto* conduits = conduits_.get();
        lock.unlock();
        deliver(*conduits, std::move(value));
        drain(lock);
    }

    void send(Completion<Failure> completion) override {
        std::unique_lock lock(mutex_);
        if (completion_) return;
        completion_ = std::move(completion);
        if (draining_) return;
        draining_ = true;
        drain(lock);
    }

    void send(std::shared_ptr<Subscription> subscription) override { subscription->request(Demand::unlimited()); }

    void receive(std::shared_ptr<Subscriber<Output, Failure>> subscriber) override {
        std::unique_lock lock(mutex_);
        if (completion_) {
            auto completion = *completion_;
            lock.unlock();
            subscriber->receiveSubscription(emptySubscription());
            subscriber->receiveCompletion(std::move(completion));
            return;
        }
        auto conduit = std::make_shared<Conduit>(this->shared_from_this(), subscriber, keepsLatest_);
        auto conduits = conduits_ ? std::make_shared<List>(*conduits_) : std::make_shared<List>();
        conduits->push_back(conduit);
        replaceList(std::move(conduits));
        lock.unlock();

        subscriber->receiveSubscription(conduit);

        // A completion that came while the subscription was being handed over was kept for this moment.
        lock.lock();
        conduit->handedOver_ = true;
        auto deferred = std::move(conduit->deferredCompletion_);
        lock.unlock();
        if (deferred) conduit->finish(std::move(*deferred));
    }

protected:
    SubjectCore(bool keepsLatest, std::optional<Output> initial)
        : keepsLatest_(keepsLatest), value_(initial), drainLatest_(std::move(initial)) {}

    // The current value of a current-value subject.
    Output latestValue() const {
        std::lock_guard lock(mutex_);
        return *value_;
    }

private:
    class Conduit final : public Subscription, public std::enable_shared_from_this<Conduit> {
    public:
        Conduit(std::shared_ptr<SubjectCore> subject, std::shared_ptr<Subscriber<Output, Failure>> downstream,
                bool owesLatest)
            : subject_(std::move(subject)), downstream_(std::move(downstream)), owesLatest_(owesLatest) {}

        void request(Demand demand) override {
            if (demand.isNone() || terminated_.load(std::memory_order_acquire)) return;
            demand_.add(demand);
            if (subject_->keepsLatest_) subject_->flush(*this);
        }
        void cancel() override {
            if (terminated_.exchange(true, std::memory_order_acq_rel)) return;
            subject_->detach(*this);
        }

    private:
        friend class SubjectCore;

        // Runs inside the drain only.
        void offer(Output value) {
            if (terminated_.load(std::memory_order_acquire)) return;
            if (!demand_.take()) {
                owesLatest_ = true;
                return;
            }
            owesLatest_ = false;
            const auto more = downstream_->receive(std::move(value));
            if (!more.isNone()) demand_.add(more);
        }
        void finish(Completion<Failure> completion) {
            if (terminated_.exchange(true, std::memory_order_acq_rel)) return;
            auto downstream = std::move(downstream_);
            downstream->receiveCompletion(std::move(completion));
        }

        const std::shared_ptr<SubjectCore> subject_;
        std::shared_ptr<Subscriber<Output, Failure>> downstream_;
        AtomicDemand demand_;
        std::atomic<bool> terminated_{false};
        bool owesLatest_;                                      // drain only
        bool handedOver_ = false;                              // under the subject's mutex
        std::optional<Completion<Failure>> deferredCompletion_;  // under the subject's mutex
    };

    using List = std::vector<std::shared_ptr<Conduit>>;
    // A queued value, or a subscriber waiting for the latest value.
    using Event = std::variant<Output, std::shared_ptr<Conduit>>;

    void deliver(const List& conduits, Output value) {
        if (keepsLatest_) drainLatest_ = value;
        const auto count = conduits.size();
        for (std::size_t index = 0; index + 1 < count; ++index) conduits[index]->offer(value);
        if (count > 0) conduits[count - 1]->offer(std::move(value));
    }

    // Runs inside the drain only.
    void deliverLatest(Conduit& conduit) {
        if (!conduit.owesLatest_ || conduit.terminated_.load(std::memory_order_acquire) || !drainLatest_) return;
        if (!conduit.demand_.take()) return;
        conduit.owesLatest_ = false;
        const auto more = conduit.downstream_->receive(*drainLatest_);
        if (!more.isNone()) conduit.demand_.add(more);
    }

    void flush(Conduit& conduit) {
        // The subscriber may let go of its subscription while the drain runs.
        auto self = conduit.shared_from_this();
        std::unique_lock lock(mutex_);
        if (completion_) return;
        if (draining_) {
            queue_.emplace_back(std::move(self));
            return;
        }
        draining_ = true;
        lock.unlock();
        deliverLatest(conduit);
        drain(lock);
    }

    // Takes the lock again, runs what was queued meanwhile, then the completion, and ends the drain.
    void drain(std::unique_lock<std::mutex>& lock) {
        // Subscribers let go of the subject as they finish; it must outlive this drain.
        std::shared_ptr<SubjectCore> keepAlive;
        if (!lock.owns_lock()) lock.lock();
        for (;;) {
            if (!queue_.empty()) {
                auto event = std::move(queue_.front());
                queue_.pop_front();
                const auto* conduits = conduits_.get();
                lock.unlock();
                if (auto* value = std::get_if<Output>(&event)) {
                    if (conduits) deliver(*conduits, std::move(*value));
                } else {
                    deliverLatest(*std::get<std::shared_ptr<Conduit>>(event));
                }
                lock.lock();
                continue;
            }
            if (completion_ && !completionDelivered_) {
                completionDelivered_ = true;
                auto conduits = std::move(conduits_);
                List ready;
                if (conduits) {
                    for (const auto& conduit : *conduits) {
                        if (conduit->handedOver_) {
                            ready.push_back(conduit);
                        } else {
                            conduit->deferredCompletion_ = completion_;
                        }
                    }
                }
                const auto completion = *completion_;
                keepAlive = this->shared_from_this();
                lock.unlock();
                for (const auto& conduit : ready) conduit->finish(completion);
                ready.clear();
                conduits.reset();
                lock.lock();
                continue;
            }
            draining_ = false;
            if (retired_.empty() && released_.empty()) {
                lock.unlock();
                return;
            }
            if (!keepAlive) keepAlive = this->shared_from_this();
            auto retired = std::move(retired_);
            auto released = std::move(released_);
            lock.unlock();
            for (const auto& conduit : released) conduit->downstream_ = nullptr;
            return;
        }
    }

    void detach(Conduit& conduit) {
        std::unique_lock lock(mutex_);
        if (!conduits_) return;
        auto conduits = std::make_shared<List>();
        std::shared_ptr<Conduit> removed;
        for (const auto& candidate : *conduits_) {
            if (candidate.get() == &conduit) {
                removed = candidate;
            } else {
                conduits->push_back(candidate);
            }
        }
        if (!removed) return;
        replaceList(std::move(conduits));
        if (draining_) {
            // The running drain may be inside this subscriber right now.
            released_.push_back(std::move(removed));
            return;
        }
        lock.unlock();
        removed->downstream_ = nullptr;
    }

    // Under the mutex.
    void replaceList(std::shared_ptr<const List> conduits) {
        if (draining_ && conduits_) retired_.push_back(std::move(conduits_));
        conduits_ = std::move(conduits);
    }

    mutable std::mutex mutex_;
    const bool keepsLatest_;
    std::optional<Output> value_;
    std::optional<Output> drainLatest_;  // drain only: the value the drain delivered last
    std::shared_ptr<const List> conduits_;
    std::optional<Completion<Failure>> completion_;
    bool completionDelivered_ = false;
    bool draining_ = false;
    std::deque<Event> queue_;
    std::vector<std::shared_ptr<const List>> retired_;
    std::vector<std::shared_ptr<Conduit>> released_;
};

}  // namespace quoril::detail
