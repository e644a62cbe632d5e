#pragma once

#include "Platform/Reactive/Operator.hpp"

#include <exception>
#include <optional>
#include <type_traits>

namespace quoril {

namespace detail {

// As map, for a transform that may throw: the first error fails the stream and cancels the upstream.
template <class Input, class InputFailure, class Output, class Transform>
class TryMapSubscriber final : public ForwardingSubscriber<Input, InputFailure, Output, std::exception_ptr> {
public:
    using Base = ForwardingSubscriber<Input, InputFailure, Output, std::exception_ptr>;

    TryMapSubscriber(std::shared_ptr<Subscriber<Output, std::exception_ptr>> downstream, Transform transform)
        : Base(std::move(downstream)), transform_(std::move(transform)) {}

    // Calls into a subscriber never overlap, so the members need no lock.
    void receiveSubscription(std::shared_ptr<Subscription> subscription) override {
        upstream_ = subscription;
        Base::receiveSubscription(std::move(subscription));
    }
    Demand receive(Input value) override {
        if (failed_) return Demand::none();
        std::optional<Output> output;
        try {
            output.emplace(transform_(std::move(value)));
        } catch (...) {
            failed_ = true;
            auto upstream = std::move(upstream_);
            if (upstream) upstream->cancel();
            this->downstream_->receiveCompletion(Completion<std::exception_ptr>::failure(std::current_exception()));
            return Demand::none();
        }
        return this->downstream_->receive(std::move(*output));
    }
    void receiveCompletion(Completion<InputFailure> completion) override {
        if (failed_) return;
        upstream_ = nullptr;
        Base::receiveCompletion(std::move(completion));
    }

private:
    Transform transform_;
    std::shared_ptr<Subscription> upstream_;
    bool failed_ = false;
};

}  // namespace detail

template <class Transform>
struct TryMapOperator {
    Transform transform;

    template <class Input, class Failure>
    auto operator()(AnyPublisher<Input, Failure> upstream) const {
        static_assert(std::is_same_v<Failure, std::exception_ptr> || std::is_same_v<Failure, Never>,
                      "tryMap fails with std::exception_ptr");
        using Output = std::decay_t<std::invoke_result_t<const Transform&, Input>>;
        return makeOperator<Output, std::exception_ptr>(std::move(upstream), [transform = transform](auto downstream) {
            return std::make_shared<detail::TryMapSubscriber<Input, Failure, Output, Transform>>(std::move(downstream),
                                                                                                 transform);
        });
    }
};

// Sends transform(value) for each value; an error the transform throws fails the stream with that error
// and cancels the upstream.
template <class Transform>
TryMapOperator<std::decay_t<Transform>> tryMap(Transform&& transform) {
    return {std::forward<Transform>(transform)};
}

}  // namespace quoril
