#include "ApplicationStore/Sync/SyncNotifier.hpp"

#include "AsyncExtensions/AsyncThrowingFuture.hpp"
#include "Platform/Reactive/AnyCancellable.hpp"
#include "Platform/Reactive/CurrentValueSubject.hpp"
#include "Platform/Reactive/Just.hpp"
#include "Platform/Reactive/RemoveDuplicates.hpp"
#include "Platform/Reactive/Sink.hpp"

#include <map>
#include <mutex>

namespace quoril::ApplicationStore {

namespace {

struct NotifierState {
    std::mutex mutex;
    std::map<std::string, bool> components;
    bool combined = false;
    // Held while sending, so that the value sent last is the one of the latest change of the map (two
    // setters at once cannot publish their values in the opposite order of their changes). Recursive: a
    // subscriber may set a flag from inside its delivery.
    std::recursive_mutex sending;
    std::shared_ptr<CurrentValueSubject<bool, Never>> subject = CurrentValueSubject<bool, Never>::make(false);
};

// Subscribes to the distinct values until `settles` says a value settles the wait; then returns.
Task<void> waitFor(std::shared_ptr<NotifierState> state, std::function<bool(bool)> settles) {
    auto future = AsyncExtensions::AsyncThrowingFuture<void>::make();
    AnyCancellable subscription = state->subject | removeDuplicates() | sink([future, settles](bool value) {
                                      if (settles(value)) future->resolve();
                                  });
    Task<Result<void>> waiting = future->result();
    Result<void> outcome = co_await std::move(waiting);
    (void)outcome;  // a cancelled wait returns all the same
    subscription.cancel();
}

}  // namespace

SyncNotifier SyncNotifier::production() {
    auto state = std::make_shared<NotifierState>();
    SyncNotifier notifier;
    notifier.isSyncingPublisher = [state] { return eraseToAnyPublisher(state->subject | removeDuplicates()); };
    notifier.isSyncing = [state] { return state->subject->value(); };
    notifier.setIsSyncing = [state]() -> Setter {
        return [state](const std::string& key, bool isSyncing) {
            {
                std::lock_guard lock(state->mutex);
                state->components[key] = isSyncing;
                bool any = false;
                for (const auto& [name, flag] : state->components) any = any || flag;
                state->combined = any;
            }
            std::lock_guard sending(state->sending);
            bool latest;
            {
                std::lock_guard lock(state->mutex);
                latest = state->combined;
            }
            state->subject->send(latest);
        };
    };
    notifier.isNotSyncing = [state] { return waitFor(state, [](bool value) { return !value; }); };
    notifier.syncingCompletes = [state] {
        auto seenSyncing = std::make_shared<bool>(false);
        return waitFor(state, [seenSyncing](bool value) {
            if (value) {
                *seenSyncing = true;
                return false;
            }
            return *seenSyncing;
        });
    };
    return notifier;
}

SyncNotifier SyncNotifier::noop() {
    SyncNotifier notifier;
    notifier.isSyncingPublisher = [] { return eraseToAnyPublisher(Just<bool>(false)); };
    notifier.isSyncing = [] { return false; };
    notifier.setIsSyncing = []() -> Setter { return [](const std::string&, bool) {}; };
    notifier.isNotSyncing = []() -> Task<void> { co_return; };
    notifier.syncingCompletes = []() -> Task<void> { co_return; };
    return notifier;
}

}  // namespace quoril::ApplicationStore
