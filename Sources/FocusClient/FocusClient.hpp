#pragma once

#include "Identifier/Identifier.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"

#include <functional>
#include <unordered_set>
#include <vector>

namespace quoril {

// Which items are on screen right now, for background work to consult. All operations may be called
// from any thread. Changes publish the new set while the client's lock is held, on the changing thread:
// a subscriber must not call back into the same client from its receive handler.
struct FocusClient {
    using IDs = std::unordered_set<Identifier>;

    std::function<void(const std::vector<Identifier>&)> insertVisibleItemIDs;
    std::function<void(const std::vector<Identifier>&)> removeVisibleItemIDs;
    std::function<void()> removeAllVisibleItemIDs;
    std::function<IDs()> getVisibleItemIDs;
    // The current set at once, then every stored set (also when a change changed nothing); never completes.
    std::function<AnyPublisher<IDs, Never>()> visibleItemIDs;

    // A new client with its own, empty set.
    static FocusClient production();
};

}  // namespace quoril
