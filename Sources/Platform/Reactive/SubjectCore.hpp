#pragma once

#include "Platform/Reactive/Subject.hpp"

#include <exception>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quoril::detail {

// The delivery machinery both subjects share.
//
// Deliveries run under the drain lock, taken by the sending thread, so calls into one subscriber never
// overlap and keep send order. A send from inside a delivery on the same thread (a subscriber sending
// into the subject it listens to) is queued and runs when the current delivery has returned, before the
// outer send returns; a send from another thread waits for the running delivery, as it would on the
// platform's own locks: it spins briefly, then sleeps until the lock is let go. The hot path costs one
// atomic exchange and one store. A subscriber whose receive throws is cancelled (and the error logged);
// the lock is let go however a delivery ends.
//
// Subscribing and cancelling never wait for deliveries: the subscriber list is copied on change under
// the mutex and read by the drain through an atomic pointer. A list or subscriber dropped while a drain
// may be reading it is kept in `retired_` and let go by that drain or by the next change made while no
// drain runs.
//
// With keepsLatest (the current-value subject) a subscriber that had no demand for a value is owed the
// latest one, which it receives on its next positive request.
template <class Output, class Failure>
class SubjectCore : public Subject<Output, Failure>, public std::enable_shared_from_this<SubjectCore<Output, Failure>> {
public:
    void send(Output value) override {
        if (completed_.load(std::memory_order_acquire)) return;
        const auto self = currentThread();
        if (owner_.load(std::memory_order_relaxed) == self) {
            reentrant_.push_back(Event{std::move(value), nullptr, false});
            return;
        }
        DrainLock held(*this, self);
        deliverValue(std::move(value));
        runQueued();
    }

    void send(Completion<Failure> completion) override {
        {
            std::lock_guard lock(mutex_);
            if (completion_) return;
            completion_ = std::move(completion);
            completed_.store(true, std::memory_order_release);
        }
        const auto self = currentThread();
        if (owner_.load(std::memory_order_relaxed) == self) {
            reentrant_.push_back(Event{std::nullopt, nullptr, true});
            return;
        }
        DrainLock held(*this, self);
        deliverCompletion();
        runQueued();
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
        auto conduit = std::make_shared<Conduit>(this->weak_from_this(), subscriber, keepsLatest_);
        auto conduits = listOwner_ ? std::make_shared<List>(*listOwner_) : std::make_shared<List>();
        conduits->push_back(conduit);
        auto dropped = replaceList(std::move(conduits), nullptr);
        lock.unlock();
        dropped.clear();

        subscriber->receiveSubscription(conduit);

        // A completion that came while the subscription was being handed over was kept for this moment.
        lock.lock();
        conduit->handedOver_ = true;
        auto deferred = std::move(conduit->deferredCompletion_);
        lock.unlock();
        if (deferred) conduit->finish(std::move(*deferred));
    }

    // No drain runs now (a sender would hold the subject): the subscribers are let go, which ends the
    // reference cycles between them and their subscriptions. A live conduit is let go here only if no
    // cancel on another thread got to it first: that cancel finds the subject gone and lets go itself.
    ~SubjectCore() override {
        auto dropped = std::exchange(retired_, Dropped{});
        if (listOwner_) {
            for (const auto& conduit : *listOwner_) {
                if (!conduit->terminated_.exchange(true, std::memory_order_acq_rel)) dropped.conduits.push_back(conduit);
            }
        }
        releaseAll(dropped);
    }

protected:
    SubjectCore(bool keepsLatest, std::optional<Output> initial)
        : keepsLatest_(keepsLatest), drainLatest_(initial), value_(std::move(initial)) {}

    // The current value of a current-value subject.
    Output latestValue() const {
        std::lock_guard lock(mutex_);
        return *value_;
    }

private:
    class Conduit final : public Subscription, public std::enable_shared_from_this<Conduit> {
    public:
        Conduit(std::weak_ptr<SubjectCore> subject, std::shared_ptr<Subscriber<Output, Failure>> downstream,
                bool keepsLatest)
            : subject_(std::move(subject)),
              downstream_(std::move(downstream)),
              keepsLatest_(keepsLatest),
              owesLatest_(keepsLatest) {}

        void request(Demand demand) override {
            if (demand.isNone() || terminated_.load(std::memory_order_acquire)) return;
            demand_.add(demand);
            if (!keepsLatest_) return;
            if (auto subject = subject_.lock()) subject->flush(*this);
        }
        void cancel() override {
            if (terminated_.exchange(true, std::memory_order_acq_rel)) return;
            if (auto subject = subject_.lock()) {
                subject->detach(*this);
            } else {
                downstream_ = nullptr;
            }
        }

    private:
        friend class SubjectCore;

        // Runs under the drain lock only.
        void offer(Output value) {
            if (terminated_.load(std::memory_order_acquire)) return;
            if (!demand_.take()) {
                owesLatest_ = true;
                return;
            }
            owesLatest_ = false;
            deliver(std::move(value));
        }
        void deliver(Output value) {
            try {
                const auto more = downstream_->receive(std::move(value));
                if (!more.isNone()) demand_.add(more);
            } catch (...) {
                reportReceiveFailure(std::current_exception());
                cancel();
            }
        }
        void finish(Completion<Failure> completion) {
            if (terminated_.exchange(true, std::memory_order_acq_rel)) return;
            auto downstream = std::move(downstream_);
            try {
                downstream->receiveCompletion(std::move(completion));
            } catch (...) {
                reportReceiveFailure(std::current_exception());
            }
        }

        const std::weak_ptr<SubjectCore> subject_;
        std::shared_ptr<Subscriber<Output, Failure>> downstream_;
        AtomicDemand demand_;
        std::atomic<bool> terminated_{false};
        const bool keepsLatest_;
        bool owesLatest_;                                        // drain lock only
        bool handedOver_ = false;                                // under the subject's mutex
        std::optional<Completion<Failure>> deferredCompletion_;  // under the subject's mutex
    };

    using List = std::vector<std::shared_ptr<Conduit>>;
    // Work queued by a send made from inside a delivery.
    struct Event {
        std::optional<Output> value;
        std::shared_ptr<Conduit> owed;  // a subscriber owed the latest value
        bool completion;
    };

    // Held for one send: however the delivery ends, even by throwing, the lock is let go (and the events
    // queued by a delivery that threw are dropped).
    class DrainLock {
    public:
        DrainLock(SubjectCore& subject, const void* self) : subject_(subject) { subject_.lockDrain(self); }
        DrainLock(const DrainLock&) = delete;
        DrainLock& operator=(const DrainLock&) = delete;
        ~DrainLock() {
            if (!subject_.reentrant_.empty()) subject_.reentrant_.clear();
            subject_.unlockDrain();
        }

    private:
        SubjectCore& subject_;
    };

    // A value that tells the calling thread from every other one running now: the thread pointer where the
    // compiler exposes it (one register read, on the path of every send), else the address of a
    // thread-local.
    static const void* currentThread() noexcept {
#if defined(__has_builtin) && __has_builtin(__builtin_thread_pointer) && defined(__GNUC__) && !defined(__clang__)
        return __builtin_thread_pointer();
#else
        thread_local const char marker = 0;
        return &marker;
#endif
    }

    void lockDrain(const void* self) {
        if (drainLocked_.exchange(true, std::memory_order_acquire)) [[unlikely]]
            waitForDrain();
        owner_.store(self, std::memory_order_relaxed);
    }

    // Contended: spin a little (deliveries are usually short), then sleep until the holder lets go. The
    // holder lets go with a plain store, so that the uncontended path pays for no second atomic exchange;
    // a wake-up it misses in the instant a sleeper arrives is made up by the sleeper's own short timeout.
    [[gnu::noinline]] void waitForDrain() {
        for (int spins = 0; spins < 100; ++spins) {
            if (!drainLocked_.load(std::memory_order_relaxed) &&
                !drainLocked_.exchange(true, std::memory_order_acquire)) {
                return;
            }
        }
        std::unique_lock lock(parkMutex_);
        sleepers_.fetch_add(1, std::memory_order_seq_cst);
        while (drainLocked_.exchange(true, std::memory_order_acquire))
            parked_.wait_for(lock, std::chrono::milliseconds(1));
        sleepers_.fetch_sub(1, std::memory_order_relaxed);
    }

    void unlockDrain() {
        owner_.store(nullptr, std::memory_order_relaxed);
        drainLocked_.store(false, std::memory_order_release);
        if (sleepers_.load(std::memory_order_relaxed) == 0) [[likely]]
            return;
        wakeSleeper();
    }
    [[gnu::noinline]] void wakeSleeper() {
        std::lock_guard lock(parkMutex_);
        parked_.notify_one();
    }

    // Runs the events queued by sends from inside deliveries, then lets go of what was retired meanwhile.
    void runQueued() {
        if (reentrant_.empty() && !hasRetired_.load(std::memory_order_relaxed)) [[likely]]
            return;
        runQueuedSlow();
    }
    [[gnu::noinline]] void runQueuedSlow() {
        for (;;) {
            while (!reentrant_.empty()) {
                auto event = std::move(reentrant_.front());
                reentrant_.pop_front();
                if (event.completion) {
                    deliverCompletion();
                } else if (event.owed) {
                    deliverLatest(*event.owed);
                } else {
                    deliverValue(std::move(*event.value));
                }
            }
            if (!hasRetired_.load(std::memory_order_relaxed)) break;
            std::unique_lock lock(mutex_);
            auto retired = takeRetired();
            lock.unlock();
            releaseAll(retired);
        }
    }

    // Runs under the drain lock only.
    void deliverValue(Output value) {
        if (keepsLatest_) {
            std::lock_guard lock(mutex_);
            if (completion_) return;
            value_ = value;
            drainLatest_ = value;
        }
        const auto* conduits = list_.load();
        if (!conduits) return;
        const auto count = conduits->size();
        for (std::size_t index = 0; index + 1 < count; ++index) (*conduits)[index]->offer(value);
        if (count > 0) (*conduits)[count - 1]->offer(std::move(value));
    }
    void deliverLatest(Conduit& conduit) {
        if (!conduit.owesLatest_ || conduit.terminated_.load(std::memory_order_acquire) || !drainLatest_) return;
        if (!conduit.demand_.take()) return;
        conduit.owesLatest_ = false;
        conduit.deliver(*drainLatest_);
    }
    void deliverCompletion() {
        std::unique_lock lock(mutex_);
        if (completionDelivered_) return;
        completionDelivered_ = true;
        const auto conduits = std::exchange(listOwner_, nullptr);
        list_.store(nullptr);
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
        lock.unlock();
        for (const auto& conduit : ready) conduit->finish(completion);
    }

    // A subscriber asked for more: if it is owed the latest value, deliver it now.
    void flush(Conduit& conduit) {
        auto owed = conduit.shared_from_this();
        const auto self = currentThread();
        if (owner_.load(std::memory_order_relaxed) == self) {
            reentrant_.push_back(Event{std::nullopt, std::move(owed), false});
            return;
        }
        DrainLock held(*this, self);
        deliverLatest(conduit);
        runQueued();
    }

    void detach(Conduit& conduit) {
        std::unique_lock lock(mutex_);
        if (!listOwner_) return;
        auto conduits = std::make_shared<List>();
        std::shared_ptr<Conduit> removed;
        for (const auto& candidate : *listOwner_) {
            if (candidate.get() == &conduit) {
                removed = candidate;
            } else {
                conduits->push_back(candidate);
            }
        }
        if (!removed) return;
        auto dropped = replaceList(std::move(conduits), std::move(removed));
        lock.unlock();
        releaseAll(dropped);
    }

    struct Dropped {
        std::vector<std::shared_ptr<const List>> lists;
        std::vector<std::shared_ptr<Conduit>> conduits;
        void clear() {
            conduits.clear();
            lists.clear();
        }
    };

    // Under the mutex: publishes a new list. What a drain may still be reading is kept for later;
    // the rest is returned to be let go outside the mutex.
    Dropped replaceList(std::shared_ptr<const List> conduits, std::shared_ptr<Conduit> removed) {
        list_.store(conduits.get());
        auto old = std::exchange(listOwner_, std::move(conduits));
        if (drainLocked_.load()) {
            if (old) retired_.lists.push_back(std::move(old));
            if (removed) retired_.conduits.push_back(std::move(removed));
            hasRetired_.store(true, std::memory_order_relaxed);
            return {};
        }
        // No drain runs now, and any that ran before has let go of every retired list.
        auto dropped = takeRetired();
        if (old) dropped.lists.push_back(std::move(old));
        if (removed) dropped.conduits.push_back(std::move(removed));
        return dropped;
    }
    Dropped takeRetired() {
        hasRetired_.store(false, std::memory_order_relaxed);
        return std::exchange(retired_, Dropped{});
    }
    // Outside the mutex and with no drain reading these.
    static void releaseAll(Dropped& dropped) {
        for (const auto& conduit : dropped.conduits) conduit->downstream_ = nullptr;
        dropped.clear();
    }

    const bool keepsLatest_;
    std::atomic<bool> drainLocked_{false};
    std::atomic<int> sleepers_{0};  // senders asleep waiting for the drain lock
    std::mutex parkMutex_;
    std::condition_variable parked_;
    std::atomic<const void*> owner_{nullptr};
    std::atomic<const List*> list_{nullptr};
    std::atomic<bool> completed_{false};
    std::atomic<bool> hasRetired_{false};
    std::deque<Event> reentrant_;        // drain lock only
    std::optional<Output> drainLatest_;  // drain lock only: the value delivered last

    mutable std::mutex mutex_;
    std::optional<Output> value_;
    std::shared_ptr<const List> listOwner_;
    std::optional<Completion<Failure>> completion_;
    bool completionDelivered_ = false;
    Dropped retired_;
};

}  // namespace quoril::detail
