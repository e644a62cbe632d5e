#pragma once

#include "Platform/Reactive/Autoconnect.hpp"
#include "Platform/Reactive/CompactMap.hpp"
#include "Platform/Reactive/CurrentValueSubject.hpp"
#include "Platform/Reactive/Map.hpp"
#include "Platform/Reactive/Multicast.hpp"

#include <optional>

namespace quoril::CombineExtensions {

struct MulticastLatestOperator {
    template <class Output, class Failure>
    AnyPublisher<Output, Failure> operator()(AnyPublisher<Output, Failure> upstream) const {
        return std::move(upstream) | map([](Output value) { return std::optional<Output>(std::move(value)); }) |
               multicast(CurrentValueSubject<std::optional<Output>, Failure>::make(std::nullopt)) | autoconnect() |
               compactMap([](std::optional<Output> value) { return value; });
    }
};

// Shares one upstream subscription, made when the first subscriber attaches, among all subscribers; a
// subscriber that attaches after a value receives the latest one at once. Each use makes its own
// connection and latest-value slot.
inline MulticastLatestOperator multicastLatest() {
    return {};
}

}  // namespace quoril::CombineExtensions
