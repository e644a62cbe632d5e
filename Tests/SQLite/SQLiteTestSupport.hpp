#pragma once

#include "SQLite/SQLiteDatabase.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace quoril::SQLite::testing {

inline std::shared_ptr<SQLiteDatabase> openInMemory() {
    return SQLiteDatabase::open(":memory:", 5, {});
}

// Values that other threads deliver, with a generous wait: a loaded machine may be slow, never wrong.
template <typename Value>
class Inbox {
public:
    // Notifies under the lock: a waiter may destroy the inbox as soon as it sees the value.
    void put(Value value) {
        std::lock_guard lock(mutex_);
        values_.push_back(std::move(value));
        changed_.notify_all();
    }
    // Waits until the predicate holds for the values received so far; false after the time-out.
    bool waitUntil(const std::function<bool(const std::vector<Value>&)>& predicate,
                   std::chrono::seconds timeout = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return predicate(values_); });
    }
    bool waitForCount(std::size_t count) {
        return waitUntil([count](const auto& values) { return values.size() >= count; });
    }
    std::vector<Value> values() const {
        std::lock_guard lock(mutex_);
        return values_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Value> values_;
};

// Runs work on the executor and waits until it has run: everything posted before it has run too.
inline void drain(const std::shared_ptr<Executor>& executor) {
    Inbox<bool> done;
    executor->post([&done] { done.put(true); });
    done.waitForCount(1);
}

}  // namespace quoril::SQLite::testing
