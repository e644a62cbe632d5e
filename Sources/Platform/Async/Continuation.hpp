#pragma once

#include "Platform/Async/Result.hpp"
#include "Platform/Async/Task.hpp"

#include <atomic>

namespace quoril {

namespace detail {

// Stops the process: resuming a continuation twice is a programming error.
[[noreturn]] void continuationResumedTwice() noexcept;

template <typename T>
struct ContinuationState : Suspension {
    std::atomic<bool> resumed{false};
    std::optional<Result<T>> outcome;

    void settle(Result<T> result) {
        if (resumed.exchange(true, std::memory_order_acq_rel)) {
#ifndef NDEBUG
            continuationResumedTwice();
#else
            return;
#endif
        }
        outcome.emplace(std::move(result));
        // Wakes the waiter on its executor, never inside this call.
        if (arrive()) scheduleResume(handle, context);
    }
};

template <typename T>
class ContinuationBase {
public:
    explicit ContinuationBase(std::shared_ptr<ContinuationState<T>> state) : state_(std::move(state)) {}

protected:
    std::shared_ptr<ContinuationState<T>> state_;
};

template <typename T, typename Continuation, typename Body>
class ContinuationAwaiter {
public:
    explicit ContinuationAwaiter(Body body)
        : body_(std::move(body)), state_(std::make_shared<ContinuationState<T>>()) {}

    bool await_ready() const noexcept { return false; }
    template <std::derived_from<PromiseBase> Promise>
    void await_suspend(std::coroutine_handle<Promise> handle) {
        auto state = state_;
        state->handle = handle;
        state->context = handle.promise().context;
        auto body = std::move(body_);
        body(Continuation(state));
        state->suspended();
    }
    T await_resume() { return std::move(*state_->outcome).get(); }

private:
    Body body_;
    std::shared_ptr<ContinuationState<T>> state_;
};

}  // namespace detail

// The resumption handle of a suspended task that cannot fail. Resume it exactly once, from any thread.
template <typename T>
class CheckedContinuation : public detail::ContinuationBase<T> {
public:
    using detail::ContinuationBase<T>::ContinuationBase;
    void resume(T value) const { this->state_->settle(Result<T>::success(std::move(value))); }
};

template <>
class CheckedContinuation<void> : public detail::ContinuationBase<void> {
public:
    using ContinuationBase::ContinuationBase;
    void resume() const { state_->settle(Result<void>::success()); }
};

// The resumption handle of a suspended task that can fail: resume it exactly once with a value or an error.
template <typename T>
class CheckedThrowingContinuation : public detail::ContinuationBase<T> {
public:
    using detail::ContinuationBase<T>::ContinuationBase;
    void resume(T value) const { this->state_->settle(Result<T>::success(std::move(value))); }
    void resumeThrowing(std::exception_ptr error) const { this->state_->settle(Result<T>::failure(std::move(error))); }
};

template <>
class CheckedThrowingContinuation<void> : public detail::ContinuationBase<void> {
public:
    using ContinuationBase::ContinuationBase;
    void resume() const { state_->settle(Result<void>::success()); }
    void resumeThrowing(std::exception_ptr error) const { state_->settle(Result<void>::failure(std::move(error))); }
};

// co_await withCheckedContinuation<T>(body): suspends the running task and calls body with its
// continuation (body must not throw); the task goes on, on its own executor, once that is resumed.
// The body is a named callable, never a lambda written inside the co_await: g++ 12 destroys a lambda or
// aggregate temporary of a co_await expression twice, so such calls do not compile.
template <typename T, typename Body>
requires std::invocable < std::remove_const_t<Body>
&, CheckedContinuation < T >> auto withCheckedContinuation(Body& body) {
    return detail::ContinuationAwaiter<T, CheckedContinuation<T>, std::remove_const_t<Body>>(body);
}

// As withCheckedContinuation; the await rethrows the error the continuation is resumed with.
template <typename T, typename Body>
requires std::invocable < std::remove_const_t<Body>
&, CheckedThrowingContinuation < T >> auto withCheckedThrowingContinuation(Body& body) {
    return detail::ContinuationAwaiter<T, CheckedThrowingContinuation<T>, std::remove_const_t<Body>>(body);
}

}  // namespace quoril
