#pragma once

#include "CombineExtensions/OnCancel.hpp"
#include "Platform/Reactive/AnyCancellable.hpp"
#include "Synchronized/Lock.hpp"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace quoril::CombineExtensions {

// Subscription tokens kept under text keys. The store ends a subscription by letting go of its token:
// replacing, clearing or releasing the store cancels every token that only it held. Those cancels run on
// the calling thread while the store's (non-recursive) lock is held, so a token's cancel action must not
// call back into the same store. Equal only to itself.
class KeyedSubscriptionStore {
public:
    using Subscriptions = std::unordered_map<std::string, AnyCancellable>;

    static std::shared_ptr<KeyedSubscriptionStore> make(Subscriptions subscriptions = {});

    KeyedSubscriptionStore(const KeyedSubscriptionStore&) = delete;
    KeyedSubscriptionStore& operator=(const KeyedSubscriptionStore&) = delete;

    // A token already under the key is dropped (and so cancelled, unless held elsewhere).
    void store(AnyCancellable subscription, const std::string& key);
    bool containsSubscription(const std::string& key) const;
    // Takes the entry out without cancelling it: dropping the result cancels it, keeping it keeps it running.
    std::optional<AnyCancellable> removeSubscription(const std::string& key);
    // With keepingCapacity the map is emptied in place; otherwise it is replaced by a new one.
    void removeAll(bool keepingCapacity);
    bool isEmpty() const;

private:
    explicit KeyedSubscriptionStore(Subscriptions subscriptions) : subscriptions_(std::move(subscriptions)) {}

    mutable Lock lock_;
    Subscriptions subscriptions_;
};

// Stores a new token wrapping the value under the key: dropping that token from the store cancels the
// value even where it is also held elsewhere.
template <CancellableValue C>
void store(C value, KeyedSubscriptionStore& store, const std::string& key) {
    store.store(detail::wrapCancellable(std::move(value)), key);
}

}  // namespace quoril::CombineExtensions
