#pragma once

#include "Platform/Reactive/MergeCore.hpp"

#include <type_traits>

namespace quoril {

namespace detail {

// The subscriber on the outer upstream of flatMap and switchToLatest: it turns each value into an inner
// publisher and hands it to the core.
template <class Input, class InputFailure, class Output, class Failure>
class InnerSource final : public Subscriber<Input, InputFailure> {
public:
    using Transform = std::function<AnyPublisher<Output, Failure>(Input)>;
    InnerSource(std::shared_ptr<MergeCore<Output, Failure>> core, Transform transform)
        : core_(std::move(core)), transform_(std::move(transform)) {}

    void receiveSubscription(std::shared_ptr<Subscription> subscription) override {
        core_->attachSource(std::move(subscription));
    }
    Demand receive(Input value) override {
        core_->add(transform_(std::move(value)));
        return Demand::none();
    }
    void receiveCompletion(Completion<InputFailure> completion) override {
        if (completion.isFinished()) {
            core_->sourceFinished();
        } else {
            core_->finish(withFailureType<Failure>(std::move(completion)));
        }
    }

private:
    const std::shared_ptr<MergeCore<Output, Failure>> core_;
    const Transform transform_;
};

template <class Input, class InputFailure, class Output, class Failure>
class FlatMapPublisher final : public Publisher<Output, Failure> {
public:
    using Transform = typename InnerSource<Input, InputFailure, Output, Failure>::Transform;
    FlatMapPublisher(AnyPublisher<Input, InputFailure> upstream, Transform transform, bool switching)
        : upstream_(std::move(upstream)), transform_(std::move(transform)), switching_(switching) {}

    void receive(std::shared_ptr<Subscriber<Output, Failure>> subscriber) override {
        auto core = std::make_shared<MergeCore<Output, Failure>>(subscriber, switching_);
        subscriber->receiveSubscription(core);
        upstream_.subscribe(std::make_shared<InnerSource<Input, InputFailure, Output, Failure>>(core, transform_));
    }

private:
    AnyPublisher<Input, InputFailure> upstream_;
    Transform transform_;
    bool switching_;
};

}  // namespace detail

template <class Transform>
struct FlatMapOperator {
    Transform transform;

    template <class Input, class InputFailure>
    auto operator()(AnyPublisher<Input, InputFailure> upstream) const {
        using Inner = ErasedPublisherOf<std::invoke_result_t<const Transform&, Input>>;
        using Output = typename Inner::Output;
        using Failure = typename Inner::Failure;
        static_assert(std::is_same_v<InputFailure, Failure> || std::is_same_v<InputFailure, Never>,
                      "flatMap: the upstream must fail like the inner publishers, or never");
        auto erased = erasingResult<Input>(transform);
        return AnyPublisher<Output, Failure>(
            std::make_shared<detail::FlatMapPublisher<Input, InputFailure, Output, Failure>>(std::move(upstream),
                                                                                             std::move(erased), false));
    }
};

// Subscribes to transform(value) for every value and merges what all of them send.
template <class Transform>
FlatMapOperator<std::decay_t<Transform>> flatMap(Transform&& transform) {
    return {std::forward<Transform>(transform)};
}

}  // namespace quoril
