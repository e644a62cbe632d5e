#pragma once

#include "Platform/Async/Executor.hpp"

#include <future>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace quoril {

namespace detail {

// For a serial queue: runs the work on the calling thread as the queue's item once the items before it
// have run, and returns true. False for any other executor.
bool runInTurn(const std::shared_ptr<Executor>& executor, const Executor::Work& work);

}  // namespace detail

// Runs the work on the executor (a serial queue, the main executor) and waits for it to end; returns its
// value or rethrows its error. A serial queue's item runs on the calling thread, in its turn, so no pool
// thread has to be free for it. Refused with std::logic_error when the calling thread runs work of that
// executor already: it would wait for itself for ever. The executor must be running (a headless main
// executor only runs while its loop does).
template <typename F>
requires std::invocable<F&> std::invoke_result_t<F&> sync(const std::shared_ptr<Executor>& executor, F work) {
    if (executor->isCurrent()) throw std::logic_error("sync onto the executor that runs the calling work");
    using T = std::invoke_result_t<F&>;
    // Shared with the posted work: it may still be returning when the wait below ends.
    auto task = std::make_shared<std::packaged_task<T()>>(std::move(work));
    auto result = task->get_future();
    Executor::Work run = [task] { (*task)(); };
    if (!detail::runInTurn(executor, run)) executor->post(std::move(run));
    return result.get();
}

}  // namespace quoril
