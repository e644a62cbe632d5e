#pragma once

#include "Platform/Reactive/ConnectablePublisher.hpp"

#include <concepts>
#include <memory>
#include <utility>

namespace quoril::CombineExtensions {

// Hides the concrete type of a connectable publisher while keeping connect() callable. Copies share the
// one wrapped publisher; every effect (what a second connect or a connect before any subscriber does) is
// the wrapped publisher's own.
template <class OutputType, class FailureType>
class AnyConnectablePublisher final : public ConnectablePublisher<OutputType, FailureType> {
public:
    using Output = OutputType;
    using Failure = FailureType;

    explicit AnyConnectablePublisher(std::shared_ptr<ConnectablePublisher<Output, Failure>> publisher)
        : publisher_(std::move(publisher)) {}

    void receive(std::shared_ptr<Subscriber<Output, Failure>> subscriber) override {
        publisher_->receive(std::move(subscriber));
    }
    AnyCancellable connect() override { return publisher_->connect(); }

private:
    std::shared_ptr<ConnectablePublisher<Output, Failure>> publisher_;
};

template <class P>
requires std::derived_from<P, ConnectablePublisher<typename P::Output, typename P::Failure>>
    AnyConnectablePublisher<typename P::Output, typename P::Failure> eraseToAnyConnectablePublisher(
        std::shared_ptr<P> publisher) {
    return AnyConnectablePublisher<typename P::Output, typename P::Failure>(std::move(publisher));
}

struct EraseToAnyConnectablePublisherOperator {};

// `publisher | multicast(subject) | eraseToAnyConnectablePublisher()`
inline EraseToAnyConnectablePublisherOperator eraseToAnyConnectablePublisher() {
    return {};
}

template <class P>
requires std::derived_from<P, ConnectablePublisher<typename P::Output, typename P::Failure>>
    AnyConnectablePublisher<typename P::Output, typename P::Failure>
operator|(std::shared_ptr<P> publisher, EraseToAnyConnectablePublisherOperator) {
    return eraseToAnyConnectablePublisher(std::move(publisher));
}

}  // namespace quoril::CombineExtensions
