#pragma once

#include "Platform/Reactive/FlatMap.hpp"

namespace quoril {

struct SwitchToLatestOperator {
    template <class Output, class Failure, class OuterFailure>
    requires std::same_as<OuterFailure, Failure> || std::same_as<OuterFailure, Never> AnyPublisher<Output, Failure>
    operator()(AnyPublisher<AnyPublisher<Output, Failure>, OuterFailure> upstream) const {
        return std::make_shared<detail::FlatMapPublisher<AnyPublisher<Output, Failure>, OuterFailure, Output, Failure>>(
            std::move(upstream), [](AnyPublisher<Output, Failure> inner) { return inner; }, true);
    }
};

// On a publisher of publishers: sends the values of the newest inner publisher only; a new one cancels
// the one before. Finishes when the outer publisher and the current inner one have finished.
inline SwitchToLatestOperator switchToLatest() {
    return {};
}

}  // namespace quoril
