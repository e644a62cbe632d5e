#pragma once

#include "Platform/Async/AsyncInputTasks.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace quoril {

namespace detail {

template <typename A, typename B>
struct LatestPair {
    std::mutex mutex;
    std::optional<A> a;
    std::optional<B> b;
    int finished = 0;

    // Records the value and, once both sides have one, sends the pair; false when the stream has ended.
    // Sent under the lock, so that pairs go out in the order they were made and the last is the latest.
    template <typename Side, typename Value, typename Continuation>
    bool update(Side side, Value value, const Continuation& continuation) {
        std::lock_guard lock(mutex);
        (this->*side).emplace(std::move(value));
        if (!a || !b) return true;
        return continuation.yield(std::pair<A, B>(*a, *b)) != AsyncStreamYieldResult::terminated;
    }
    // Whether the combined sequence ends with this input: when both have ended, or when one ends
    // without ever having given a value.
    template <typename Side>
    bool end(Side side) {
        std::lock_guard lock(mutex);
        return ++finished == 2 || !(this->*side);
    }
};

}  // namespace detail

// Once both inputs have given a value, the pair of the latest of each, at every new value of either.
// Ends when both inputs have ended, or when one ends without having given a value; the first input error
// ends it with that error. Ending it (or cancelling its consumer) cancels both inputs' iterations.
template <typename A, typename B>
AsyncThrowingStream<std::pair<A, B>> combineLatest(AnyAsyncSequence<A> first, AnyAsyncSequence<B> second) {
    using Pair = std::pair<A, B>;
    using State = detail::LatestPair<A, B>;
    auto combined = detail::CombinedStream<Pair>::make();
    auto state = std::make_shared<State>();
    auto continuation = combined.continuation;
    auto start = [&](const auto& input, auto side) {
        using Value = typename std::remove_reference_t<decltype(std::declval<State&>().*side)>::value_type;
        std::function<bool(Value)> onValue = [continuation, state, side](Value value) {
            return state->update(side, std::move(value), continuation);
        };
        std::function<void()> onEnd = [continuation, state, side] {
            if (state->end(side)) continuation.finish();
        };
        combined.tasks->add(startDetachedTask(detail::pumpInput<Value>, input.makeAsyncIterator(), std::move(onValue),
                                              std::move(onEnd), combined.failer()));
    };
    start(first, &State::a);
    start(second, &State::b);
    return std::move(combined.stream);
}

}  // namespace quoril
