#pragma once

#include "Platform/Async/TaskHandle.hpp"

#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>

namespace quoril {

template <typename T>
class TaskGroup;

namespace detail {

template <typename T>
class GroupState {
public:
    struct LinkCancellation {
        std::stop_source children;
        void operator()() const noexcept {
            auto source = children;
            requestCancellation(source);
        }
    };

    explicit GroupState(TaskContext* owner) : owner_(owner) {
        // Cancelling the owning task cancels the children (at once when it is already cancelled).
        parentLink_.emplace(owner->stopSource.get_token(), LinkCancellation{stopSource_});
    }

    std::stop_source& stopSource() noexcept { return stopSource_; }
    TaskContext* owner() const noexcept { return owner_; }

    void childStarted() {
        std::lock_guard lock(mutex_);
        ++running_;
    }

    void childEnded(Result<T> result) {
        Waiter waiter{};
        {
            std::lock_guard lock(mutex_);
            ended_.push_back(std::move(result));
            --running_;
            waiter = std::exchange(waiter_, Waiter{});
        }
        if (waiter.handle) scheduleResume(waiter.handle, waiter.context);
    }

    // Registers the owner to wake when a child ends; false when there is an outcome (or no child) already.
    bool waitForChild(Waiter waiter) {
        std::lock_guard lock(mutex_);
        if (!ended_.empty() || running_ == 0) return false;
        waiter_ = waiter;
        return true;
    }

    std::optional<Result<T>> takeEnded() {
        std::lock_guard lock(mutex_);
        if (ended_.empty()) return std::nullopt;
        auto result = std::move(ended_.front());
        ended_.pop_front();
        return result;
    }

    bool isEmpty() {
        std::lock_guard lock(mutex_);
        return running_ == 0 && ended_.empty();
    }

private:
    TaskContext* owner_;
    std::stop_source stopSource_;
    std::optional<std::stop_callback<LinkCancellation>> parentLink_;
    std::mutex mutex_;
    std::size_t running_ = 0;
    std::deque<Result<T>> ended_;
    Waiter waiter_{};
};

template <typename T>
struct NextResultAwaiter {
    std::shared_ptr<GroupState<T>> state;

    bool await_ready() const noexcept { return false; }
    template <std::derived_from<PromiseBase> Promise>
    bool await_suspend(std::coroutine_handle<Promise> handle) {
        return state->waitForChild({handle, handle.promise().context});
    }
    std::optional<Result<T>> await_resume() { return state->takeEnded(); }
};

template <typename T>
Task<void> runChild(Task<T> body, std::shared_ptr<GroupState<T>> group) {
    auto result = co_await resultOf(std::move(body));
    group->childEnded(std::move(result));
}

template <typename T>
Task<void> awaitChildren(std::shared_ptr<GroupState<T>> state) {
    for (;;) {
        NextResultAwaiter<T> next{state};
        auto ended = co_await next;
        if (!ended) co_return;
    }
}

}  // namespace detail

// Child tasks of the running task, made with withTaskGroup: each runs on the task pool, is cancelled with
// the group and with the task that owns it, and has ended before withTaskGroup returns. Only the owning
// task uses the group.
template <typename T>
class TaskGroup {
public:
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // Starts a child; the callable, taken with its arguments by value, returns the Task<T> to run.
    template <typename F, typename... Args>
    requires std::invocable<F&, Args...>
    void addTask(F function, Args... arguments) {
        state_->childStarted();
        detail::startOn(taskPool(), state_->owner()->priority, state_->stopSource(), detail::runChild<T>,
                        detail::makeBody(std::move(function), std::move(arguments)...), state_);
    }

    // co_await group.nextResult(): the outcome of the next child to end, in the order they end; empty
    // when no child is left.
    detail::NextResultAwaiter<T> nextResult() { return {state_}; }
    // co_await group.next(): as nextResult, with the child's error rethrown. For T = void it gives
    // whether a child ended.
    Task<std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>> next() {
        auto ended = co_await nextResult();
        if constexpr (std::is_void_v<T>) {
            if (!ended) co_return false;
            ended->get();
            co_return true;
        } else {
            if (!ended) co_return std::nullopt;
            co_return std::move(*ended).get();
        }
    }
    // co_await group.waitForAll(): waits until every child has ended, then rethrows the first error.
    Task<void> waitForAll() {
        std::exception_ptr firstError;
        for (;;) {
            auto ended = co_await nextResult();
            if (!ended) break;
            if (!firstError) firstError = ended->error();
        }
        if (firstError) std::rethrow_exception(firstError);
    }

    void cancelAll() noexcept { detail::requestCancellation(state_->stopSource()); }
    bool isCancelled() const noexcept { return state_->stopSource().stop_requested(); }
    // No child running and no outcome left to take.
    bool isEmpty() const { return state_->isEmpty(); }

private:
    TaskGroup() : state_(std::make_shared<detail::GroupState<T>>(detail::currentTask())) {}

    template <typename U, typename Body>
    friend auto withTaskGroup(Body& body) -> Task<detail::TaskValueOf<Body, TaskGroup<U>&>>;

    std::shared_ptr<detail::GroupState<T>> state_;
};

// Runs body with a new group of child tasks producing T. When body returns, the children still running
// are awaited and their outcomes dropped; when body throws, they are cancelled and awaited, then the
// error is rethrown. The body is a named callable, never a lambda written inside the co_await (see
// withCheckedContinuation); it is called once, with the group.
template <typename T, typename Body>
auto withTaskGroup(Body& body) -> Task<detail::TaskValueOf<Body, TaskGroup<T>&>> {
    using R = detail::TaskValueOf<Body, TaskGroup<T>&>;
    TaskGroup<T> group;
    // Invoked inside a coroutine, so that a body that throws before returning its Task is handled alike.
    auto operation = detail::resultOf(detail::invokeStored<R>(std::ref(body), std::ref(group)));
    auto outcome = co_await std::move(operation);
    if (!outcome.isSuccess()) group.cancelAll();
    auto remaining = detail::awaitChildren(group.state_);
    co_await std::move(remaining);
    if constexpr (std::is_void_v<R>) {
        outcome.get();
    } else {
        co_return std::move(outcome).get();
    }
}

// Runs both as child tasks: the first to end, with a value or an error, decides; the other is cancelled
// and has ended before this returns.
template <typename T>
Task<T> race(Task<T> first, Task<T> second) {
    auto passOn = [](Task<T> task) { return task; };
    auto firstToEnd = [&](TaskGroup<T>& group) -> Task<Result<T>> {
        group.addTask(passOn, std::move(first));
        group.addTask(passOn, std::move(second));
        auto ended = co_await group.nextResult();
        group.cancelAll();
        co_return std::move(*ended);
    };
    auto firstOutcome = co_await withTaskGroup<T>(firstToEnd);
    if constexpr (std::is_void_v<T>) {
        firstOutcome.get();
    } else {
        co_return std::move(firstOutcome).get();
    }
}

}  // namespace quoril
