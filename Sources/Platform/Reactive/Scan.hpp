#pragma once

#include "Platform/Reactive/Operator.hpp"

namespace quoril {

namespace detail {

template <class Input, class Output, class Failure>
class ScanSubscriber final : public ForwardingSubscriber<Input, Failure, Output> {
public:
    ScanSubscriber(std::shared_ptr<Subscriber<Output, Failure>> downstream, Output initial,
                   std::function<Output(const Output&, Input)> next)
        : ForwardingSubscriber<Input, Failure, Output>(std::move(downstream)),
          accumulated_(std::move(initial)),
          next_(std::move(next)) {}
    Demand receive(Input value) override {
        accumulated_ = next_(accumulated_, std::move(value));
        return this->downstream_->receive(accumulated_);
    }

private:
    Output accumulated_;
    std::function<Output(const Output&, Input)> next_;
};

}  // namespace detail

template <class Output, class Next>
struct ScanOperator {
    Output initial;
    Next next;

    template <class Input, class Failure>
    AnyPublisher<Output, Failure> operator()(AnyPublisher<Input, Failure> upstream) const {
        return makeOperator<Output, Failure>(
            std::move(upstream),
            [initial = initial, next = std::function<Output(const Output&, Input)>(next)](auto downstream) {
                return std::make_shared<detail::ScanSubscriber<Input, Output, Failure>>(std::move(downstream), initial,
                                                                                        next);
            });
    }
};

// Sends next(accumulated, value) for each value, starting from initial; each subscription starts afresh.
template <class Output, class Next>
ScanOperator<std::decay_t<Output>, std::decay_t<Next>> scan(Output&& initial, Next&& next) {
    return {std::forward<Output>(initial), std::forward<Next>(next)};
}

}  // namespace quoril
