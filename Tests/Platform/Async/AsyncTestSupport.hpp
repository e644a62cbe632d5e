#pragma once

#include "Platform/Async/TaskHandle.hpp"
#include "Platform/Error/Error.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace quoril {

// Entries written by tasks on other threads; a test waits (a cross-thread handoff) for a number of them.
class SharedLog {
public:
    void append(std::string entry) {
        {
            std::lock_guard lock(mutex_);
            entries_.push_back(std::move(entry));
        }
        changed_.notify_all();
    }
    bool waitForSize(std::size_t size) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return entries_.size() >= size; });
    }
    std::vector<std::string> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> entries_;
};

// Blocks until `count` arrivals, or gives up after a generous real-time limit (a cross-thread handoff).
class Rendezvous {
public:
    explicit Rendezvous(int count) : remaining_(count) {}
    bool arriveAndWait() {
        std::unique_lock lock(mutex_);
        if (--remaining_ == 0) changed_.notify_all();
        return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return remaining_ <= 0; });
    }
    bool wait() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return remaining_ <= 0; });
    }
    void arrive() {
        std::lock_guard lock(mutex_);
        if (--remaining_ == 0) changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int remaining_;
};

// The started task's value (or error), as a Task to hand to MainLoop::runUntilComplete.
template <typename T>
Task<T> valueOf(TaskHandle<T> handle) {
    if constexpr (std::is_void_v<T>) {
        co_await handle.value();
    } else {
        auto value = co_await handle.value();
        co_return value;
    }
}

// Everything the iterator gives until the end, then "end", or the error's case name when it throws.
template <typename Iterator>
Task<std::vector<std::string>> drain(Iterator iterator) {
    std::vector<std::string> seen;
    try {
        for (;;) {
            auto value = co_await iterator.next();
            if (!value) break;
            seen.push_back(std::to_string(*value));
        }
        seen.push_back("end");
    } catch (const Error& error) {
        seen.push_back(error.caseName());
    } catch (...) {
        seen.push_back("unexpected error");
    }
    co_return seen;
}

}  // namespace quoril
