#pragma once

#include "Platform/Reactive/ConnectablePublisher.hpp"
#include "Platform/Reactive/Subject.hpp"

#include <mutex>

namespace quoril {

namespace detail {

template <class Output, class Failure>
class MulticastPublisher final : public ConnectablePublisher<Output, Failure>,
                                 public std::enable_shared_from_this<MulticastPublisher<Output, Failure>> {
public:
    MulticastPublisher(AnyPublisher<Output, Failure> upstream, std::shared_ptr<Subject<Output, Failure>> subject)
        : upstream_(std::move(upstream)), subject_(std::move(subject)) {}

    void receive(std::shared_ptr<Subscriber<Output, Failure>> subscriber) override {
        subject_->receive(std::move(subscriber));
    }

    // While connected, a second connect does nothing and returns an empty token.
    AnyCancellable connect() override {
        auto connection = std::make_shared<SubjectSubscriber<Output, Failure>>(subject_);
        {
            std::lock_guard lock(mutex_);
            if (connection_) return AnyCancellable();
            connection_ = connection;
        }
        upstream_.subscribe(connection);
        return AnyCancellable([weak = this->weak_from_this(), connection] {
            if (auto self = weak.lock()) self->disconnect(connection);
            connection->cancel();
        });
    }

private:
    void disconnect(const std::shared_ptr<SubjectSubscriber<Output, Failure>>& connection) {
        std::lock_guard lock(mutex_);
        if (connection_ == connection) connection_ = nullptr;
    }

    AnyPublisher<Output, Failure> upstream_;
    const std::shared_ptr<Subject<Output, Failure>> subject_;
    std::mutex mutex_;
    std::shared_ptr<SubjectSubscriber<Output, Failure>> connection_;
};

}  // namespace detail

template <class Output, class Failure>
struct MulticastOperator {
    std::shared_ptr<Subject<Output, Failure>> subject;

    std::shared_ptr<ConnectablePublisher<Output, Failure>> operator()(AnyPublisher<Output, Failure> upstream) const {
        return std::make_shared<detail::MulticastPublisher<Output, Failure>>(std::move(upstream), subject);
    }
};

// Subscribers attach to the subject; connect() subscribes the subject to the upstream, once for all.
template <class S>
requires std::derived_from<S, Subject<typename S::Output, typename S::Failure>>
    MulticastOperator<typename S::Output, typename S::Failure> multicast(std::shared_ptr<S> subject) {
    return {std::move(subject)};
}

}  // namespace quoril
