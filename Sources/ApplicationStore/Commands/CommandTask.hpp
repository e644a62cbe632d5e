#pragma once

#include "Platform/Async/Executor.hpp"
#include "Platform/Async/TaskHandle.hpp"

#include <memory>

namespace quoril::ApplicationStore {

// Where the store's operations run their commands, replaceable so that tests run them by hand; an empty member
// stands for the process's task pool or main executor, looked up when a task starts.
struct CommandExecutors {
    std::shared_ptr<Executor> pool;
    std::shared_ptr<Executor> main;
};

// How a command's task relates to its caller: on the pool at the caller's priority, on the main executor,
// or on the pool inheriting nothing.
enum class CommandTaskKind { pool, main, detached };

// Starts the command's one task. The start is posted, never run inside the call, so nothing of the command
// has happened when this returns.
TaskHandle<void> startCommand(const CommandExecutors& executors, CommandTaskKind kind, Task<void> command);

}  // namespace quoril::ApplicationStore
