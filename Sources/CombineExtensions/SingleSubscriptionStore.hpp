#pragma once

#include "CombineExtensions/KeyedSubscriptionStore.hpp"

#include <memory>
#include <optional>

namespace quoril::CombineExtensions {

// One subscription token in one slot, with the keyed store's rules: storing replaces (and so cancels) the
// token held, releasing the store cancels it. Every single store owns its own keyed store, so two never
// interfere. Equal only to itself.
class SingleSubscriptionStore {
public:
    static std::shared_ptr<SingleSubscriptionStore> make(std::optional<AnyCancellable> subscription = std::nullopt);

    SingleSubscriptionStore(const SingleSubscriptionStore&) = delete;
    SingleSubscriptionStore& operator=(const SingleSubscriptionStore&) = delete;

    void store(AnyCancellable subscription);
    std::optional<AnyCancellable> removeSubscription();
    bool isEmpty() const;

private:
    SingleSubscriptionStore() = default;

    // The slot's key in its own keyed store; no other store shares that keyed store, so it never clashes.
    static constexpr const char* key = "subscription";
    const std::shared_ptr<KeyedSubscriptionStore> keyedSubscriptionStore_ = KeyedSubscriptionStore::make();
};

// Stores a new token wrapping the value: dropping that token from the store cancels the value even where it
// is also held elsewhere.
template <CancellableValue C>
void store(C value, SingleSubscriptionStore& store) {
    store.store(detail::wrapCancellable(std::move(value)));
}

}  // namespace quoril::CombineExtensions
