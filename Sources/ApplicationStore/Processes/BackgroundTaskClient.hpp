#pragma once

#include "Platform/Async/Task.hpp"

#include <functional>

namespace quoril::ApplicationStore {

// Asks the process's scheduler for time for waiting background work.
struct BackgroundTaskClient {
    std::function<Task<void>()> scheduleSearchIndexTask;
    std::function<Task<void>()> scheduleTextExtractionTask;

    // Schedules nothing.
    static BackgroundTaskClient noop();
};

}  // namespace quoril::ApplicationStore
