#include "CombineExtensions/KeyedSubscriptionStore.hpp"

namespace quoril::CombineExtensions {

std::shared_ptr<KeyedSubscriptionStore> KeyedSubscriptionStore::make(Subscriptions subscriptions) {
    return std::shared_ptr<KeyedSubscriptionStore>(new KeyedSubscriptionStore(std::move(subscriptions)));
}

void KeyedSubscriptionStore::store(AnyCancellable subscription, const std::string& key) {
    lock_.locked([&] { subscriptions_[key] = std::move(subscription); });
}

bool KeyedSubscriptionStore::containsSubscription(const std::string& key) const {
    return lock_.locked([&] { return subscriptions_.contains(key); });
}

std::optional<AnyCancellable> KeyedSubscriptionStore::removeSubscription(const std::string& key) {
    return lock_.locked([&]() -> std::optional<AnyCancellable> {
        auto entry = subscriptions_.extract(key);
        if (entry.empty()) return std::nullopt;
        return std::move(entry.mapped());
    });
}

void KeyedSubscriptionStore::removeAll(bool keepingCapacity) {
    lock_.locked([&] {
        if (!keepingCapacity) {
            subscriptions_ = Subscriptions();
        } else if (!subscriptions_.empty()) {
            subscriptions_.clear();
        }
    });
}

bool KeyedSubscriptionStore::isEmpty() const {
    return lock_.locked([&] { return subscriptions_.empty(); });
}

}  // namespace quoril::CombineExtensions
