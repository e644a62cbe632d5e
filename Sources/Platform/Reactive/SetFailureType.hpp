#pragma once

#include "Platform/Reactive/AnyPublisher.hpp"

namespace quoril {

template <class Failure>
struct SetFailureTypeOperator {
    template <class Output>
    AnyPublisher<Output, Failure> operator()(AnyPublisher<Output, Never> upstream) const {
        return AnyPublisher<Output, Failure>(std::move(upstream));
    }
};

// Gives a publisher that cannot fail the failure type of the publishers it is joined with.
template <class Failure = std::exception_ptr>
SetFailureTypeOperator<Failure> setFailureType() {
    return {};
}

}  // namespace quoril
