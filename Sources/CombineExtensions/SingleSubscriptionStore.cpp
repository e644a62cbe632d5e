#include "CombineExtensions/SingleSubscriptionStore.hpp"

namespace quoril::CombineExtensions {

std::shared_ptr<SingleSubscriptionStore> SingleSubscriptionStore::make(std::optional<AnyCancellable> subscription) {
    auto store = std::shared_ptr<SingleSubscriptionStore>(new SingleSubscriptionStore());
    if (subscription) store->store(std::move(*subscription));
    return store;
}

void SingleSubscriptionStore::store(AnyCancellable subscription) {
    keyedSubscriptionStore_->store(std::move(subscription), key);
}

std::optional<AnyCancellable> SingleSubscriptionStore::removeSubscription() {
    return keyedSubscriptionStore_->removeSubscription(key);
}

bool SingleSubscriptionStore::isEmpty() const {
    return keyedSubscriptionStore_->isEmpty();
}

}  // namespace quoril::CombineExtensions
