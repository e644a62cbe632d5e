#pragma once

// The queues of the async stream encrypter and decrypter, and how a chunk call runs on them. Internal to the
// stream code (and its tests).

#include "Platform/Async/Continuation.hpp"
#include "Platform/Async/Dispatch.hpp"
#include "Platform/Async/Executor.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Async/TaskCancellationHandler.hpp"
#include "Platform/Error/Error.hpp"

#include <atomic>
#include <exception>
#include <memory>
#include <utility>

namespace quoril::Encryption::detail {

// The process's one serial queue for the chunks of all async encrypters, and the one for all decrypters.
const std::shared_ptr<Executor>& streamEncrypterQueue();
const std::shared_ptr<Executor>& streamDecrypterQueue();

template <typename T, typename Body>
Task<T> suspendWith(Body body) {
    auto awaiter = withCheckedThrowingContinuation<T>(body);
    auto value = co_await awaiter;
    co_return value;
}

// Runs work(object, cancelled) as one item on the queue and gives its result. The item holds the object only
// weakly (one released meanwhile makes the call a cancellation) and reads the calling task's cancellation
// when it runs, not when the call was made: a call queued behind other streams' chunks still sees a
// cancellation that came while it waited.
// The work is held once, behind a pointer: the continuation's body is copied on its way to the queue, and a
// work item that holds a chunk would copy the chunk with it. A caller on a thread of the queue's pool runs
// the item itself when the queue is idle (dispatch): one chunk of a small stream costs less than waking
// another thread for it.
template <typename T, typename Object, typename Work>
Task<T> queuedCall(std::shared_ptr<Executor> queue, std::weak_ptr<Object> weak, Work work) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto onCancel = [cancelled] { cancelled->store(true); };
    auto shared = std::make_shared<Work>(std::move(work));
    auto body = [queue, weak, cancelled, work = std::move(shared)](CheckedThrowingContinuation<T> continuation) mutable {
        dispatch(queue, [weak, cancelled, work = std::move(work), continuation] {
            auto object = weak.lock();
            if (!object) return continuation.resumeThrowing(std::make_exception_ptr(CancellationError()));
            try {
                continuation.resume((*work)(*object, cancelled->load()));
            } catch (...) {
                continuation.resumeThrowing(std::current_exception());
            }
        });
    };
    auto call = suspendWith<T>(std::move(body));
    auto guarded = withTaskCancellationHandler(std::move(call), onCancel);
    auto value = co_await std::move(guarded);
    co_return value;
}

}  // namespace quoril::Encryption::detail
