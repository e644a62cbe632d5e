#pragma once

#include "Platform/Async/Executor.hpp"
#include "Platform/Async/TaskHandle.hpp"

#include <memory>

namespace quoril::ApplicationStore {

// Where the store's operations run their commands: the task pool and the main executor, replaceable so that
// tests run both by hand.
struct CommandExecutors {
    std::shared_ptr<Executor> pool;
    std::shared_ptr<Executor> main;

    static CommandExecutors production();
};

// How a command's task relates to its caller: on the pool at the caller's priority, on the main executor,
// or on the pool inheriting nothing.
enum class CommandTaskKind { pool, main, detached };

// Starts the command's one task. The start is posted, never run inside the call, so nothing of the command
// has happened when this returns.
TaskHandle<void> startCommand(const CommandExecutors& executors, CommandTaskKind kind, Task<void> command);

}  // namespace quoril::ApplicationStore
