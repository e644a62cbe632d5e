#include "AsyncExtensions/TaskStore.hpp"

#include "Platform/Foundation/UUID.hpp"

#include <vector>

namespace quoril::AsyncExtensions {

TaskStore::~TaskStore() {
    cancelAll();
}

std::string TaskStore::generatedKey() {
    return UUID::random().uuidString();
}

// The removed actions (and the handles they hold) are destroyed after the lock is released; only the
// cancelling happens inside it.

void TaskStore::insertAction(std::string key, CancelAction cancel) {
    CancelAction replaced;
    tasks_.access([&](Tasks& tasks) {
        auto& slot = tasks[std::move(key)];
        replaced = std::exchange(slot, Entry{std::move(cancel), nullptr}).cancel;
        if (replaced) replaced();
    });
}

bool TaskStore::insertNewAction(std::string key, CancelAction cancel, std::shared_ptr<const void> owner) {
    return tasks_.access([&](Tasks& tasks) {
        return tasks.try_emplace(std::move(key), Entry{std::move(cancel), std::move(owner)}).second;
    });
}

void TaskStore::removeOwned(const std::string& key, const std::shared_ptr<const void>& owner) {
    Entry removed;
    tasks_.access([&](Tasks& tasks) {
        auto found = tasks.find(key);
        if (found == tasks.end() || !owner || found->second.owner != owner) return;
        removed = std::move(found->second);
        tasks.erase(found);
    });
}

void TaskStore::cancel(const std::string& key) {
    CancelAction removed;
    tasks_.access([&](Tasks& tasks) {
        auto found = tasks.find(key);
        if (found == tasks.end()) return;
        removed = std::move(found->second.cancel);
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
            removed.push_back(std::move(found->second.cancel));
            tasks.erase(found);
            removed.back()();
        }
    });
}

void TaskStore::cancelAll() {
    Tasks removed;
    tasks_.access([&](Tasks& tasks) {
        for (const auto& entry : tasks) entry.second.cancel();
        removed.swap(tasks);
    });
}

}  // namespace quoril::AsyncExtensions
