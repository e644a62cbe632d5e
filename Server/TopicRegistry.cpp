#include "Server/TopicRegistry.hpp"

#include <algorithm>

namespace quoril::Server {

void TopicRegistry::subscribe(const std::string& topic, const std::shared_ptr<TopicSubscriber>& subscriber) {
    std::lock_guard lock(mutex_);
    auto& subscribers = topics_[topic];
    std::erase_if(subscribers, [](const auto& weak) { return weak.expired(); });
    // A second join of the same topic by the same socket still delivers each entry once.
    bool present = std::any_of(subscribers.begin(), subscribers.end(),
                               [&](const auto& weak) { return weak.lock() == subscriber; });
    if (!present) subscribers.push_back(subscriber);
}

void TopicRegistry::unsubscribe(const std::string& topic, const TopicSubscriber* subscriber) {
    std::lock_guard lock(mutex_);
    auto found = topics_.find(topic);
    if (found == topics_.end()) return;
    std::erase_if(found->second, [&](const auto& weak) {
        auto strong = weak.lock();
        return !strong || strong.get() == subscriber;
    });
    if (found->second.empty()) topics_.erase(found);
}

std::vector<std::shared_ptr<TopicSubscriber>> TopicRegistry::live(const std::string& topic) {
    std::vector<std::shared_ptr<TopicSubscriber>> result;
    std::lock_guard lock(mutex_);
    auto found = topics_.find(topic);
    if (found == topics_.end()) return result;
    for (const auto& weak : found->second) {
        if (auto strong = weak.lock()) result.push_back(std::move(strong));
    }
    std::erase_if(found->second, [](const auto& weak) { return weak.expired(); });
    if (found->second.empty()) topics_.erase(found);
    return result;
}

void TopicRegistry::broadcast(const std::string& topic, std::shared_ptr<const std::string> entry) {
    // Delivered outside the lock: a subscriber only hands the entry to its own executor.
    for (auto& subscriber : live(topic)) subscriber->deliver(topic, entry);
}

void TopicRegistry::close(const std::string& topic, const std::optional<std::vector<std::string>>& deviceIDs) {
    for (auto& subscriber : live(topic)) {
        if (deviceIDs && std::find(deviceIDs->begin(), deviceIDs->end(), subscriber->subscriberDeviceID()) == deviceIDs->end()) {
            continue;
        }
        unsubscribe(topic, subscriber.get());
        subscriber->closeTopic(topic);
    }
}

}  // namespace quoril::Server
