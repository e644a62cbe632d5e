#pragma once

#include "Platform/Async/Task.hpp"

#include <atomic>
#include <stop_token>

namespace quoril {

namespace detail {

// A cancellation handler on a task's stop token. A std::stop_callback removed after the stop was requested
// but before the cancelling thread reached it never runs: a task that saw the flag, or was woken by an
// earlier handler (a sleep's), and ended its operation at once would lose its handler. So the removal waits until the handler has run, once a stop has been
// requested (unless this thread is the one cancelling, which runs the handlers itself).
template <typename OnCancel>
class CancellationRegistration {
public:
    CancellationRegistration(std::stop_token token, const OnCancel& onCancel)
        : token_(token), callback_(std::move(token), Run{&ran_, onCancel}) {}
    CancellationRegistration(const CancellationRegistration&) = delete;
    CancellationRegistration& operator=(const CancellationRegistration&) = delete;
    ~CancellationRegistration() {
        if (token_.stop_requested() && !isRequestingCancellation()) ran_.wait(false, std::memory_order_acquire);
    }

private:
    struct Run {
        std::atomic<bool>* ran;
        OnCancel onCancel;
        void operator()() {
            onCancel();
            ran->store(true, std::memory_order_release);
            ran->notify_all();
        }
    };

    std::stop_token token_;
    std::atomic<bool> ran_{false};
    std::stop_callback<Run> callback_;  // destroyed first: it waits for a Run under way elsewhere to return
};

}  // namespace detail

// Runs the operation within the running task with onCancel installed: when the task is cancelled while
// the operation runs, onCancel runs synchronously on the cancelling thread; when the task is already
// cancelled, it runs at once, before the operation starts. It may run concurrently with the operation,
// and once the task is cancelled, this returns only after onCancel has run.
// onCancel is a named callable, never a lambda written inside the co_await (see withCheckedContinuation).
template <typename T, typename OnCancel>
requires std::invocable < std::remove_const_t<OnCancel>
& > Task<T> withTaskCancellationHandler(Task<T> operation, OnCancel& onCancel) {
    detail::CancellationRegistration<std::remove_const_t<OnCancel>> handler(
        detail::currentTask()->stopSource.get_token(), onCancel);
    if constexpr (std::is_void_v<T>) {
        co_await std::move(operation);
    } else {
        auto value = co_await std::move(operation);
        co_return value;
    }
}

}  // namespace quoril
