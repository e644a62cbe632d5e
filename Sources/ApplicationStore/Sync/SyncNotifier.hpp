#pragma once

#include "Platform/Async/Task.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"

#include <functional>
#include <string>

namespace quoril::ApplicationStore {

// Whether the sync engine is busy: each piece of sync work sets its own flag under a text key, and the
// combined value is true while any flag is.
struct SyncNotifier {
    using Setter = std::function<void(const std::string& key, bool isSyncing)>;

    // The combined value now, then every change.
    std::function<AnyPublisher<bool, Never>()> isSyncingPublisher;
    std::function<bool()> isSyncing;
    // Callers ask once and keep the setter.
    std::function<Setter()> setIsSyncing;
    // Returns once nothing is syncing (at once when nothing is), or when the waiting task is cancelled.
    std::function<Task<void>()> isNotSyncing;
    // Returns at the first end of a period of syncing that it sees (or when the waiting task is cancelled).
    std::function<Task<void>()> syncingCompletes;

    // A new, independent notifier.
    static SyncNotifier production();
    // Never syncing; the setter does nothing.
    static SyncNotifier noop();
};

}  // namespace quoril::ApplicationStore
