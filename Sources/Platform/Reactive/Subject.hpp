#pragma once

#include "Platform/Reactive/AnyCancellable.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"

#include <atomic>
#include <mutex>

namespace quoril {

// A publisher that code sends into. Subjects are shared objects, made by their make() factories.
template <class OutputType, class FailureType>
class Subject : public Publisher<OutputType, FailureType> {
public:
    virtual void send(OutputType value) = 0;
    virtual void send(Completion<FailureType> completion) = 0;
    // The subject is itself subscribed to an upstream: it asks it for unlimited demand.
    virtual void send(std::shared_ptr<Subscription> subscription) = 0;
};

namespace detail {

// Feeds an upstream into a subject; the subject stays alive while this is attached.
template <class Output, class Failure>
class SubjectSubscriber final : public Subscriber<Output, Failure>, public Cancellable {
public:
    explicit SubjectSubscriber(std::shared_ptr<Subject<Output, Failure>> subject) : subject_(std::move(subject)) {}

    void receiveSubscription(std::shared_ptr<Subscription> subscription) override {
        {
            std::lock_guard lock(mutex_);
            if (upstream_ || done_.load(std::memory_order_relaxed)) {
                subscription->cancel();
                return;
            }
            upstream_ = subscription;
        }
        subject_->send(std::move(subscription));
    }
    Demand receive(Output value) override {
        if (!done_.load(std::memory_order_acquire)) subject_->send(std::move(value));
        return Demand::none();
    }
    void receiveCompletion(Completion<Failure> completion) override {
        {
            std::lock_guard lock(mutex_);
            if (done_.exchange(true)) return;
            upstream_ = nullptr;
        }
        subject_->send(std::move(completion));
    }
    void cancel() override {
        std::shared_ptr<Subscription> upstream;
        {
            std::lock_guard lock(mutex_);
            done_.store(true);
            upstream = std::move(upstream_);
        }
        if (upstream) upstream->cancel();
    }

private:
    std::mutex mutex_;
    std::atomic<bool> done_{false};
    std::shared_ptr<Subscription> upstream_;
    const std::shared_ptr<Subject<Output, Failure>> subject_;
};

}  // namespace detail

template <class Output, class Failure>
struct SubscribeSubjectOperator {
    std::shared_ptr<Subject<Output, Failure>> subject;

    template <class UpstreamFailure>
    requires std::same_as<UpstreamFailure, Failure> || std::same_as<UpstreamFailure, Never> AnyCancellable
    operator()(AnyPublisher<Output, UpstreamFailure> upstream) const {
        auto subscriber = std::make_shared<detail::SubjectSubscriber<Output, Failure>>(subject);
        AnyPublisher<Output, Failure>(std::move(upstream)).subscribe(subscriber);
        return AnyCancellable(std::shared_ptr<Cancellable>(std::move(subscriber)));
    }
};

// `publisher | subscribe(subject)`: sends everything the publisher sends into the subject until the
// token is cancelled or released.
template <class S>
requires std::derived_from<S, Subject<typename S::Output, typename S::Failure>>
    SubscribeSubjectOperator<typename S::Output, typename S::Failure> subscribe(std::shared_ptr<S> subject) {
    return {std::move(subject)};
}

}  // namespace quoril
