#pragma once

#include "Platform/Reactive/Sink.hpp"

#include <type_traits>
#include <utility>

namespace quoril::CombineExtensions {

// sink() with the value handler first.
template <class OnValue, class OnCompletion>
auto sinkReceiveValue(OnValue&& receiveValue, OnCompletion&& receiveCompletion) {
    return sink(std::forward<OnCompletion>(receiveCompletion), std::forward<OnValue>(receiveValue));
}

template <class OnCompletion>
struct SinkReceiveCompletionOperator {
    OnCompletion receiveCompletion;

    template <class Output, class Failure>
    requires std::is_empty_v<Output> AnyCancellable operator()(AnyPublisher<Output, Failure> upstream) const {
        return std::move(upstream) | sink(receiveCompletion, [](const Output&) {});
    }
};

// sink() for publishers whose values carry nothing: only the completion matters.
template <class OnCompletion>
SinkReceiveCompletionOperator<std::decay_t<OnCompletion>> sinkReceiveCompletion(OnCompletion&& receiveCompletion) {
    return {std::forward<OnCompletion>(receiveCompletion)};
}

}  // namespace quoril::CombineExtensions
