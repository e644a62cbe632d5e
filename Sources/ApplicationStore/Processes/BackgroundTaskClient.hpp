#pragma once

#include "ApplicationClient/ApplicationClient.hpp"
#include "ApplicationStore/Processes/BackgroundWork.hpp"
#include "Authentication/Authentication.hpp"
#include "LocalEnvironment/LocalEnvironment.hpp"
#include "Platform/Async/Task.hpp"

#include <functional>
#include <memory>

namespace quoril::Database {
class Database;
}

namespace quoril::ApplicationStore {

// Starts the deferred background work (search indexing, advanced text extraction, pruning of processed
// activities) and stops it again. A kind whose identifier the build does not set is never started.
struct BackgroundTaskClient {
    std::function<void()> registerForBackgroundTasks;
    std::function<Task<void>()> scheduleDeleteProcessedActivitiesTask;
    std::function<Task<void>()> scheduleSearchIndexTask;
    std::function<Task<void>()> scheduleTextExtractionTask;
    std::function<Task<void>()> unregisterAllBackgroundTasks;

    static constexpr std::int64_t textExtractionBatchSize = 10;
    static constexpr std::int64_t processedActivitiesBatchSize = 500;

    // The desktop form: in-process tasks, at most one per kind, started while a user is signed in and work is due.
    static BackgroundTaskClient catalystProduction(ApplicationClient::ApplicationClient application,
                                                   Authentication::Authentication authentication,
                                                   std::shared_ptr<Database::Database> database,
                                                   LocalEnvironment::LocalEnvironment environment,
                                                   BackgroundWork::AttachmentOperation index,
                                                   BackgroundWork::AttachmentOperation extractText);
    // Does nothing; the extensions hold this one.
    static BackgroundTaskClient noop();
};

}  // namespace quoril::ApplicationStore
