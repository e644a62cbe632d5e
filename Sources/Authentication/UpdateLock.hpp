#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace quoril::Authentication {

// The lock that serialises updates of one client. It is not recursive, and an update that starts from
// inside another on the same thread (a transform or a subscriber that updates synchronously) would wait
// for itself for ever: builds with assertions stop the process with a message instead.
class UpdateLock {
public:
    UpdateLock() = default;
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;

    template <typename Body>
    decltype(auto) locked(Body&& body) {
#ifndef NDEBUG
        if (owner_.load(std::memory_order_relaxed) == std::this_thread::get_id()) reportReentrantUpdate();
#endif
        std::lock_guard guard(mutex_);
        Owner owner(owner_);
        return std::forward<Body>(body)();
    }

private:
    // Marks the holding thread for the check; unmarked on every way out of the body.
    struct Owner {
        explicit Owner(std::atomic<std::thread::id>& slot) : slot(slot) {
            slot.store(std::this_thread::get_id(), std::memory_order_relaxed);
        }
        ~Owner() { slot.store(std::thread::id(), std::memory_order_relaxed); }
        std::atomic<std::thread::id>& slot;
    };

    [[noreturn]] static void reportReentrantUpdate();

    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
};

}  // namespace quoril::Authentication
