#pragma once

#include "Platform/Async/TaskHandle.hpp"
#include "Synchronized/Locked.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace quoril::AsyncExtensions {

// Running tasks kept under text keys by the object that started them, so that it can replace one, cancel
// one, a chosen group or all, and so that releasing the store cancels all it holds. A task that ends
// keeps its entry (and its handle, with the result) until the entry is removed. Cancel actions and the
// predicate of cancelAll run while the store's lock is held: neither they nor the cancellation handlers
// of a stored task may call into the same store.
class TaskStore {
public:
    static std::shared_ptr<TaskStore> make() { return std::shared_ptr<TaskStore>(new TaskStore()); }
    TaskStore(const TaskStore&) = delete;
    TaskStore& operator=(const TaskStore&) = delete;
    ~TaskStore();

    // Stores the task under a new key (an upper-case UUID text) and returns the key.
    template <typename T>
    std::string add(const TaskHandle<T>& task) {
        auto key = generatedKey();
        insertAction(key, cancelActionOf(task));
        return key;
    }
    // Stores the task under the key; a task stored there before is cancelled and dropped.
    template <typename T>
    void insert(const TaskHandle<T>& task, std::string key) {
        insertAction(std::move(key), cancelActionOf(task));
    }
    // Stores the task only if the key is free. Otherwise the offered task is cancelled, the stored one is
    // left alone, and the result is false.
    template <typename T>
    bool insertNew(const TaskHandle<T>& task, std::string key) {
        const bool stored = insertNewAction(std::move(key), cancelActionOf(task));
        if (!stored) task.cancel();
        return stored;
    }
    // As insertNew, marking the entry with the owner token, so that the task can drop its own entry when it
    // ends on its own (removeOwned) without touching a later task stored under the same key.
    template <typename T>
    bool insertNew(const TaskHandle<T>& task, std::string key, std::shared_ptr<const void> owner) {
        const bool stored = insertNewAction(std::move(key), cancelActionOf(task), std::move(owner));
        if (!stored) task.cancel();
        return stored;
    }

    // Removes the key's entry, if any, and cancels its task.
    void cancel(const std::string& key);
    // Removes and cancels every entry whose key the predicate accepts.
    void cancelAll(const std::function<bool(const std::string&)>& predicate);
    // Cancels every task and empties the store, which stays usable.
    void cancelAll();
    // Removes the key's entry, without cancelling its task, only if it was stored with this owner token.
    void removeOwned(const std::string& key, const std::shared_ptr<const void>& owner);

    // Start a task on the task pool that runs the operation (a callable taking nothing and returning a
    // Task), at the priority or, when absent, at the running task's, and store it as add, insert and
    // insertNew do. The task is running before it is stored: a rejected one is cancelled, not prevented.
    template <typename Operation>
    std::string storedTask(std::optional<TaskPriority> priority, Operation operation) {
        return add(start(priority, std::move(operation)));
    }
    template <typename Operation>
    void storedTask(std::string key, std::optional<TaskPriority> priority, Operation operation) {
        insert(start(priority, std::move(operation)), std::move(key));
    }
    template <typename Operation>
    bool storedNewTask(std::string key, std::optional<TaskPriority> priority, Operation operation) {
        return insertNew(start(priority, std::move(operation)), std::move(key));
    }
    template <typename Operation>
    bool storedNewTask(std::string key, std::shared_ptr<const void> owner, std::optional<TaskPriority> priority,
                       Operation operation) {
        return insertNew(start(priority, std::move(operation)), std::move(key), std::move(owner));
    }

private:
    using CancelAction = std::function<void()>;
    struct Entry {
        CancelAction cancel;
        std::shared_ptr<const void> owner;
    };
    using Tasks = std::unordered_map<std::string, Entry>;

    TaskStore() : tasks_(Tasks{}) {}

    template <typename T>
    static CancelAction cancelActionOf(const TaskHandle<T>& task) {
        return [task] { task.cancel(); };
    }
    template <typename Operation>
    static auto start(std::optional<TaskPriority> priority, Operation operation) {
        if (priority) return startTask(*priority, std::move(operation));
        return startTask(std::move(operation));
    }
    static std::string generatedKey();

    void insertAction(std::string key, CancelAction cancel);
    bool insertNewAction(std::string key, CancelAction cancel, std::shared_ptr<const void> owner = nullptr);

    Locked<Tasks> tasks_;
};

// The task handle's conveniences: store.add, store.insert and store.insertNew.
template <typename T>
std::string store(const TaskHandle<T>& task, TaskStore& store) {
    return store.add(task);
}
template <typename T>
void store(const TaskHandle<T>& task, std::string key, TaskStore& store) {
    store.insert(task, std::move(key));
}
template <typename T>
bool storeNew(const TaskHandle<T>& task, std::string key, TaskStore& store) {
    return store.insertNew(task, std::move(key));
}

}  // namespace quoril::AsyncExtensions
