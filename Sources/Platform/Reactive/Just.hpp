#pragma once

#include "Platform/Reactive/Publisher.hpp"

#include <atomic>
#include <mutex>

namespace quoril {

// Sends one value on the first positive demand, then finishes.
template <class OutputType>
class Just final : public Publisher<OutputType, Never> {
public:
    using Output = OutputType;
    explicit Just(Output value) : value_(std::move(value)) {}

    void receive(std::shared_ptr<Subscriber<Output, Never>> subscriber) override {
        auto subscription = std::make_shared<Inner>(value_, subscriber);
        subscriber->receiveSubscription(std::move(subscription));
    }

private:
    class Inner final : public Subscription {
    public:
        Inner(Output value, std::shared_ptr<Subscriber<Output, Never>> downstream)
            : value_(std::move(value)), downstream_(std::move(downstream)) {}
        void request(Demand demand) override {
            if (demand.isNone()) return;
            std::shared_ptr<Subscriber<Output, Never>> downstream;
            {
                std::lock_guard lock(mutex_);
                downstream = std::move(downstream_);
            }
            if (!downstream) return;
            downstream->receive(std::move(value_));
            // Cancelled from inside the receive: nothing more.
            if (cancelled_.load(std::memory_order_acquire)) return;
            downstream->receiveCompletion(Completion<Never>::finished());
        }
        void cancel() override {
            cancelled_.store(true, std::memory_order_release);
            std::lock_guard lock(mutex_);
            downstream_ = nullptr;
        }

    private:
        std::mutex mutex_;
        std::atomic<bool> cancelled_{false};
        Output value_;
        std::shared_ptr<Subscriber<Output, Never>> downstream_;
    };

    Output value_;
};

}  // namespace quoril
