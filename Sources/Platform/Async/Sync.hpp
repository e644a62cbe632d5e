#pragma once

#include "Platform/Async/Executor.hpp"

#include <future>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace quoril {

// Runs the work on the executor (a serial queue, the main executor) and waits for it to end; returns its
// value or rethrows its error. Refused with std::logic_error when the calling thread runs work of that
// executor already: it would wait for itself for ever. The executor must be running (a headless main
// executor only runs while its loop does).
template <typename F>
requires std::invocable<F&> std::invoke_result_t<F&> sync(const std::shared_ptr<Executor>& executor, F work) {
    if (executor->isCurrent()) throw std::logic_error("sync onto the executor that runs the calling work");
    using T = std::invoke_result_t<F&>;
    // Shared with the posted work: it may still be returning when the wait below ends.
    auto task = std::make_shared<std::packaged_task<T()>>(std::move(work));
    auto result = task->get_future();
    executor->post([task] { (*task)(); });
    return result.get();
}

}  // namespace quoril
