#pragma once

#include "Platform/Reactive/Operator.hpp"

namespace quoril {

namespace detail {

template <class Input, class Failure, class Predicate>
class FilterSubscriber final : public ForwardingSubscriber<Input, Failure, Input> {
public:
    FilterSubscriber(std::shared_ptr<Subscriber<Input, Failure>> downstream, Predicate predicate)
        : ForwardingSubscriber<Input, Failure, Input>(std::move(downstream)), predicate_(std::move(predicate)) {}
    Demand receive(Input value) override {
        if (!predicate_(value)) return Demand::max(1);
        return this->downstream_->receive(std::move(value));
    }

private:
    Predicate predicate_;
};

}  // namespace detail

template <class Predicate>
struct FilterOperator {
    Predicate predicate;

    template <class Input, class Failure>
    AnyPublisher<Input, Failure> operator()(AnyPublisher<Input, Failure> upstream) const {
        return makeOperator<Input, Failure>(std::move(upstream), [predicate = predicate](auto downstream) {
            return std::make_shared<detail::FilterSubscriber<Input, Failure, Predicate>>(std::move(downstream),
                                                                                         predicate);
        });
    }
};

// Lets through the values for which the predicate holds; a dropped value uses none of the demand.
template <class Predicate>
FilterOperator<std::decay_t<Predicate>> filter(Predicate&& predicate) {
    return {std::forward<Predicate>(predicate)};
}

}  // namespace quoril
