#pragma once

#include "Platform/Async/AnyAsyncSequence.hpp"
#include "Platform/Async/AsyncStream.hpp"
#include "Platform/Async/TaskHandle.hpp"

#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace quoril::detail {

// The tasks that iterate the inputs of a combined sequence (merge, combineLatest). When the combined
// stream ends (finished, failed, or its consumer cancelled or gone), every input's task is cancelled, so
// the cancellation reaches every input.
class AsyncInputTasks {
public:
    void add(TaskHandle<void> task) {
        {
            std::lock_guard lock(mutex_);
            if (!ended_) {
                tasks_.push_back(std::move(task));
                return;
            }
        }
        task.cancel();
    }
    void cancelAll() {
        std::vector<TaskHandle<void>> tasks;
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
            tasks.swap(tasks_);
        }
        for (const auto& task : tasks) task.cancel();
    }

private:
    std::mutex mutex_;
    std::vector<TaskHandle<void>> tasks_;
    bool ended_ = false;
};

// Iterates one input: each value goes to onValue (false: stop), then the end to onEnd, or its error to
// onError.
template <typename T>
Task<void> pumpInput(AnyAsyncIterator<T> iterator, std::function<bool(T)> onValue, std::function<void()> onEnd,
                     std::function<void(std::exception_ptr)> onError) {
    try {
        for (;;) {
            auto value = co_await iterator.next();
            if (!value) break;
            if (!onValue(std::move(*value))) co_return;
        }
    } catch (...) {
        onError(std::current_exception());
        co_return;
    }
    onEnd();
}

// A stream fed by tasks over the inputs, which are cancelled when it ends.
template <typename T>
struct CombinedStream {
    AsyncThrowingStream<T> stream;
    typename AsyncThrowingStream<T>::Continuation continuation;
    std::shared_ptr<AsyncInputTasks> tasks;

    static CombinedStream make() {
        auto [stream, continuation] = AsyncThrowingStream<T>::makeStream();
        auto tasks = std::make_shared<AsyncInputTasks>();
        continuation.setOnTermination([tasks](AsyncStreamTermination) { tasks->cancelAll(); });
        return {std::move(stream), std::move(continuation), std::move(tasks)};
    }
    std::function<void(std::exception_ptr)> failer() const {
        return [continuation = continuation](std::exception_ptr error) { continuation.finish(std::move(error)); };
    }
};

}  // namespace quoril::detail
