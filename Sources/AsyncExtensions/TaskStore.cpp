#include "AsyncExtensions/TaskStore.hpp"

#include "Bytes/SecureRandom.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace quoril::AsyncExtensions {

TaskStore::~TaskStore() {
    cancelAll();
}

std::string TaskStore::generatedKey() {
    std::array<std::uint8_t, 16> bytes{};
    fillWithSecureRandomBytes(bytes);
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4: random
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

// The removed actions (and the handles they hold) are destroyed after the lock is released; only the
// cancelling happens inside it.

void TaskStore::insertAction(std::string key, CancelAction cancel) {
    CancelAction replaced;
    tasks_.access([&](Tasks& tasks) {
        auto& slot = tasks[std::move(key)];
        replaced = std::exchange(slot, std::move(cancel));
        if (replaced) replaced();
    });
}

bool TaskStore::insertNewAction(std::string key, CancelAction cancel) {
    return tasks_.access([&](Tasks& tasks) { return tasks.try_emplace(std::move(key), std::move(cancel)).second; });
}

void TaskStore::cancel(const std::string& key) {
    CancelAction removed;
    tasks_.access([&](Tasks& tasks) {
        auto found = tasks.find(key);
        if (found == tasks.end()) return;
        removed = std::move(found->second);
        tasks.erase(found);
        removed();
    });
}

void TaskStore::cancelAll(const std::function<bool(const std::string&)>& predicate) {
    std::vector<CancelAction> removed;
    tasks_.access([&](Tasks& tasks) {
        std::vector<std::string> keys;
        keys.reserve(tasks.size());
        for (const auto& entry : tasks) keys.push_back(entry.first);
        for (const auto& key : keys) {
            if (!predicate(key)) continue;
            auto found = tasks.find(key);
            if (found == tasks.end()) continue;
            removed.push_back(std::move(found->second));
            tasks.erase(found);
            removed.back()();
        }
    });
}

void TaskStore::cancelAll() {
    Tasks removed;
    tasks_.access([&](Tasks& tasks) {
        for (const auto& entry : tasks) entry.second();
        removed.swap(tasks);
    });
}

}  // namespace quoril::AsyncExtensions
