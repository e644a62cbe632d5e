#pragma once

#include "Database/Database.hpp"
#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "LocalEnvironment/SettingsStore.hpp"
#include "Models/Accounts/CurrentUser.hpp"
#include "Models/IncomingActivities/Activity.hpp"
#include "PhoenixClient/PhoenixClient.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Error/Error.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quoril::ApplicationStore {

enum class SyncClientErrorCase { couldNotJoinChannel, invalidSyncResult, missingAccountDeviceTimelineIDs };

class SyncClientError : public CaseError<SyncClientErrorCase> {
public:
    static SyncClientError couldNotJoinChannel(std::string topic);
    static SyncClientError invalidSyncResult();
    static SyncClientError missingAccountDeviceTimelineIDs();

    // The topic of couldNotJoinChannel; empty otherwise.
    const std::string& topic() const noexcept { return topic_; }

private:
    SyncClientError(Case errorCase, std::string caseName, std::string topic = {});
    std::string topic_;
};

// The reply of one "get_activities" request.
struct SyncActivityResult {
    std::vector<Models::Activity> activities;
    bool needsFullSync = false;
    std::int64_t bottomOffset = 0;
    std::int64_t topOffset = 0;
    std::int64_t maxOffset = 0;

    // Every key present with its type, checked in the wire order, else invalidSyncResult; the activities'
    // own decoding error is passed on unchanged.
    static SyncActivityResult fromJSON(const JSON& json);
};

namespace SyncClientLive {
using Reconnection = std::monostate;
}  // namespace SyncClientLive

// Everything the sync process asks of the server, as replaceable operations.
struct SyncClient {
    // Never fails: a failed connection is left to the operations that need the socket.
    std::function<Task<void>(Models::CurrentUser)> connect;
    std::function<Task<void>()> disconnect;
    std::function<Task<AnyPublisher<SyncClientLive::Reconnection, Never>>()> reconnections;
    std::function<Task<void>()> signOut;
    std::function<Task<void>(Models::CurrentUser)> syncUserActivities;
    std::function<Task<void>()> syncTimelineActivities;
    // Returns when cancelled.
    std::function<Task<void>()> startSendingOutgoingActivities;
    std::function<Task<void>(Identifier accountID)> startRealtimeForAccount;
    std::function<Task<void>(Identifier deviceID)> startRealtimeForDevice;
    std::function<Task<void>(Identifier timelineID)> startRealtimeForTimeline;
    std::function<std::optional<std::int64_t>()> getMaxActivityRowID;
};

// The live operations of the sync client that reach the server's account and device logs.
namespace SyncClientLive {

// Connects; a signed-out client is signed in again for the user's device first. Never fails.
Task<void> connect(std::shared_ptr<PhoenixClient::PhoenixClient> client, LocalEnvironment::SettingsStore settings,
                   Models::CurrentUser currentUser);
Task<void> disconnect(std::shared_ptr<PhoenixClient::PhoenixClient> client);
Task<void> signOut(std::shared_ptr<PhoenixClient::PhoenixClient> client);
// One value at every change from not connected to connected (never for the first state seen).
Task<AnyPublisher<Reconnection, Never>> reconnections(std::shared_ptr<PhoenixClient::PhoenixClient> client);
// The account log for a user with an account, the device log for a device-only user.
Task<void> syncUserActivities(std::shared_ptr<PhoenixClient::PhoenixClient> client,
                              std::shared_ptr<Database::Database> database, Models::CurrentUser currentUser);

// Pull the log page by page from its stored offset and store the final offset once the log is whole.
Task<void> syncAccountActivities(Identifier accountID, std::shared_ptr<PhoenixClient::PhoenixClient> client,
                                 std::shared_ptr<Database::Database> database);
Task<void> syncDeviceActivities(Identifier deviceID, std::shared_ptr<PhoenixClient::PhoenixClient> client,
                                std::shared_ptr<Database::Database> database);

}  // namespace SyncClientLive

}  // namespace quoril::ApplicationStore
