#pragma once

#include "Platform/Async/Task.hpp"

#include <stop_token>

namespace quoril {

// Runs the operation within the running task with onCancel installed: when the task is cancelled while
// the operation runs, onCancel runs synchronously on the cancelling thread; when the task is already
// cancelled, it runs at once, before the operation starts. It may run concurrently with the operation.
// onCancel is a named callable, never a lambda written inside the co_await (see withCheckedContinuation).
template <typename T, typename OnCancel>
requires std::invocable < std::remove_const_t<OnCancel>
& > Task<T> withTaskCancellationHandler(Task<T> operation, OnCancel& onCancel) {
    std::stop_callback<std::remove_const_t<OnCancel>> handler(detail::currentTask()->stopSource.get_token(), onCancel);
    if constexpr (std::is_void_v<T>) {
        co_await std::move(operation);
    } else {
        auto value = co_await std::move(operation);
        co_return value;
    }
}

}  // namespace quoril
