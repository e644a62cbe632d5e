#pragma once

#include <mutex>
#include <utility>

namespace quoril {

// A lock that the thread holding it may take again; each entry releases once when its body ends.
class RecursiveLock {
public:
    RecursiveLock() = default;
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    template <typename Body>
    decltype(auto) locked(Body&& body) {
        acquire();
        Releaser releaser{mutex_};
        return std::forward<Body>(body)();
    }

    // Never waits: a lock held by another thread gives false without running the body.
    template <typename Body>
    bool tryLocked(Body&& body) {
        if (!mutex_.try_lock()) return false;
        Releaser releaser{mutex_};
        std::forward<Body>(body)();
        return true;
    }

private:
    struct Releaser {
        std::recursive_mutex& mutex;
        ~Releaser() { mutex.unlock(); }
    };

    // Failing to acquire (the recursion count exhausted) stops the process: no caller can recover from it.
    void acquire() noexcept;

    std::recursive_mutex mutex_;
};

}  // namespace quoril
