#pragma once

#include "Platform/Async/TaskHandle.hpp"

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>

namespace quoril {

// Runs the main executor's work on the calling thread, for tests and processes without a GUI. Only one
// thread runs the loop at a time; while it runs work, mainExecutor()->isCurrent() is true on it.
class MainLoop {
public:
    // Runs queued work, and work that work queues, until none is left; returns how many items ran.
    static std::size_t drain();
    // Runs work as it arrives until stop() is called (from any thread, or from the work itself) while it
    // runs; a stop() from before the call is forgotten.
    static void run();
    static void stop();
    // Starts the task on the task pool and runs the loop until the task ends; returns its value or
    // rethrows its error. The process's entry point for a headless program, and a test's.
    template <typename T>
    static T runUntilComplete(Task<T> task);

private:
    // Runs work until an item of it sets done.
    static void runUntil(const std::atomic<bool>& done);
};

template <typename T>
T MainLoop::runUntilComplete(Task<T> task) {
    struct Outcome {
        std::optional<Result<T>> result;
        std::atomic<bool> done{false};
    };
    auto outcome = std::make_shared<Outcome>();
    startDetachedTask(
        [](Task<T> body, std::shared_ptr<Outcome> outcome) -> Task<void> {
            auto result = co_await detail::resultOf(std::move(body));
            outcome->result.emplace(std::move(result));
            // Set by the loop itself, so that nothing of this run is left queued afterwards.
            mainExecutor()->post([outcome] { outcome->done.store(true, std::memory_order_release); });
        },
        std::move(task), outcome);
    runUntil(outcome->done);
    return std::move(*outcome->result).get();
}

}  // namespace quoril
