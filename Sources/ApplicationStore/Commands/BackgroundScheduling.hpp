#pragma once

#include "ApplicationStore/Processes/BackgroundTaskClient.hpp"
#include "Platform/Async/Task.hpp"

#include <memory>

namespace quoril::Database {
class Database;
}

namespace quoril::ApplicationStore {

// Ask the scheduler for time only when attachments wait for that work; a failed read schedules nothing.
Task<void> scheduleSearchIndexIfNeeded(std::shared_ptr<Database::Database> database,
                                       BackgroundTaskClient backgroundTasks);
Task<void> scheduleTextExtractionIfNeeded(std::shared_ptr<Database::Database> database,
                                          BackgroundTaskClient backgroundTasks);

}  // namespace quoril::ApplicationStore
