#pragma once

#include "ApplicationStore/Sync/SyncClient.hpp"
#include "ApplicationStore/Sync/SyncNotifier.hpp"
#include "ApplicationStore/Sync/TimelineSync.hpp"
#include "Authentication/Authentication.hpp"
#include "Database/Database.hpp"
#include "Models/OutgoingActivities/OutgoingActivity.hpp"
#include "PhoenixClient/PhoenixClient.hpp"
#include "Platform/Async/Clock.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Error/Error.hpp"

#include <functional>
#include <memory>
#include <string>

namespace quoril::ApplicationStore::SyncClientLive {

// What the outgoing sender and its recoveries work with, fixed when the live sync client is built.
struct OutgoingSender {
    std::shared_ptr<PhoenixClient::PhoenixClient> client;
    Authentication::Authentication authentication;
    std::shared_ptr<Database::Database> database;
    // The first restart delay and the pause after an activity that was not dealt with, in seconds.
    double baseDelay = 0.5;
    SyncNotifier::Setter setIsSyncing;
    // Shows the error to the user on the application's store.
    std::function<void(const Error&)> showError;
    DeleteSpace deleteSpace;
    // Pauses, and the waits of the recoveries for newer versions, run on this clock.
    std::shared_ptr<Clock> clock = Clock::continuous();
};

// Drains the queue of outgoing activities to the server, one at a time and in queue order, until the task
// is cancelled; every reply decides the fate of its row. Never fails.
Task<void> startSendingOutgoingActivities(OutgoingSender sender);

// Pushes the activity on its channel and classifies the reply: true when the activity has been dealt with
// (sent, or resolved by a recovery), false when it has not and the rest of the batch must wait.
Task<bool> sendOutgoingActivity(OutgoingSender sender, Models::OutgoingActivity activity);

// "accounts:", "devices:" or "timelines:" followed by the activity's addressee.
std::string outgoingTopic(const Models::OutgoingActivity& activity);

// One more failed attempt on the activity's row, which is marked failed at the fifth. A failed update is
// ignored.
void countFailedAttempt(const Models::OutgoingActivity& activity, Database::Database& database);

// The server took the activity: its local follow-up, then the row goes (inside the caller's transaction).
void completeOutgoingActivity(const Models::OutgoingActivity& activity, SQLite::DatabaseProtocol& transaction);

// The recoveries of a refused activity, each for its own reply class; each returns the handled flag.
Task<bool> recoverFromIncorrectGeneration(OutgoingSender sender, Models::OutgoingActivity activity);
Task<bool> recoverFromDuplicate(OutgoingSender sender, Models::OutgoingActivity activity);
Task<bool> recoverFromNotFound(OutgoingSender sender, Models::OutgoingActivity activity);

// The timeline through which an item's changes are pulled: the first joined, server-known timeline of a
// space holding the item.
std::optional<Identifier> syncTimelineID(const Identifier& itemID, SQLite::DatabaseProtocol& transaction);

// The space's encrypted metadata sealed for its newest key pair; none without a key pair or on failure.
std::optional<Data> sealedSpaceEncryptedMetadata(const Models::Space& space, SQLite::DatabaseProtocol& database);

}  // namespace quoril::ApplicationStore::SyncClientLive
