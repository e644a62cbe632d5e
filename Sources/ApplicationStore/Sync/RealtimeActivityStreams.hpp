#pragma once

#include "ApplicationStore/Sync/TimelineSync.hpp"
#include "Database/Database.hpp"
#include "Identifier/Identifier.hpp"
#include "PhoenixClient/PhoenixClient.hpp"
#include "Platform/Async/Clock.hpp"
#include "Platform/Async/Task.hpp"

#include <memory>

namespace quoril::ApplicationStore::SyncClientLive {

// Follows the account's (or the device's) log in real time until the task is cancelled: every pushed
// activity that directly follows the stored log is stored; any other makes the log be pulled. Failed
// attempts are retried after 0.5, 1, 2 … 60 s on the clock; never fails.
Task<void> startRealtimeForAccount(Identifier accountID, std::shared_ptr<PhoenixClient::PhoenixClient> client,
                                   std::shared_ptr<Database::Database> database,
                                   std::shared_ptr<Clock> clock = Clock::continuous());
Task<void> startRealtimeForDevice(Identifier deviceID, std::shared_ptr<PhoenixClient::PhoenixClient> client,
                                  std::shared_ptr<Database::Database> database,
                                  std::shared_ptr<Clock> clock = Clock::continuous());
// The same for a timeline, pulled with syncTimeline; a timeline never synced is pulled before every attempt.
// When the server refuses the timeline (403, 404, 410) its space is deleted and the stream ends.
Task<void> startRealtimeForTimeline(Identifier timelineID, std::shared_ptr<PhoenixClient::PhoenixClient> client,
                                    std::shared_ptr<Database::Database> database, DeleteSpace deleteSpace,
                                    std::shared_ptr<Clock> clock = Clock::continuous());

}  // namespace quoril::ApplicationStore::SyncClientLive
