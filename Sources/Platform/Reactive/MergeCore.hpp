#pragma once

#include "Platform/Reactive/AnyPublisher.hpp"
#include "Platform/Reactive/Outlet.hpp"

#include <cstdint>
#include <map>
#include <mutex>

namespace quoril::detail {

// The subscription behind merge, flatMap and switchToLatest: it runs any number of inner publishers
// into one Outlet. Each inner publisher is asked for the downstream's outstanding demand when it
// arrives, and for every later request, so what waits in the outlet stays bounded. It finishes once the
// source of inner publishers is done and every inner publisher has finished; it fails at the first
// failure and cancels everything else. With switching, a new inner publisher cancels the ones before
// it, and values they still send are dropped.
template <class Output, class Failure>
class MergeCore final : public Subscription, public std::enable_shared_from_this<MergeCore<Output, Failure>> {
public:
    MergeCore(std::shared_ptr<Subscriber<Output, Failure>> downstream, bool switching)
        : outlet_(*this, std::move(downstream)), switching_(switching) {}

    void add(const AnyPublisher<Output, Failure>& inner) {
        std::vector<std::shared_ptr<Subscription>> replaced;
        std::uint64_t id = 0;
        {
            std::lock_guard lock(mutex_);
            if (ended_) return;
            if (switching_) {
                for (auto& [key, subscription] : inners_) {
                    if (subscription) replaced.push_back(std::move(subscription));
                }
                inners_.clear();
            }
            id = ++lastId_;
            inners_.emplace(id, nullptr);
        }
        for (const auto& subscription : replaced) subscription->cancel();
        inner.subscribe(std::make_shared<Inner>(this->shared_from_this(), id));
    }

    // The source of inner publishers (the outer upstream) hands over its subscription.
    void attachSource(std::shared_ptr<Subscription> subscription) {
        {
            std::lock_guard lock(mutex_);
            if (!ended_ && !source_) {
                source_ = subscription;
                subscription = nullptr;
            }
        }
        if (subscription) {
            subscription->cancel();
            return;
        }
        if (auto source = sourceSubscription()) source->request(Demand::unlimited());
    }

    void sourceFinished() {
        bool done = false;
        {
            std::lock_guard lock(mutex_);
            if (ended_) return;
            sourceDone_ = true;
            source_ = nullptr;
            done = inners_.empty();
        }
        if (done) finish(Completion<Failure>::finished());
    }

    void finish(Completion<Failure> completion) {
        end();
        outlet_.complete(std::move(completion));
    }

    void request(Demand demand) override {
        if (demand.isNone()) return;
        std::vector<std::shared_ptr<Subscription>> inners;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [key, subscription] : inners_) {
                if (subscription) inners.push_back(subscription);
            }
        }
        outlet_.request(demand);
        for (const auto& inner : inners) inner->request(demand);
    }
    void cancel() override {
        outlet_.cancel();
        end();
    }

private:
    class Inner final : public Subscriber<Output, Failure> {
    public:
        Inner(std::shared_ptr<MergeCore> parent, std::uint64_t id) : parent_(std::move(parent)), id_(id) {}
        void receiveSubscription(std::shared_ptr<Subscription> subscription) override {
            parent_->attachInner(id_, std::move(subscription));
        }
        Demand receive(Output value) override {
            parent_->receiveInner(id_, std::move(value));
            return Demand::none();
        }
        void receiveCompletion(Completion<Failure> completion) override {
            parent_->completeInner(id_, std::move(completion));
        }

    private:
        const std::shared_ptr<MergeCore> parent_;
        const std::uint64_t id_;
    };

    std::shared_ptr<Subscription> sourceSubscription() {
        std::lock_guard lock(mutex_);
        return source_;
    }

    void attachInner(std::uint64_t id, std::shared_ptr<Subscription> subscription) {
        Demand demand = Demand::none();
        {
            std::lock_guard lock(mutex_);
            const auto entry = inners_.find(id);
            if (entry != inners_.end() && !entry->second) {
                entry->second = subscription;
                demand = outlet_.outstanding();
            } else {
                demand = Demand::none();
            }
        }
        // A switched-away or second subscription is not wanted.
        if (demand.isNone() && !isCurrent(id, subscription)) {
            subscription->cancel();
            return;
        }
        if (!demand.isNone()) subscription->request(demand);
    }

    bool isCurrent(std::uint64_t id, const std::shared_ptr<Subscription>& subscription) {
        std::lock_guard lock(mutex_);
        const auto entry = inners_.find(id);
        return entry != inners_.end() && entry->second == subscription;
    }

    void receiveInner(std::uint64_t id, Output value) {
        {
            std::lock_guard lock(mutex_);
            if (!inners_.contains(id)) return;
            outlet_.enqueue(std::move(value));
        }
        outlet_.drain();
    }

    void completeInner(std::uint64_t id, Completion<Failure> completion) {
        if (!completion.isFinished()) {
            {
                std::lock_guard lock(mutex_);
                if (!inners_.contains(id)) return;
            }
            finish(std::move(completion));
            return;
        }
        bool done = false;
        {
            std::lock_guard lock(mutex_);
            if (inners_.erase(id) == 0 || ended_) return;
            done = sourceDone_ && inners_.empty();
        }
        if (done) finish(Completion<Failure>::finished());
    }

    void end() {
        std::map<std::uint64_t, std::shared_ptr<Subscription>> inners;
        std::shared_ptr<Subscription> source;
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
            inners = std::move(inners_);
            inners_.clear();
            source = std::move(source_);
        }
        if (source) source->cancel();
        for (const auto& [key, subscription] : inners) {
            if (subscription) subscription->cancel();
        }
    }

    Outlet<Output, Failure> outlet_;
    const bool switching_;
    std::mutex mutex_;
    std::map<std::uint64_t, std::shared_ptr<Subscription>> inners_;  // null until the subscription arrives
    std::shared_ptr<Subscription> source_;
    std::uint64_t lastId_ = 0;
    bool sourceDone_ = false;
    bool ended_ = false;
};

}  // namespace quoril::detail
