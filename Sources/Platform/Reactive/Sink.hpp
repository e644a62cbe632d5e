#pragma once

#include "Platform/Reactive/AnyCancellable.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace quoril {

// The subscriber behind sink(): requests unlimited, calls the handlers, and lets go of them after the
// completion. Cancelling it cancels the upstream subscription; no handler runs after that. The value
// handler is held as is, not as a std::function, so that it inlines into receive.
template <class Input, class Failure, class OnValue>
class Sink final : public Subscriber<Input, Failure>, public Cancellable {
public:
    Sink(std::function<void(Completion<Failure>)> receiveCompletion, OnValue receiveValue)
        : receiveCompletion_(std::move(receiveCompletion)), receiveValue_(std::move(receiveValue)) {}

    void receiveSubscription(std::shared_ptr<Subscription> subscription) override {
        {
            std::lock_guard lock(mutex_);
            if (!subscription_ && !done_.load(std::memory_order_relaxed)) {
                subscription_ = subscription;
                subscription = nullptr;
            }
        }
        if (subscription) {
            subscription->cancel();
            return;
        }
        requestUnlimited();
    }

    Demand receive(Input value) override {
        if (!done_.load(std::memory_order_acquire) && receiveValue_) (*receiveValue_)(std::move(value));
        return Demand::none();
    }

    void receiveCompletion(Completion<Failure> completion) override {
        {
            std::lock_guard lock(mutex_);
            if (done_.exchange(true, std::memory_order_acq_rel)) return;
            subscription_ = nullptr;
        }
        // Calls into a subscriber never overlap, so no receive is running while the handlers go.
        receiveValue_.reset();
        auto handler = std::move(receiveCompletion_);
        if (handler) handler(std::move(completion));
    }

    void cancel() override {
        std::shared_ptr<Subscription> subscription;
        {
            std::lock_guard lock(mutex_);
            done_.store(true, std::memory_order_release);
            subscription = std::move(subscription_);
        }
        if (subscription) subscription->cancel();
    }

private:
    void requestUnlimited() {
        std::shared_ptr<Subscription> subscription;
        {
            std::lock_guard lock(mutex_);
            subscription = subscription_;
        }
        if (subscription) subscription->request(Demand::unlimited());
    }

    std::mutex mutex_;
    std::atomic<bool> done_{false};
    std::shared_ptr<Subscription> subscription_;
    std::function<void(Completion<Failure>)> receiveCompletion_;
    std::optional<OnValue> receiveValue_;
};

template <class OnCompletion, class OnValue>
struct SinkOperator {
    OnCompletion receiveCompletion;
    OnValue receiveValue;

    template <class Output, class Failure>
    AnyCancellable operator()(AnyPublisher<Output, Failure> upstream) const {
        std::function<void(Completion<Failure>)> onCompletion;
        if constexpr (!std::is_same_v<OnCompletion, std::nullptr_t>) {
            onCompletion = receiveCompletion;
        } else {
            static_assert(std::is_same_v<Failure, Never>,
                          "sink without a completion handler is only for publishers that cannot fail");
        }
        auto sink = std::make_shared<Sink<Output, Failure, OnValue>>(std::move(onCompletion), receiveValue);
        upstream.subscribe(sink);
        return AnyCancellable(std::shared_ptr<Cancellable>(std::move(sink)));
    }
};

// Subscribes with unlimited demand; the token cancels the subscription when cancelled or released.
template <class OnCompletion, class OnValue>
SinkOperator<std::decay_t<OnCompletion>, std::decay_t<OnValue>> sink(OnCompletion&& receiveCompletion,
                                                                     OnValue&& receiveValue) {
    return {std::forward<OnCompletion>(receiveCompletion), std::forward<OnValue>(receiveValue)};
}
// Only for publishers that cannot fail.
template <class OnValue>
SinkOperator<std::nullptr_t, std::decay_t<OnValue>> sink(OnValue&& receiveValue) {
    return {nullptr, std::forward<OnValue>(receiveValue)};
}

}  // namespace quoril
