#pragma once

#include "Platform/Reactive/ConnectablePublisher.hpp"

#include <memory>

namespace quoril::CombineExtensions {

// A type-erased connectable publisher: subscribing and connecting go to the wrapped one.
template <class Output, class Failure>
class AnyConnectablePublisher final : public ConnectablePublisher<Output, Failure> {
public:
    explicit AnyConnectablePublisher(std::shared_ptr<ConnectablePublisher<Output, Failure>> wrapped)
        : wrapped_(std::move(wrapped)) {}

    void receive(std::shared_ptr<Subscriber<Output, Failure>> subscriber) override {
        wrapped_->receive(std::move(subscriber));
    }
    AnyCancellable connect() override { return wrapped_->connect(); }

private:
    std::shared_ptr<ConnectablePublisher<Output, Failure>> wrapped_;
};

template <class Output, class Failure>
std::shared_ptr<AnyConnectablePublisher<Output, Failure>> eraseToAnyConnectablePublisher(
    std::shared_ptr<ConnectablePublisher<Output, Failure>> publisher) {
    return std::make_shared<AnyConnectablePublisher<Output, Failure>>(std::move(publisher));
}

}  // namespace quoril::CombineExtensions
