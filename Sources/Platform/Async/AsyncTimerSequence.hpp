#pragma once

#include "Platform/Async/Clock.hpp"
#include "Platform/Async/Task.hpp"

#include "Platform/Error/Error.hpp"

#include <memory>
#include <optional>

namespace quoril {

// The time of every tick, one interval apart from the start of the iteration; a consumer that falls
// behind skips the ticks it missed rather than receiving a burst. Never ends of itself: a cancelled
// consumer gets the end.
class AsyncTimerSequence {
public:
    AsyncTimerSequence(Clock::Duration interval, std::shared_ptr<Clock> clock = Clock::continuous())
        : interval_(interval), clock_(std::move(clock)) {}

    class Iterator {
    public:
        // co_await iterator.next(). Copies of one iterator advance the same iteration.
        Task<std::optional<Clock::Instant>> next() const { return nextOf(state_); }

    private:
        friend AsyncTimerSequence;
        struct State {
            Clock::Duration interval;
            std::shared_ptr<Clock> clock;
            std::optional<Clock::Instant> deadline;
        };
        explicit Iterator(std::shared_ptr<State> state) : state_(std::move(state)) {}

        static Task<std::optional<Clock::Instant>> nextOf(std::shared_ptr<State> state) {
            const auto now = state->clock->now();
            auto deadline = state->deadline ? *state->deadline + state->interval : now + state->interval;
            if (deadline < now && state->interval > Clock::Duration::zero()) {
                deadline += ((now - deadline) / state->interval + 1) * state->interval;
            }
            state->deadline = deadline;
            try {
                co_await TaskBase::sleep(deadline, state->clock);
            } catch (const CancellationError&) {
                co_return std::nullopt;
            }
            co_return deadline;
        }

        std::shared_ptr<State> state_;
    };

    Iterator makeAsyncIterator() const {
        return Iterator(std::make_shared<typename Iterator::State>(typename Iterator::State{interval_, clock_, {}}));
    }

private:
    Clock::Duration interval_;
    std::shared_ptr<Clock> clock_;
};

}  // namespace quoril
