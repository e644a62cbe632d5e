#pragma once

#include "Platform/Reactive/Operator.hpp"

#include <mutex>

namespace quoril {

// Hooks called as events pass, before they move on; any of them may be left empty.
template <class Output, class Failure = std::exception_ptr>
struct EventHandlers {
    std::function<void(const std::shared_ptr<Subscription>&)> receiveSubscription = {};
    std::function<void(const Output&)> receiveOutput = {};
    std::function<void(const Completion<Failure>&)> receiveCompletion = {};
    std::function<void()> receiveCancel = {};
    std::function<void(Demand)> receiveRequest = {};
};

namespace detail {

template <class Output, class Failure>
class HandleEventsSubscription final : public Subscriber<Output, Failure>,
                                       public Subscription,
                                       public std::enable_shared_from_this<HandleEventsSubscription<Output, Failure>> {
public:
    HandleEventsSubscription(std::shared_ptr<Subscriber<Output, Failure>> downstream,
                             EventHandlers<Output, Failure> handlers)
        : handlers_(std::move(handlers)), downstream_(std::move(downstream)) {}

    void receiveSubscription(std::shared_ptr<Subscription> subscription) override {
        if (handlers_.receiveSubscription) handlers_.receiveSubscription(subscription);
        std::shared_ptr<Subscriber<Output, Failure>> downstream;
        {
            std::lock_guard lock(mutex_);
            upstream_ = std::move(subscription);
            downstream = downstream_;
        }
        if (downstream) downstream->receiveSubscription(this->shared_from_this());
    }
    Demand receive(Output value) override {
        if (handlers_.receiveOutput) handlers_.receiveOutput(value);
        auto downstream = currentDownstream();
        return downstream ? downstream->receive(std::move(value)) : Demand::none();
    }
    void receiveCompletion(Completion<Failure> completion) override {
        if (handlers_.receiveCompletion) handlers_.receiveCompletion(completion);
        std::shared_ptr<Subscriber<Output, Failure>> downstream;
        {
            std::lock_guard lock(mutex_);
            upstream_ = nullptr;
            downstream = std::move(downstream_);
        }
        if (downstream) downstream->receiveCompletion(std::move(completion));
    }
    void request(Demand demand) override {
        if (handlers_.receiveRequest) handlers_.receiveRequest(demand);
        if (auto subscription = upstream()) subscription->request(demand);
    }
    void cancel() override {
        std::shared_ptr<Subscription> upstream;
        std::shared_ptr<Subscriber<Output, Failure>> downstream;
        {
            std::lock_guard lock(mutex_);
            upstream = std::move(upstream_);
            downstream = std::move(downstream_);
        }
        if (!upstream) return;
        if (handlers_.receiveCancel) handlers_.receiveCancel();
        upstream->cancel();
    }

private:
    std::shared_ptr<Subscription> upstream() {
        std::lock_guard lock(mutex_);
        return upstream_;
    }
    std::shared_ptr<Subscriber<Output, Failure>> currentDownstream() {
        std::lock_guard lock(mutex_);
        return downstream_;
    }

    const EventHandlers<Output, Failure> handlers_;
    std::mutex mutex_;
    std::shared_ptr<Subscriber<Output, Failure>> downstream_;  // let go on cancel and at the completion
    std::shared_ptr<Subscription> upstream_;
};

}  // namespace detail

template <class Output, class Failure>
struct HandleEventsOperator {
    EventHandlers<Output, Failure> handlers;

    AnyPublisher<Output, Failure> operator()(AnyPublisher<Output, Failure> upstream) const {
        return makeOperator<Output, Failure>(std::move(upstream), [handlers = handlers](auto downstream) {
            return std::make_shared<detail::HandleEventsSubscription<Output, Failure>>(std::move(downstream), handlers);
        });
    }
};

// `publisher | handleEvents<int>({.receiveCompletion = ...})`
template <class Output, class Failure = std::exception_ptr>
HandleEventsOperator<Output, Failure> handleEvents(EventHandlers<Output, Failure> handlers) {
    return {std::move(handlers)};
}

}  // namespace quoril
