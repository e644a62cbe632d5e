#pragma once

#include "LocalEnvironment/Keychain.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace quoril::LocalEnvironment::Testing {

// A secure item store in memory with the Secret Service's matching rules, and statuses that a test injects
// per call kind to stand for a locked or unreachable store.
class InMemoryKeychainBackend : public std::enable_shared_from_this<InMemoryKeychainBackend> {
public:
    enum class Call { copyMatching, add, update, deleteItem };

    struct Item {
        Data value;
        KeychainAccessibility accessible;
    };
    using Key = std::tuple<std::string, std::optional<std::string>, bool, std::string>;

    static std::shared_ptr<InMemoryKeychainBackend> make() { return std::make_shared<InMemoryKeychainBackend>(); }

    KeychainBackend backend() {
        auto self = shared_from_this();
        return {
            [self](const KeychainItemQuery& query, bool returnData) {
                return self->answer(Call::copyMatching, [&](std::map<Key, Item>& items) -> KeychainBackend::Answer {
                    auto found = items.find(keyOf(query));
                    if (found == items.end()) return {KeychainStatus::itemNotFound, std::nullopt, {}};
                    if (!returnData) return {};
                    return {KeychainStatus::success, found->second.value, {}};
                });
            },
            [self](const KeychainItemQuery& query, KeychainAccessibility accessible, const Data& value) {
                return self->answer(Call::add, [&](std::map<Key, Item>& items) -> KeychainBackend::Answer {
                    if (!items.emplace(keyOf(query), Item{value, accessible}).second) {
                        return {KeychainStatus::duplicateItem, std::nullopt, "The item already exists."};
                    }
                    return {};
                });
            },
            [self](const KeychainItemQuery& query, const Data& value) {
                return self->answer(Call::update, [&](std::map<Key, Item>& items) -> KeychainBackend::Answer {
                    auto found = items.find(keyOf(query));
                    if (found == items.end()) return {KeychainStatus::itemNotFound, std::nullopt, {}};
                    found->second.value = value;
                    return {};
                });
            },
            [self](const KeychainItemQuery& query) {
                return self->answer(Call::deleteItem, [&](std::map<Key, Item>& items) -> KeychainBackend::Answer {
                    if (items.erase(keyOf(query)) == 0) return {KeychainStatus::itemNotFound, std::nullopt, {}};
                    return {};
                });
            },
            nullptr,  // its answers change only when a test says so
        };
    }

    // Every later call of that kind answers this status and message until cleared.
    void fail(Call call, std::int32_t status, std::string message = {}) {
        std::lock_guard guard(mutex_);
        failures_[call] = {status, std::nullopt, std::move(message)};
    }
    void clearFailures() {
        std::lock_guard guard(mutex_);
        failures_.clear();
    }

    std::map<Key, Item> items() const {
        std::lock_guard guard(mutex_);
        return items_;
    }
    void put(const KeychainItemQuery& query, Data value) {
        std::lock_guard guard(mutex_);
        items_.insert_or_assign(keyOf(query), Item{std::move(value), KeychainAccessibility::afterFirstUnlock});
    }
    int calls(Call call) const {
        std::lock_guard guard(mutex_);
        auto found = calls_.find(call);
        return found == calls_.end() ? 0 : found->second;
    }

private:
    static Key keyOf(const KeychainItemQuery& query) {
        return {query.accountName, query.accessGroup, query.isSynchronized, query.service};
    }

    template <typename Body>
    KeychainBackend::Answer answer(Call call, Body body) {
        std::lock_guard guard(mutex_);
        ++calls_[call];
        if (auto failure = failures_.find(call); failure != failures_.end()) return failure->second;
        return body(items_);
    }

    mutable std::mutex mutex_;
    std::map<Key, Item> items_;
    std::map<Call, KeychainBackend::Answer> failures_;
    std::map<Call, int> calls_;
};

}  // namespace quoril::LocalEnvironment::Testing
