#pragma once

#include "Platform/Async/Result.hpp"
#include "Platform/Async/Task.hpp"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace quoril {

namespace detail {

struct Waiter {
    std::coroutine_handle<> handle;
    TaskContext* context;
};

// Resumes the waiters of an ended task: one that belongs on the ending task's executor, now and in place;
// the others through their executors. Returns the coroutine to continue with.
std::coroutine_handle<> wakeWaiters(std::vector<Waiter>& waiters, TaskContext* ending) noexcept;

template <typename T>
Result<T> takeResult(typename Task<T>::promise_type& promise) noexcept {
    try {
        if constexpr (std::is_void_v<T>) {
            promise.take();
            return Result<T>::success();
        } else {
            return Result<T>::success(promise.take());
        }
    } catch (...) {
        return Result<T>::failure(std::current_exception());
    }
}

// One running task: its context, its outermost coroutine and, once it ends, its result.
template <typename T>
class TaskState final : public TaskCompletion {
public:
    TaskState(Task<T> body, std::shared_ptr<Executor> executor, TaskPriority priority, std::stop_source stopSource)
        : body_(std::move(body)) {
        context_.stopSource = std::move(stopSource);
        context_.executor = std::move(executor);
        context_.priority = priority;
        auto& promise = body_.handle().promise();
        promise.context = &context_;
        promise.completion = this;
    }

    static void start(const std::shared_ptr<TaskState>& state) {
        state->self_ = state;  // kept alive while it runs
        scheduleResume(state->body_.handle(), &state->context_);
    }

    TaskContext& context() noexcept { return context_; }
    bool isFinished() const noexcept { return finished_.load(std::memory_order_acquire); }
    // Registers the coroutine to resume when the task ends; false when it has ended already.
    bool addWaiter(Waiter waiter) {
        std::lock_guard lock(mutex_);
        if (isFinished()) return false;
        waiters_.push_back(waiter);
        return true;
    }
    // Only once finished.
    const Result<T>& result() const noexcept { return *result_; }

    std::coroutine_handle<> complete(PromiseBase& promise) noexcept override {
        auto outcome = takeResult<T>(static_cast<typename Task<T>::promise_type&>(promise));
        std::vector<Waiter> waiters;
        {
            std::lock_guard lock(mutex_);
            result_.emplace(std::move(outcome));
            finished_.store(true, std::memory_order_release);
            waiters.swap(waiters_);
        }
        // The coroutine frame that calls this belongs to this state: release it only after it has unwound.
        deferRelease(std::move(self_));
        return wakeWaiters(waiters, &context_);
    }

private:
    Task<T> body_;
    TaskContext context_;
    std::shared_ptr<TaskState> self_;
    std::mutex mutex_;
    std::atomic<bool> finished_{false};
    std::optional<Result<T>> result_;
    std::vector<Waiter> waiters_;
};

template <typename T, bool Throwing>
struct TaskEndAwaiter {
    std::shared_ptr<TaskState<T>> state;

    bool await_ready() const noexcept { return state->isFinished(); }
    template <std::derived_from<PromiseBase> Promise>
    bool await_suspend(std::coroutine_handle<Promise> handle) {
        return state->addWaiter({handle, handle.promise().context});
    }
    auto await_resume() const {
        if constexpr (Throwing) {
            return state->result().get();
        } else {
            return state->result();
        }
    }
};

// Awaits the task and gives its outcome as a Result instead of throwing.
template <typename T>
Task<Result<T>> resultOf(Task<T> task) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            co_return Result<T>::success();
        } else {
            auto value = co_await std::move(task);
            co_return Result<T>::success(std::move(value));
        }
    } catch (...) {
        co_return Result<T>::failure(std::current_exception());
    }
}

// An argument handed on from the task's frame: a copy where it can be copied, so that the frame still holds it
// while the returned task runs (a callable that takes a shared pointer and returns a member's task relies on
// it); moved only where it cannot be copied.
template <typename A>
decltype(auto) handedOn(A& argument) {
    if constexpr (std::is_copy_constructible_v<A>) {
        return static_cast<A&>(argument);
    } else {
        return static_cast<A&&>(argument);
    }
}

template <typename T, typename F, typename... Args>
Task<T> invokeStored(F function, Args... arguments) {
    auto task = std::invoke(function, handedOn(arguments)...);
    if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
    } else {
        auto value = co_await std::move(task);
        co_return value;
    }
}

template <typename>
struct TaskValue;
template <typename T>
struct TaskValue<Task<T>> {
    using Type = T;
};

template <typename F, typename... Args>
using TaskValueOf = typename TaskValue<std::invoke_result_t<F&, Args...>>::Type;

// The task's body, owning the callable and its arguments for as long as it runs.
template <typename F, typename... Args>
Task<TaskValueOf<F, Args...>> makeBody(F function, Args... arguments) {
    using T = TaskValueOf<F, Args...>;
    if constexpr (sizeof...(Args) == 0 && std::is_empty_v<F>) {
        return std::invoke(function);  // nothing to keep
    } else {
        return invokeStored<T>(std::move(function), std::move(arguments)...);
    }
}

}  // namespace detail

// The copyable handle of a started task. Dropping it does not cancel the task.
template <typename T>
class TaskHandle {
public:
    explicit TaskHandle(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}

    // Asks the task to stop; its cancellation handlers run now, on this thread.
    void cancel() const noexcept { detail::requestCancellation(state_->context().stopSource); }
    bool isCancelled() const noexcept { return state_->context().stopSource.stop_requested(); }

    // co_await handle.value(): the task's value, or its error rethrown.
    detail::TaskEndAwaiter<T, true> value() const { return {state_}; }
    // co_await handle.result(): the task's Result.
    detail::TaskEndAwaiter<T, false> result() const { return {state_}; }

    friend bool operator==(const TaskHandle&, const TaskHandle&) = default;

private:
    std::shared_ptr<detail::TaskState<T>> state_;
};

namespace detail {

template <typename F, typename... Args>
auto startOn(std::shared_ptr<Executor> executor, TaskPriority priority, std::stop_source stopSource, F function,
             Args... arguments) {
    using T = TaskValueOf<F, Args...>;
    auto state = std::make_shared<TaskState<T>>(makeBody(std::move(function), std::move(arguments)...),
                                                std::move(executor), priority, std::move(stopSource));
    TaskState<T>::start(state);
    return TaskHandle<T>(std::move(state));
}

}  // namespace detail

// Starts an unstructured task on the task pool, at the running task's priority. The callable, taken with
// its arguments by value and kept until the task ends, returns the Task to run.
template <typename F, typename... Args>
requires std::invocable<F&, Args...>
auto startTask(F function, Args... arguments) {
    return detail::startOn(taskPool(), TaskBase::currentPriority(), std::stop_source(), std::move(function),
                           std::move(arguments)...);
}

template <typename F, typename... Args>
requires std::invocable<F&, Args...>
auto startTask(TaskPriority priority, F function, Args... arguments) {
    return detail::startOn(taskPool(), priority, std::stop_source(), std::move(function), std::move(arguments)...);
}

// Starts a task that inherits nothing from the running one.
template <typename F, typename... Args>
requires std::invocable<F&, Args...>
auto startDetachedTask(F function, Args... arguments) {
    return detail::startOn(taskPool(), TaskPriority::medium, std::stop_source(), std::move(function),
                           std::move(arguments)...);
}

template <typename F, typename... Args>
requires std::invocable<F&, Args...>
auto startDetachedTask(TaskPriority priority, F function, Args... arguments) {
    return detail::startOn(taskPool(), priority, std::stop_source(), std::move(function), std::move(arguments)...);
}

}  // namespace quoril
