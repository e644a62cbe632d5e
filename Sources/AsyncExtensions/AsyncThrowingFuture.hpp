#pragma once

#include "AsyncExtensions/Timeout.hpp"
#include "Platform/Async/Clock.hpp"
#include "Platform/Async/Continuation.hpp"
#include "Platform/Async/TaskCancellationHandler.hpp"
#include "Platform/Async/TaskHandle.hpp"
#include "Platform/Error/Error.hpp"
#include "Synchronized/Locked.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>

namespace quoril::AsyncExtensions {

// A one-shot outcome, a value or an error, that any number of tasks await. The first resolve or fail
// settles it for good; later ones are ignored. Made with a time-out, it fails itself with TimeoutError
// when still unsettled once the time is up; the time-out stops nothing but its own timer.
template <typename Value>
class AsyncThrowingFuture : public std::enable_shared_from_this<AsyncThrowingFuture<Value>> {
public:
    static std::shared_ptr<AsyncThrowingFuture> make() {
        return std::shared_ptr<AsyncThrowingFuture>(new AsyncThrowingFuture());
    }

    // The clock starts now. The timer keeps the future alive until it fires or the future is settled
    // (see timeoutDuration for what negative, NaN and huge counts of seconds mean).
    static std::shared_ptr<AsyncThrowingFuture> make(double timeout,
                                                     std::shared_ptr<Clock> clock = Clock::continuous()) {
        auto future = make();
        const auto duration = timeoutDuration(timeout);
        const auto now = clock->now();
        if (!duration || *duration > Clock::Instant::max() - now) return future;
        auto timer = clock->schedule(now + *duration, taskPool(), TimeOut{future});
        future->state_.access([&](State& state) {
            if (!state.result) state.timer = std::move(timer);
        });
        return future;
    }

    AsyncThrowingFuture(const AsyncThrowingFuture&) = delete;
    AsyncThrowingFuture& operator=(const AsyncThrowingFuture&) = delete;

    template <typename V = Value>
    requires(!std::is_void_v<V>) void resolve(std::type_identity_t<V> value) {
        settle(Result<Value>::success(std::move(value)));
    }
    void resolve() requires std::is_void_v<Value> { settle(Result<void>::success()); }
    void fail(std::exception_ptr error) { settle(Result<Value>::failure(std::move(error))); }

    // co_await future->value(): the value, or the failure's error rethrown; CancellationError when the
    // waiting task is cancelled while it waits or was cancelled before it asked (even once settled).
    Task<Value> value() { return wait(this->shared_from_this()); }
    // As value(), with whatever it throws carried as the failure.
    Task<Result<Value>> result() { return quoril::detail::resultOf(value()); }

private:
    using Continuation = CheckedThrowingContinuation<Value>;

    // One reader of value(); its flag is guarded by the future's lock.
    struct Waiter {
        std::uint64_t key;
        bool cancelled = false;
    };

    struct State {
        std::optional<Result<Value>> result;
        std::unordered_map<std::uint64_t, Continuation> continuations;  // exactly the suspended waiters
        TimerToken timer;
    };

    struct TimeOut {
        std::shared_ptr<AsyncThrowingFuture> future;
        void operator()() const { future->fail(std::make_exception_ptr(TimeoutError())); }
    };

    struct Register {
        std::shared_ptr<AsyncThrowingFuture> future;
        std::shared_ptr<Waiter> waiter;

        void operator()(Continuation continuation) const {
            bool cancelled = false;
            std::optional<Result<Value>> outcome;
            future->state_.access([&](State& state) {
                if (waiter->cancelled) {
                    cancelled = true;
                } else if (state.result) {
                    outcome = state.result;
                } else {
                    state.continuations.emplace(waiter->key, continuation);
                }
            });
            if (cancelled) {
                continuation.resumeThrowing(std::make_exception_ptr(CancellationError()));
            } else if (outcome) {
                resume(continuation, *outcome);
            }
            future->drain();
        }
    };

    // Runs on the cancelling thread; whichever of it and drain() takes the continuation resumes it.
    struct Cancel {
        std::shared_ptr<AsyncThrowingFuture> future;
        std::shared_ptr<Waiter> waiter;

        void operator()() const {
            std::optional<Continuation> removed;
            future->state_.access([&](State& state) {
                waiter->cancelled = true;
                auto found = state.continuations.find(waiter->key);
                if (found == state.continuations.end()) return;
                removed.emplace(std::move(found->second));
                state.continuations.erase(found);
            });
            if (removed) removed->resumeThrowing(std::make_exception_ptr(CancellationError()));
        }
    };

    AsyncThrowingFuture() : state_(State{}) {}

    void settle(Result<Value> outcome) {
        TimerToken timer;
        state_.access([&](State& state) {
            if (state.result) return;
            state.result.emplace(std::move(outcome));
            timer = std::move(state.timer);
        });
        // Drops the timer's hold on the future now, not when the time-out would have come.
        timer.cancel();
        drain();
    }

    // Hands the outcome, once there is one, to every suspended waiter.
    void drain() {
        std::optional<Result<Value>> outcome;
        std::unordered_map<std::uint64_t, Continuation> waiting;
        state_.access([&](State& state) {
            if (!state.result || state.continuations.empty()) return;
            outcome = state.result;
            waiting.swap(state.continuations);
        });
        for (const auto& [key, continuation] : waiting) resume(continuation, *outcome);
    }

    static void resume(const Continuation& continuation, const Result<Value>& outcome) {
        if (!outcome.isSuccess()) return continuation.resumeThrowing(outcome.error());
        if constexpr (std::is_void_v<Value>) {
            continuation.resume();
        } else {
            continuation.resume(outcome.get());
        }
    }

    static Task<Value> suspend(std::shared_ptr<AsyncThrowingFuture> future, std::shared_ptr<Waiter> waiter) {
        Register body{std::move(future), std::move(waiter)};
        if constexpr (std::is_void_v<Value>) {
            co_await withCheckedThrowingContinuation<void>(body);
        } else {
            auto value = co_await withCheckedThrowingContinuation<Value>(body);
            co_return value;
        }
    }

    static Task<Value> wait(std::shared_ptr<AsyncThrowingFuture> future) {
        auto waiter = std::make_shared<Waiter>(Waiter{future->nextKey_.fetch_add(1, std::memory_order_relaxed)});
        Cancel onCancel{future, waiter};
        auto waiting = withTaskCancellationHandler(suspend(future, waiter), onCancel);
        if constexpr (std::is_void_v<Value>) {
            co_await std::move(waiting);
        } else {
            auto value = co_await std::move(waiting);
            co_return value;
        }
    }

    Locked<State> state_;
    std::atomic<std::uint64_t> nextKey_{0};
};

}  // namespace quoril::AsyncExtensions
