#pragma once

#include "Platform/Reactive/AnyPublisher.hpp"
#include "Platform/Reactive/ForwardingSubscriber.hpp"

#include <functional>
#include <memory>

namespace quoril {

// How operators are built: the publisher keeps its upstream and a function that, for each new
// subscriber, makes the subscriber that attaches to the upstream on its behalf (usually a
// ForwardingSubscriber, or an object that is at once the upstream's subscriber and the downstream's
// subscription). Operator functions return a small function object taking an AnyPublisher, so that
// `publisher | op` works; see Map.hpp for the shortest example.
template <class Input, class InputFailure, class Output, class OutputFailure>
class OperatorPublisher final : public Publisher<Output, OutputFailure> {
public:
    using Attach = std::function<std::shared_ptr<Subscriber<Input, InputFailure>>(
        std::shared_ptr<Subscriber<Output, OutputFailure>>)>;

    OperatorPublisher(AnyPublisher<Input, InputFailure> upstream, Attach attach)
        : upstream_(std::move(upstream)), attach_(std::move(attach)) {}

    void receive(std::shared_ptr<Subscriber<Output, OutputFailure>> subscriber) override {
        upstream_.subscribe(attach_(std::move(subscriber)));
    }

private:
    AnyPublisher<Input, InputFailure> upstream_;
    Attach attach_;
};

template <class Output, class OutputFailure, class Input, class InputFailure, class Attach>
AnyPublisher<Output, OutputFailure> makeOperator(AnyPublisher<Input, InputFailure> upstream, Attach&& attach) {
    return std::make_shared<OperatorPublisher<Input, InputFailure, Output, OutputFailure>>(
        std::move(upstream), std::forward<Attach>(attach));
}

}  // namespace quoril
