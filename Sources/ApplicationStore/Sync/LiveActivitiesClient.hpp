#pragma once

#include "ApplicationStore/Sync/ActivityProcessor.hpp"
#include "Models/Accounts/CurrentUser.hpp"
#include "Platform/Async/Task.hpp"

#include <cstdint>
#include <memory>

// The live operations of the activities client: stored activities applied on the processor's serial queue, oldest
// offset first, in chunks of at most 100 per write transaction, each chunk followed by its follow-up actions.
namespace quoril::ApplicationStore::LiveActivitiesClient {

inline constexpr std::size_t chunkSize = 100;

// Rewrites the type columns of rows stored as unknown that this build now reads. Never fails.
Task<void> processUnknownActivities(std::shared_ptr<ActivityProcessor> processor);
// Drains the user's own log (the account's, or the device's for a device-only user) in two passes, then gives up
// (marks processed, logs once, counts) what was attempted and is still unprocessed. Fails with a read's or the final
// marking's error, or with CancellationError at once when the waiting task is cancelled.
Task<void> processUserActivities(std::shared_ptr<ActivityProcessor> processor, Models::CurrentUser user);
// The same for every unprocessed activity stored at or below the row bound, of all logs together.
Task<void> processTimelineActivities(std::shared_ptr<ActivityProcessor> processor, Models::CurrentUser user,
                                     std::int64_t rowBound);
// Applies the user's unprocessed activities each time the list changes, until the task is cancelled or the list's
// publisher ends. Never fails.
Task<void> startProcessingAllActivities(std::shared_ptr<ActivityProcessor> processor, Models::CurrentUser user);
std::int64_t getUnprocessedActivityCount(Database::Database& database);

// How many activities drains have given up in this process.
std::int64_t givenUpActivityCount();

}  // namespace quoril::ApplicationStore::LiveActivitiesClient
