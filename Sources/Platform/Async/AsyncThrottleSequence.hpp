#pragma once

#include "Platform/Async/AnyAsyncSequence.hpp"
#include "Platform/Async/Clock.hpp"

#include <memory>
#include <optional>

namespace quoril {

// The input, at most one value per interval: a value that comes once the interval since the last one
// given has passed is given at once; the values before it are dropped in its favour (the latest is kept).
// A value still held when the input ends is given before the end. Values are taken as the consumer asks,
// so cancelling the consumer cancels the input's iteration.
template <typename T>
class AsyncThrottleSequence {
public:
    AsyncThrottleSequence(AnyAsyncSequence<T> base, Clock::Duration interval, std::shared_ptr<Clock> clock)
        : base_(std::move(base)), interval_(interval), clock_(std::move(clock)) {}

    class Iterator {
    public:
        // co_await iterator.next(). Copies of one iterator advance the same iteration.
        Task<std::optional<T>> next() const { return nextOf(state_); }

    private:
        friend AsyncThrottleSequence;
        struct State {
            AnyAsyncIterator<T> base;
            Clock::Duration interval;
            std::shared_ptr<Clock> clock;
            std::optional<Clock::Instant> last;
        };
        explicit Iterator(std::shared_ptr<State> state) : state_(std::move(state)) {}

        static Task<std::optional<T>> nextOf(std::shared_ptr<State> state) {
            std::optional<T> held;
            for (;;) {
                auto value = co_await state->base.next();
                if (!value) co_return held;
                held = std::move(value);
                const auto now = state->clock->now();
                if (!state->last || now - *state->last >= state->interval) {
                    state->last = now;
                    co_return held;
                }
            }
        }

        std::shared_ptr<State> state_;
    };

    Iterator makeAsyncIterator() const {
        using State = typename Iterator::State;
        return Iterator(std::make_shared<State>(State{base_.makeAsyncIterator(), interval_, clock_, std::nullopt}));
    }

private:
    AnyAsyncSequence<T> base_;
    Clock::Duration interval_;
    std::shared_ptr<Clock> clock_;
};

template <typename T>
AsyncThrottleSequence<T> throttle(AnyAsyncSequence<T> base, Clock::Duration interval,
                                  std::shared_ptr<Clock> clock = Clock::continuous()) {
    return AsyncThrottleSequence<T>(std::move(base), interval, std::move(clock));
}

}  // namespace quoril
