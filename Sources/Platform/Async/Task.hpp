#pragma once

#include "Platform/Async/Clock.hpp"
#include "Platform/Async/Executor.hpp"

#include <atomic>
#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace quoril {

// A hint carried by each task and inherited by the tasks it starts; the pools run all priorities alike.
enum class TaskPriority : std::uint8_t {
    background = 9,
    low = 17,
    utility = 17,
    medium = 21,
    high = 25,
    userInitiated = 25,
};

template <typename T = void>
class Task;

namespace detail {

// The running task a coroutine belongs to: its cancellation, the executor it resumes on, its priority.
struct TaskContext {
    std::stop_source stopSource;
    std::shared_ptr<Executor> executor;
    TaskPriority priority = TaskPriority::medium;
};

struct PromiseBase;

// Receives a task's outermost coroutine when it ends; returns the coroutine to continue with.
class TaskCompletion {
public:
    virtual std::coroutine_handle<> complete(PromiseBase& promise) noexcept = 0;

protected:
    ~TaskCompletion() = default;
};

// The task whose coroutine runs on this thread now; null outside tasks.
TaskContext* currentTask() noexcept;
// Runs the coroutine now, on this thread, as part of the task. Every resumption goes through here.
void resumeTask(std::coroutine_handle<> handle, TaskContext* context) noexcept;
// Posts the resumption to the task's executor: never run inside the caller, nor held back until the
// caller's work returns (that work may be waiting for the task). A new task begins this way too. One that
// a task's step hands to the task pool it runs on may wait for that step to return, for a moment at most:
// the thread then runs it without waking another.
void scheduleResume(std::coroutine_handle<> handle, TaskContext* context);
// Requests the stop, running the cancellation handlers on this thread. Every stop of a task goes through
// here, so that a handler's removal knows whether it runs on the cancelling thread (which must not wait).
void requestCancellation(std::stop_source& source) noexcept;
// Whether this thread is inside requestCancellation now.
bool isRequestingCancellation() noexcept;
// Posts the resumption once the running resumption has unwound, so no other thread can resume the
// coroutine while this one still runs inside its frame.
void deferResume(std::coroutine_handle<> handle, TaskContext* context);
// Releases the owner once the running resumption has unwound.
void deferRelease(std::shared_ptr<void> owner) noexcept;
// Symmetric transfer to the coroutine; past a fixed depth of nested transfers, a hop through the
// executor instead, so that long chains of finished awaits cannot overflow the stack.
std::coroutine_handle<> transferTo(std::coroutine_handle<> handle, TaskContext* context) noexcept;

// A suspended coroutine that goes on once two things happened: its wake-up and the end of its
// await_suspend, so that nothing resumes it while it still runs inside its frame.
struct Suspension {
    std::coroutine_handle<> handle;
    TaskContext* context = nullptr;
    std::atomic<int> pending{2};

    // True for the second of the two.
    bool arrive() noexcept { return pending.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    // The last thing await_suspend does.
    void suspended() {
        if (arrive()) deferResume(handle, context);
    }
};

struct PromiseBase {
    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> handle) noexcept {
            return finish(handle.promise());
        }
        void await_resume() noexcept {}
    };

    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }

    static std::coroutine_handle<> finish(PromiseBase& promise) noexcept;

    std::coroutine_handle<> continuation;
    TaskContext* context = nullptr;
    TaskCompletion* completion = nullptr;      // set on a task's outermost coroutine only
    std::shared_ptr<Executor> returnExecutor;  // the caller's executor, once this coroutine hopped away
    std::exception_ptr error;
};

template <typename T>
struct Promise : PromiseBase {
    template <typename U = T>
    requires std::convertible_to<U&&, T>
    void return_value(U&& value) { this->value.emplace(std::forward<U>(value)); }
    T take() {
        if (error) std::rethrow_exception(error);
        return std::move(*value);
    }

    std::optional<T> value;
};

template <>
struct Promise<void> : PromiseBase {
    void return_void() noexcept {}
    void take() {
        if (error) std::rethrow_exception(error);
    }
};

template <typename T>
struct TaskAwaiter {
    std::coroutine_handle<typename Task<T>::promise_type> handle;

    bool await_ready() const noexcept { return false; }
    template <std::derived_from<PromiseBase> Parent>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Parent> parent) noexcept {
        auto& child = handle.promise();
        child.continuation = parent;
        child.context = parent.promise().context;
        return transferTo(handle, child.context);
    }
    T await_resume() { return handle.promise().take(); }
};

struct HopAwaiter {
    std::shared_ptr<Executor> target;

    bool await_ready() const noexcept { return false; }
    template <std::derived_from<PromiseBase> Promise>
    bool await_suspend(std::coroutine_handle<Promise> handle) {
        return hop(handle.promise(), handle);
    }
    void await_resume() const noexcept {}

    bool hop(PromiseBase& promise, std::coroutine_handle<> handle);
};

struct YieldAwaiter {
    bool await_ready() const noexcept { return false; }
    template <std::derived_from<PromiseBase> Promise>
    void await_suspend(std::coroutine_handle<Promise> handle) {
        deferResume(handle, handle.promise().context);
    }
    void await_resume() const noexcept {}
};

}  // namespace detail

// What every task offers about the task that is running now.
class TaskBase {
public:
    // Whether the running task has been asked to stop (false outside tasks).
    static bool isCancelled() noexcept;
    // Throws CancellationError when the running task has been asked to stop.
    static void checkCancellation();
    static TaskPriority currentPriority() noexcept;
    // Suspends the running task for the duration, measured on the clock (the continuous clock by default).
    // Throws CancellationError at once when the task is, or becomes, cancelled.
    static Task<void> sleep(Clock::Duration duration);
    static Task<void> sleep(Clock::Duration duration, std::shared_ptr<Clock> clock);
    // Suspends the running task until the clock reaches the deadline (at once when it has passed already);
    // cancellation as for sleep(duration).
    static Task<void> sleep(Clock::Instant deadline);
    static Task<void> sleep(Clock::Instant deadline, std::shared_ptr<Clock> clock);
    // Lets other work of the executor run before the task goes on.
    static detail::YieldAwaiter yield() noexcept { return {}; }
};

// An asynchronous function: a lazy coroutine that runs when awaited, within the awaiting task.
template <typename T>
class [[nodiscard]] Task : public TaskBase {
public:
    struct promise_type : detail::Promise<T> {
        Task get_return_object() noexcept { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~Task() {
        if (handle_) handle_.destroy();
    }

    detail::TaskAwaiter<T> operator co_await() && noexcept { return {handle_}; }

    // The coroutine, for the runtime that starts tasks.
    Handle handle() const noexcept { return handle_; }

private:
    explicit Task(Handle handle) noexcept : handle_(handle) {}

    Handle handle_;
};

// Moves the running task to the executor; it stays there until it hops again or this coroutine returns,
// which takes it back to its caller's executor. An actor's methods start with co_await hopTo(executor).
inline detail::HopAwaiter hopTo(std::shared_ptr<Executor> executor) {
    return {std::move(executor)};
}

}  // namespace quoril
