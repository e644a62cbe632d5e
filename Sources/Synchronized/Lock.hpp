#pragma once

#include <mutex>
#include <utility>

namespace quoril {

// A plain, non-recursive mutual-exclusion lock for short critical sections. Re-entering it from its own
// body is a misuse (use RecursiveLock). Not copyable or movable: its address is fixed for its whole life.
class Lock {
public:
    Lock() = default;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    // Runs the body while holding the lock; the lock is released on every exit path.
    template <typename Body>
    decltype(auto) locked(Body&& body) {
        std::lock_guard guard(mutex_);
        return std::forward<Body>(body)();
    }

    // Runs the body only if the lock is free at this instant; returns whether it ran.
    template <typename Body>
    bool tryLocked(Body&& body) {
        std::unique_lock guard(mutex_, std::try_to_lock);
        if (!guard.owns_lock()) return false;
        std::forward<Body>(body)();
        return true;
    }

private:
    std::mutex mutex_;
};

}  // namespace quoril
