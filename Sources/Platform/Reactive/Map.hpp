#pragma once

#include "Platform/Reactive/Operator.hpp"

#include <type_traits>

namespace quoril {

namespace detail {

// Holds the transform itself rather than a std::function, so that it inlines into receive: this is
// the hot path of every chain.
template <class Input, class Output, class Failure, class Transform>
class MapSubscriber final : public ForwardingSubscriber<Input, Failure, Output> {
public:
    MapSubscriber(std::shared_ptr<Subscriber<Output, Failure>> downstream, Transform transform)
        : ForwardingSubscriber<Input, Failure, Output>(std::move(downstream)), transform_(std::move(transform)) {}
    Demand receive(Input value) override { return this->downstream_->receive(transform_(std::move(value))); }

private:
    Transform transform_;
};

}  // namespace detail

template <class Transform>
struct MapOperator {
    Transform transform;

    template <class Input, class Failure>
    auto operator()(AnyPublisher<Input, Failure> upstream) const {
        using Output = std::decay_t<std::invoke_result_t<const Transform&, Input>>;
        return makeOperator<Output, Failure>(std::move(upstream), [transform = transform](auto downstream) {
            return std::make_shared<detail::MapSubscriber<Input, Output, Failure, Transform>>(std::move(downstream),
                                                                                              transform);
        });
    }
};

// Sends transform(value) for each value. The transform must not throw: use tryMap for one that may.
template <class Transform>
MapOperator<std::decay_t<Transform>> map(Transform&& transform) {
    return {std::forward<Transform>(transform)};
}

}  // namespace quoril
