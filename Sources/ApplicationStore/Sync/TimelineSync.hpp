#pragma once

#include "Database/Database.hpp"
#include "Identifier/Identifier.hpp"
#include "PhoenixClient/PhoenixClient.hpp"
#include "Platform/Async/Task.hpp"

#include <functional>
#include <memory>

namespace quoril::ApplicationStore::SyncClientLive {

// Starts the local removal of a space (the store's deleteSpace) and returns at once.
using DeleteSpace = std::function<void(const Identifier& spaceID)>;

// Pulls one timeline's log from its stored offset and stores the final offset once the log is whole. A
// timeline whose join or page the server refuses as forbidden, not found or gone (403, 404, 410) has its
// space deleted locally and its channel removed, and the pull ends there.
Task<void> syncTimeline(Identifier timelineID, std::shared_ptr<PhoenixClient::PhoenixClient> client,
                        std::shared_ptr<Database::Database> database, DeleteSpace deleteSpace);

// Deletes the local space of the timeline, if this device has the timeline. Never fails.
void deleteTimeline(const Identifier& timelineID, Database::Database& database, const DeleteSpace& deleteSpace);

// Pulls every joined timeline, the most recently active first, at most ten at a time. A timeline that fails
// is logged and counted; the whole fails only when the list cannot be read, the socket does not connect
// within 10 s, or the task is cancelled.
Task<void> syncTimelineActivities(std::shared_ptr<PhoenixClient::PhoenixClient> client,
                                  std::shared_ptr<Database::Database> database, DeleteSpace deleteSpace);

// The highest row number of the activities table; none when it is empty.
std::optional<std::int64_t> getMaxActivityRowID(Database::Database& database);

}  // namespace quoril::ApplicationStore::SyncClientLive
