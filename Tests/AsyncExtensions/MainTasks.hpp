#pragma once

#include "Platform/Async/AsyncTestSupport.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/TaskHandle.hpp"
#include "Platform/Error/Error.hpp"

#include <chrono>
#include <exception>
#include <string>
#include <thread>

namespace quoril::testing {

// Starts a task on the main executor: it runs only while the test drains the main loop, on the test's
// thread, so the test decides exactly when each step happens.
template <typename F, typename... Args>
auto startOnMain(F function, Args... arguments) {
    return quoril::detail::startOn(mainExecutor(), TaskPriority::medium, std::stop_source(), std::move(function),
                                   std::move(arguments)...);
}

// The error's case name ("timedOut", "cancelled", ...).
inline std::string caseNameOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& caught) {
        return caught.caseName();
    } catch (...) {
        return "unexpected error";
    }
}

// "value N" ("value" for values without a text form), "no value", or the error's case name.
template <typename T>
std::string describe(const Result<T>& result) {
    if (!result.isSuccess()) return caseNameOf(result.error());
    if constexpr (std::is_void_v<T>) {
        return "no value";
    } else if constexpr (requires { std::to_string(result.get()); }) {
        return "value " + std::to_string(result.get());
    } else {
        return "value";
    }
}

// Waits for the task to end (it may run anywhere) and describes its outcome.
template <typename T>
std::string outcomeOf(TaskHandle<T> handle) {
    return describe(MainLoop::runUntilComplete(quoril::detail::resultOf(valueOf(handle))));
}

// Waits (really, for a handoff from another thread) until the condition holds; false after ten seconds.
template <typename Condition>
bool eventually(Condition condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace quoril::testing
