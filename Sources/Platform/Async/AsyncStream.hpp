#pragma once

#include "Platform/Async/TaskHandle.hpp"

#include <algorithm>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>

namespace quoril {

enum class AsyncStreamBufferingPolicy {
    unbounded,         // every value is kept until taken
    bufferingNewest1,  // only the newest value not yet taken is kept
};

enum class AsyncStreamYieldResult { enqueued, dropped, terminated };

enum class AsyncStreamTermination { finished, cancelled };

namespace detail {

// The state one producer side and one consumer side of a stream share.
template <typename T>
class StreamCore {
public:
    using OnTermination = std::function<void(AsyncStreamTermination)>;

    using Weight = std::function<std::size_t(const T&)>;

    explicit StreamCore(AsyncStreamBufferingPolicy policy) : policy_(policy) {}
    // Keeps values until their weights add up to more than the limit; a value beyond it is dropped.
    StreamCore(std::size_t weightLimit, Weight weight)
        : policy_(AsyncStreamBufferingPolicy::unbounded), weightLimit_(weightLimit), weight_(std::move(weight)) {}

    // A value yielded while the consumer waits is handed to it, outside the buffer and its policy.
    AsyncStreamYieldResult yield(T value) {
        auto result = AsyncStreamYieldResult::enqueued;
        Waiter waiter{};
        {
            std::lock_guard lock(mutex_);
            if (finished_) return AsyncStreamYieldResult::terminated;
            if (waiter_.handle) {
                handedOver_.emplace(std::move(value));
                waiter = std::exchange(waiter_, Waiter{});
            } else {
                if (policy_ == AsyncStreamBufferingPolicy::bufferingNewest1 && !buffer_.empty()) {
                    buffer_.clear();
                    result = AsyncStreamYieldResult::dropped;
                }
                if (weight_) {
                    const std::size_t weight = weight_(value);
                    if (weight > weightLimit_ - std::min(bufferedWeight_, weightLimit_)) return AsyncStreamYieldResult::dropped;
                    bufferedWeight_ += weight;
                }
                buffer_.push_back(std::move(value));
            }
        }
        if (waiter.handle) scheduleResume(waiter.handle, waiter.context);
        return result;
    }

    // Ends the stream; the consumer still takes what is buffered, unless it is gone (dropBuffered).
    void finish(AsyncStreamTermination reason, std::exception_ptr error, bool dropBuffered = false) {
        Waiter waiter{};
        OnTermination onTermination;
        std::deque<T> dropped;
        {
            std::lock_guard lock(mutex_);
            if (finished_) return;
            finished_ = true;
            error_ = std::move(error);
            if (dropBuffered) dropped.swap(buffer_);
            waiter = std::exchange(waiter_, Waiter{});
            onTermination = std::move(onTermination_);
        }
        if (waiter.handle) scheduleResume(waiter.handle, waiter.context);
        if (onTermination) onTermination(reason);
    }

    // A stream that has ended already drops the handler without calling it.
    void setOnTermination(OnTermination handler) {
        std::lock_guard lock(mutex_);
        if (!finished_) onTermination_ = std::move(handler);
    }

    // Registers the consumer to wake at the next value or at the end; false when either is here already.
    // Throws when another consumer waits already: a stream has one consumer at a time.
    bool wait(Waiter waiter) {
        std::lock_guard lock(mutex_);
        if (!buffer_.empty() || handedOver_ || finished_) return false;
        if (waiter_.handle) throw std::logic_error("AsyncStream: a second consumer waited while one already does");
        waiter_ = waiter;
        return true;
    }

    // Takes the next value, or the end (an empty value, with the error if any, handed out once);
    // false when neither is here yet.
    bool tryTake(std::optional<T>& value, std::exception_ptr& error) {
        std::lock_guard lock(mutex_);
        if (handedOver_) {
            value.emplace(std::move(*handedOver_));
            handedOver_.reset();
            return true;
        }
        if (!buffer_.empty()) {
            if (weight_) bufferedWeight_ -= std::min(bufferedWeight_, weight_(buffer_.front()));
            value.emplace(std::move(buffer_.front()));
            buffer_.pop_front();
            return true;
        }
        if (!finished_) return false;
        error = std::exchange(error_, nullptr);
        return true;
    }

private:
    const AsyncStreamBufferingPolicy policy_;
    const std::size_t weightLimit_ = 0;
    const Weight weight_;
    std::size_t bufferedWeight_ = 0;
    std::mutex mutex_;
    std::deque<T> buffer_;
    std::optional<T> handedOver_;  // yielded to the waiting consumer, taken as it resumes
    bool finished_ = false;
    std::exception_ptr error_;
    Waiter waiter_{};
    OnTermination onTermination_;
};

// Held by the stream and its iterators: when the last of them goes, the stream ends as cancelled.
template <typename T>
struct StreamConsumer {
    explicit StreamConsumer(std::shared_ptr<StreamCore<T>> core) : core(std::move(core)) {}
    StreamConsumer(const StreamConsumer&) = delete;
    StreamConsumer& operator=(const StreamConsumer&) = delete;
    ~StreamConsumer() { core->finish(AsyncStreamTermination::cancelled, nullptr, true); }

    const std::shared_ptr<StreamCore<T>> core;
};

template <typename T>
class StreamNextAwaiter {
public:
    explicit StreamNextAwaiter(std::shared_ptr<StreamCore<T>> core) : core_(std::move(core)) {}

    bool await_ready() {
        // A cancelled consumer ends the stream, and takes what was buffered before the end.
        if (TaskBase::isCancelled()) core_->finish(AsyncStreamTermination::cancelled, nullptr);
        taken_ = core_->tryTake(value_, error_);
        return taken_;
    }
    template <std::derived_from<PromiseBase> Promise>
    bool await_suspend(std::coroutine_handle<Promise> handle) {
        auto* context = handle.promise().context;
        // Registered before the consumer is published as waiting, so that nothing resumes it while it suspends.
        onCancel_.emplace(context->stopSource.get_token(), OnCancel{core_});
        return core_->wait({handle, context});
    }
    std::optional<T> await_resume() {
        if (!taken_) core_->tryTake(value_, error_);
        if (error_) std::rethrow_exception(error_);
        return std::move(value_);
    }

private:
    struct OnCancel {
        std::shared_ptr<StreamCore<T>> core;
        void operator()() const { core->finish(AsyncStreamTermination::cancelled, nullptr); }
    };

    std::shared_ptr<StreamCore<T>> core_;
    bool taken_ = false;
    std::optional<T> value_;
    std::exception_ptr error_;
    std::optional<std::stop_callback<OnCancel>> onCancel_;
};

template <typename T, bool Throwing>
class BasicAsyncStream {
public:
    using BufferingPolicy = AsyncStreamBufferingPolicy;
    using YieldResult = AsyncStreamYieldResult;
    using Termination = AsyncStreamTermination;

    // The producer's side: copyable, usable from any thread.
    class Continuation {
    public:
        YieldResult yield(T value) const { return core_->yield(std::move(value)); }
        void finish() const { core_->finish(Termination::finished, nullptr); }
        void finish(std::exception_ptr error) const requires Throwing {
            core_->finish(Termination::finished, std::move(error));
        }
        // Called once, when the stream finishes or its consumer is cancelled or gone; on that thread.
        void setOnTermination(std::function<void(Termination)> handler) const {
            core_->setOnTermination(std::move(handler));
        }

    private:
        friend BasicAsyncStream;
        explicit Continuation(std::shared_ptr<StreamCore<T>> core) : core_(std::move(core)) {}
        std::shared_ptr<StreamCore<T>> core_;
    };

    // The consumer's side; one task iterates at a time (a second one waiting alongside gets std::logic_error).
    class Iterator {
    public:
        // co_await iterator.next(): the next value; empty once the stream has ended (a throwing stream
        // rethrows its error there once).
        StreamNextAwaiter<T> next() const { return StreamNextAwaiter<T>(consumer_->core); }

    private:
        friend BasicAsyncStream;
        explicit Iterator(std::shared_ptr<StreamConsumer<T>> consumer) : consumer_(std::move(consumer)) {}
        std::shared_ptr<StreamConsumer<T>> consumer_;
    };

    template <std::invocable<Continuation> Build>
    explicit BasicAsyncStream(Build build) : BasicAsyncStream(BufferingPolicy::unbounded, std::move(build)) {}

    // Makes the stream and calls build with its continuation, at once.
    template <std::invocable<Continuation> Build>
    BasicAsyncStream(BufferingPolicy policy, Build build) : BasicAsyncStream(policy) {
        build(Continuation(consumer_->core));
    }

    static std::pair<BasicAsyncStream, Continuation> makeStream(BufferingPolicy policy = BufferingPolicy::unbounded) {
        BasicAsyncStream stream(policy);
        Continuation continuation(stream.consumer_->core);
        return {std::move(stream), std::move(continuation)};
    }

    // A stream whose buffer holds values up to a total weight (their sizes, say): a value that would go
    // beyond it is dropped, and its yield says so, for the producer to act on a consumer that fell behind.
    static std::pair<BasicAsyncStream, Continuation> makeBoundedStream(std::size_t weightLimit,
                                                                       std::function<std::size_t(const T&)> weight) {
        BasicAsyncStream stream(std::make_shared<StreamCore<T>>(weightLimit, std::move(weight)));
        Continuation continuation(stream.consumer_->core);
        return {std::move(stream), std::move(continuation)};
    }

    Iterator makeAsyncIterator() const { return Iterator(consumer_); }

private:
    explicit BasicAsyncStream(BufferingPolicy policy) : BasicAsyncStream(std::make_shared<StreamCore<T>>(policy)) {}
    explicit BasicAsyncStream(std::shared_ptr<StreamCore<T>> core)
        : consumer_(std::make_shared<StreamConsumer<T>>(std::move(core))) {}

    std::shared_ptr<StreamConsumer<T>> consumer_;
};

}  // namespace detail

// A sequence of values that a producer yields from any thread and one task iterates.
template <typename T>
using AsyncStream = detail::BasicAsyncStream<T, false>;

// An AsyncStream whose producer may end it with an error.
template <typename T>
using AsyncThrowingStream = detail::BasicAsyncStream<T, true>;

}  // namespace quoril
