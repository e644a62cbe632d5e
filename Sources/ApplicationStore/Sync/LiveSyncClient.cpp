#include "ApplicationStore/Sync/LiveSyncClient.hpp"

#include "ApplicationStore/Sync/RealtimeActivityStreams.hpp"
#include "ApplicationStore/Sync/TimelineSync.hpp"

namespace quoril::ApplicationStore::SyncClientLive {

SyncClient make(Dependencies dependencies) {
    const auto client = dependencies.client;
    const auto database = dependencies.database;
    const auto clock = dependencies.clock;
    const auto deleteSpace = dependencies.deleteSpace;
    const OutgoingSender sender{client,
                                dependencies.authentication,
                                database,
                                dependencies.baseDelay,
                                dependencies.setIsSyncing,
                                dependencies.showError,
                                deleteSpace,
                                clock};
    SyncClient syncClient;
    syncClient.connect = [client, settings = dependencies.settings](Models::CurrentUser user) {
        return SyncClientLive::connect(client, settings, std::move(user));
    };
    syncClient.disconnect = [client] { return SyncClientLive::disconnect(client); };
    syncClient.reconnections = [client] { return SyncClientLive::reconnections(client); };
    syncClient.signOut = [client] { return SyncClientLive::signOut(client); };
    syncClient.syncUserActivities = [client, database](Models::CurrentUser user) {
        return SyncClientLive::syncUserActivities(client, database, std::move(user));
    };
    syncClient.syncTimelineActivities = [client, database, deleteSpace] {
        return SyncClientLive::syncTimelineActivities(client, database, deleteSpace);
    };
    syncClient.startSendingOutgoingActivities = [sender] { return SyncClientLive::startSendingOutgoingActivities(sender); };
    syncClient.startRealtimeForAccount = [client, database, clock](Identifier accountID) {
        return SyncClientLive::startRealtimeForAccount(std::move(accountID), client, database, clock);
    };
    syncClient.startRealtimeForDevice = [client, database, clock](Identifier deviceID) {
        return SyncClientLive::startRealtimeForDevice(std::move(deviceID), client, database, clock);
    };
    syncClient.startRealtimeForTimeline = [client, database, deleteSpace, clock](Identifier timelineID) {
        return SyncClientLive::startRealtimeForTimeline(std::move(timelineID), client, database, deleteSpace, clock);
    };
    syncClient.getMaxActivityRowID = [database] { return SyncClientLive::getMaxActivityRowID(*database); };
    return syncClient;
}

}  // namespace quoril::ApplicationStore::SyncClientLive
