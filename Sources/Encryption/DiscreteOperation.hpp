#pragma once

#include "Encryption/OperationQueue.hpp"
#include "Platform/Async/Continuation.hpp"
#include "Platform/Async/Executor.hpp"
#include "Platform/Async/Task.hpp"

#include <exception>
#include <type_traits>

namespace quoril::Encryption::detail {

// The asynchronous twin of a synchronous operation: the operation, holding its own copies of the arguments,
// runs on the discrete encryption queue and the caller goes on with its result or its error. Cancellation of
// the calling task is not observed: a queued operation always runs to its end.
template <typename Operation>
Task<std::invoke_result_t<Operation&>> onDiscreteQueue(Operation operation) {
    using Value = std::invoke_result_t<Operation&>;
    co_await hopTo(taskPool());
    // Named locals, not temporaries, live across the suspension: g++ 12 destroys some temporaries twice.
    auto body = [&operation](CheckedThrowingContinuation<Value> continuation) {
        discreteEncryptionQueue()->post([operation = std::move(operation), continuation] {
            try {
                continuation.resume(operation());
            } catch (...) {
                continuation.resumeThrowing(std::current_exception());
            }
        });
    };
    auto awaiter = withCheckedThrowingContinuation<Value>(body);
    auto value = co_await awaiter;
    co_return value;
}

}  // namespace quoril::Encryption::detail
