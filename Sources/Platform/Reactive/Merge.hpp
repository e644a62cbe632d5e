#pragma once

#include "Platform/Reactive/MergeCore.hpp"

#include <vector>

namespace quoril {

namespace detail {

template <class Output, class Failure>
class MergePublisher final : public Publisher<Output, Failure> {
public:
    explicit MergePublisher(std::vector<AnyPublisher<Output, Failure>> inputs) : inputs_(std::move(inputs)) {}

    void receive(std::shared_ptr<Subscriber<Output, Failure>> subscriber) override {
        auto core = std::make_shared<MergeCore<Output, Failure>>(subscriber, false);
        subscriber->receiveSubscription(core);
        for (const auto& input : inputs_) core->add(input);
        core->sourceFinished();
    }

private:
    std::vector<AnyPublisher<Output, Failure>> inputs_;
};

}  // namespace detail

template <class Output, class Failure>
struct MergeOperator {
    std::vector<AnyPublisher<Output, Failure>> others;

    AnyPublisher<Output, Failure> operator()(AnyPublisher<Output, Failure> upstream) const {
        auto inputs = others;
        inputs.insert(inputs.begin(), std::move(upstream));
        return std::make_shared<detail::MergePublisher<Output, Failure>>(std::move(inputs));
    }
};

// `a | merge(b, c, ...)`: the values of all inputs as they come; finishes when all have finished.
template <PublisherSource First, PublisherSource... Rest>
auto merge(First&& first, Rest&&... rest) {
    using Erased = ErasedPublisherOf<First>;
    return MergeOperator<typename Erased::Output, typename Erased::Failure>{
        {eraseToAnyPublisher(std::forward<First>(first)), Erased(eraseToAnyPublisher(std::forward<Rest>(rest)))...}};
}

}  // namespace quoril
