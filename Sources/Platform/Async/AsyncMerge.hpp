#pragma once

#include "Platform/Async/AsyncInputTasks.hpp"

#include <atomic>
#include <memory>
#include <vector>

namespace quoril {

// The values of all inputs as they come, each input iterated by its own task. Finishes once every input
// has; the first input error ends it with that error. Ending it (or cancelling its consumer) cancels every
// input's iteration. Values wait in an unbounded buffer until taken.
template <typename T>
AsyncThrowingStream<T> merge(std::vector<AnyAsyncSequence<T>> inputs) {
    auto combined = detail::CombinedStream<T>::make();
    if (inputs.empty()) combined.continuation.finish();
    auto remaining = std::make_shared<std::atomic<std::size_t>>(inputs.size());
    for (const auto& input : inputs) {
        auto continuation = combined.continuation;
        std::function<bool(T)> onValue = [continuation](T value) {
            return continuation.yield(std::move(value)) != AsyncStreamYieldResult::terminated;
        };
        std::function<void()> onEnd = [continuation, remaining] {
            if (remaining->fetch_sub(1) == 1) continuation.finish();
        };
        combined.tasks->add(startDetachedTask(detail::pumpInput<T>, input.makeAsyncIterator(), std::move(onValue),
                                              std::move(onEnd), combined.failer()));
    }
    return std::move(combined.stream);
}

}  // namespace quoril
