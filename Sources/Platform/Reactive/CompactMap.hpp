#pragma once

#include "Platform/Reactive/Operator.hpp"

#include <optional>
#include <type_traits>

namespace quoril {

namespace detail {

template <class Input, class Output, class Failure>
class CompactMapSubscriber final : public ForwardingSubscriber<Input, Failure, Output> {
public:
    CompactMapSubscriber(std::shared_ptr<Subscriber<Output, Failure>> downstream,
                         std::function<std::optional<Output>(Input)> transform)
        : ForwardingSubscriber<Input, Failure, Output>(std::move(downstream)), transform_(std::move(transform)) {}
    Demand receive(Input value) override {
        auto output = transform_(std::move(value));
        if (!output) return Demand::max(1);
        return this->downstream_->receive(std::move(*output));
    }

private:
    std::function<std::optional<Output>(Input)> transform_;
};

}  // namespace detail

template <class Transform>
struct CompactMapOperator {
    Transform transform;

    template <class Input, class Failure>
    auto operator()(AnyPublisher<Input, Failure> upstream) const {
        using Output = typename std::decay_t<std::invoke_result_t<const Transform&, Input>>::value_type;
        return makeOperator<Output, Failure>(
            std::move(upstream), [transform = std::function<std::optional<Output>(Input)>(transform)](auto downstream) {
                return std::make_shared<detail::CompactMapSubscriber<Input, Output, Failure>>(std::move(downstream),
                                                                                              transform);
            });
    }
};

// The transform returns an optional: present results are sent, absent ones dropped without using demand.
template <class Transform>
CompactMapOperator<std::decay_t<Transform>> compactMap(Transform&& transform) {
    return {std::forward<Transform>(transform)};
}

}  // namespace quoril
