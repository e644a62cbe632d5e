#pragma once

#include "Platform/Async/AsyncInputTasks.hpp"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace quoril {

namespace detail {

// The consumer's demand, handed to the inputs of a merge: an input asks its iterator for a value only
// while the consumer wants one and none waits to be taken, so no more than one value per input waits
// ahead of a slow consumer.
class MergeDemand {
public:
    // Registers an input that waits for demand; false when it may ask at once, or when the merge ended.
    bool wait(Waiter input) {
        std::lock_guard lock(mutex_);
        if (ended_ || (wanted_ && untaken_ == 0)) return false;
        idle_.push_back(input);
        return true;
    }
    bool hasEnded() {
        std::lock_guard lock(mutex_);
        return ended_;
    }
    // The consumer asks for a value: the waiting inputs go on unless a value waits already.
    void want() {
        std::vector<Waiter> inputs;
        {
            std::lock_guard lock(mutex_);
            if (untaken_ > 0 || ended_) return;
            wanted_ = true;
            inputs.swap(idle_);
        }
        for (const auto& input : inputs) scheduleResume(input.handle, input.context);
    }
    // An input hands over a value.
    void delivered() {
        std::lock_guard lock(mutex_);
        ++untaken_;
    }
    // The consumer took a value.
    void taken() {
        std::lock_guard lock(mutex_);
        --untaken_;
        wanted_ = false;
    }
    // The merge ended: the waiting inputs go on, to end.
    void end() {
        std::vector<Waiter> inputs;
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
            inputs.swap(idle_);
        }
        for (const auto& input : inputs) scheduleResume(input.handle, input.context);
    }

private:
    std::mutex mutex_;
    std::vector<Waiter> idle_;
    std::size_t untaken_ = 0;  // handed over by an input, not yet taken by the consumer
    bool wanted_ = false;
    bool ended_ = false;
};

// co_await: true once the input may ask its iterator for a value, false once the merge has ended.
struct MergeDemandAwaiter {
    std::shared_ptr<MergeDemand> demand;

    bool await_ready() const noexcept { return false; }
    template <std::derived_from<PromiseBase> Promise>
    bool await_suspend(std::coroutine_handle<Promise> handle) {
        return demand->wait({handle, handle.promise().context});
    }
    bool await_resume() const { return !demand->hasEnded(); }
};

template <typename T>
Task<void> pumpOnDemand(AnyAsyncIterator<T> iterator, std::shared_ptr<MergeDemand> demand,
                        typename AsyncThrowingStream<T>::Continuation continuation, std::function<void()> onEnd) {
    try {
        for (;;) {
            MergeDemandAwaiter wanted{demand};
            const bool asking = co_await wanted;
            if (!asking) {
                // The merge ended and this task is cancelled: one more request lets the input's iteration
                // see the cancellation, as it would have had the input been asked already.
                [[maybe_unused]] auto dropped = co_await iterator.next();
                co_return;
            }
            auto value = co_await iterator.next();
            if (!value) break;
            demand->delivered();
            if (continuation.yield(std::move(*value)) == AsyncStreamYieldResult::terminated) co_return;
        }
    } catch (...) {
        continuation.finish(std::current_exception());
        co_return;
    }
    onEnd();
}

}  // namespace detail

// The values of all inputs as they come, each input iterated by its own task. An input is asked for a
// value only when the consumer asks for one and none is waiting, as many at once as there are inputs.
// Finishes once every input has; the first input error ends it with that error. Ending it (or cancelling
// its consumer, or dropping its iterator) cancels every input's iteration.
template <typename T>
class AsyncMergeSequence {
public:
    class Iterator {
    public:
        // co_await iterator.next(): the next value, empty at the end. Copies advance the same iteration.
        Task<std::optional<T>> next() const { return nextOf(stream_, demand_); }

    private:
        friend AsyncMergeSequence;
        Iterator(typename AsyncThrowingStream<T>::Iterator stream, std::shared_ptr<detail::MergeDemand> demand)
            : stream_(std::move(stream)), demand_(std::move(demand)) {}

        static Task<std::optional<T>> nextOf(typename AsyncThrowingStream<T>::Iterator stream,
                                             std::shared_ptr<detail::MergeDemand> demand) {
            demand->want();
            auto value = co_await stream.next();
            if (value) demand->taken();
            co_return value;
        }

        typename AsyncThrowingStream<T>::Iterator stream_;
        std::shared_ptr<detail::MergeDemand> demand_;
    };

    explicit AsyncMergeSequence(std::vector<AnyAsyncSequence<T>> inputs) {
        auto combined = detail::CombinedStream<T>::make();
        demand_ = std::make_shared<detail::MergeDemand>();
        combined.continuation.setOnTermination([tasks = combined.tasks, demand = demand_](AsyncStreamTermination) {
            tasks->cancelAll();
            demand->end();
        });
        if (inputs.empty()) combined.continuation.finish();
        auto remaining = std::make_shared<std::atomic<std::size_t>>(inputs.size());
        for (const auto& input : inputs) {
            std::function<void()> onEnd = [continuation = combined.continuation, remaining] {
                if (remaining->fetch_sub(1) == 1) continuation.finish();
            };
            combined.tasks->add(startDetachedTask(detail::pumpOnDemand<T>, input.makeAsyncIterator(), demand_,
                                                  combined.continuation, std::move(onEnd)));
        }
        stream_ = std::move(combined.stream);
    }

    // One iteration per merge: every iterator advances the same one.
    Iterator makeAsyncIterator() const { return Iterator(stream_->makeAsyncIterator(), demand_); }

private:
    std::optional<AsyncThrowingStream<T>> stream_;
    std::shared_ptr<detail::MergeDemand> demand_;
};

template <typename T>
AsyncMergeSequence<T> merge(std::vector<AnyAsyncSequence<T>> inputs) {
    return AsyncMergeSequence<T>(std::move(inputs));
}

}  // namespace quoril
