#include "ApplicationStore/Sync/ActivityProcessor.hpp"
#include "ApplicationStore/Sync/ActivitySupport.hpp"

#include "ApplicationStore/Sync/AccountMerge.hpp"
#include "ApplicationStore/Workflows/CreateSpaceWorkflow.hpp"
#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Database/Sync.hpp"
#include "Database/Tables/ActivityTable.hpp"
#include "Database/Tables/DeviceTable.hpp"
#include "Database/Tables/NotificationTable.hpp"
#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineLinkTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Encryption/PublicBox.hpp"
#include "Models/OutgoingActivities/OutgoingActivity.hpp"

#include <set>

namespace quoril::ApplicationStore {

namespace {

using SQLite::DatabaseProtocol;

template <typename Activity, typename Block>
void applying(const Activity& activity, DatabaseProtocol& database, Block&& block) {
    Database::ActivityTable::process(Models::Activity(activity), database, [&](DatabaseProtocol& transaction) {
        block(transaction);
        return true;
    });
}

struct DeletedSpace {
    Identifier spaceID;
    std::vector<Identifier> itemIDs;
};

std::optional<DeletedSpace> deleteTimelineLocally(const Identifier& timelineID, DatabaseProtocol& database) {
    Database::Sync::removeOffsetForTimelineWithID(timelineID, database);
    const auto timeline = Database::TimelineTable::getForID(timelineID, database);
    std::optional<DeletedSpace> deleted;
    if (timeline) {
        deleted = DeletedSpace{timeline->spaceID, Database::SpaceTable::getItemIDsForID(timeline->spaceID, database)};
        Database::SpaceTable::deleteWithID(timeline->spaceID, database);
    }
    Database::TimelineLinkTable::deleteWithTimelineID(timelineID, database);
    Database::TimelineTable::deleteWithID(timelineID, database);
    return deleted;
}

// The pinned flags of the spaces follow the account's metadata.
void pinSpaces(const std::vector<Identifier>& pinnedIDs, DatabaseProtocol& database) {
    std::set<Identifier> wanted(pinnedIDs.begin(), pinnedIDs.end());
    for (const auto& id : Database::SpaceTable::getAllPinnedIDs(database)) {
        if (wanted.erase(id) == 0) Database::SpaceTable::updateIsPinned(false, id, database);
    }
    for (const auto& id : wanted) Database::SpaceTable::updateIsPinned(true, id, database);
}

}  // namespace

void ActivityProcessor::applyAccountActivity(const Models::AccountActivity& activity,
                                             const Models::CurrentAccount& account, DatabaseProtocol& database) const {
    const auto type = std::string(activity.type.description());
    ActivitySupport::log().debug("account activity", {logPublic("type", type)});
    try {
        std::visit(
            [&](const auto& payload) {
                using T = std::decay_t<decltype(payload)>;
                using Activity = Models::AccountActivity;
                if constexpr (std::is_same_v<T, Activity::AddDevice>) {
                    applying(activity, database, [&](DatabaseProtocol&) {
                        dependencies_.onAddDevicesToAccount({Models::Device::fromRemote(payload.device)});
                    });
                } else if constexpr (std::is_same_v<T, Activity::CreateNotification>) {
                    applying(activity, database, [&](DatabaseProtocol& transaction) {
                        Database::NotificationTable::upsert(Models::Notification::fromRemote(payload.notification),
                                                            transaction);
                    });
                } else if constexpr (std::is_same_v<T, Activity::CreateTimeline>) {
                    const bool isAccountTimeline = account.timelineID && *account.timelineID == payload.timeline.id;
                    const auto store = CreateSpaceWorkflow::storeRemoteSpace(account.sealingKeyPair, payload.timeline,
                                                                             payload.encryptedPrivateKeys,
                                                                             isAccountTimeline, database);
                    applying(activity, database, store);
                } else if constexpr (std::is_same_v<T, Activity::DeleteTimeline> ||
                                     std::is_same_v<T, Activity::RemovedFromTimeline>) {
                    applyTimelineDeletion(activity, payload.id, database);
                } else if constexpr (std::is_same_v<T, Activity::RemoveDevice>) {
                    applying(activity, database,
                             [&](DatabaseProtocol&) { dependencies_.onRemoveDevicesFromAccount({payload.id}); });
                } else if constexpr (std::is_same_v<T, Activity::UpdateAccount>) {
                    applyAccountUpdate(activity, payload.account, database);
                }
            },
            activity.type.value);
    } catch (...) {
        ActivitySupport::log().error(
            "could not process",
            {logPublic("type", type), logPublic("accountID", activity.accountID.base64URLEncodedString()),
             logPublic("error", errorDescription(std::current_exception()))});
    }
}

void ActivityProcessor::applyDeviceActivity(const Models::DeviceActivity& activity, const Models::CurrentDevice& device,
                                            DatabaseProtocol& database) const {
    const auto type = std::string(activity.type.description());
    ActivitySupport::log().debug("device activity", {logPublic("type", type)});
    try {
        std::visit(
            [&](const auto& payload) {
                using T = std::decay_t<decltype(payload)>;
                using Activity = Models::DeviceActivity;
                if constexpr (std::is_same_v<T, Activity::CreateNotification>) {
                    applying(activity, database, [&](DatabaseProtocol& transaction) {
                        Database::NotificationTable::upsert(Models::Notification::fromRemote(payload.notification),
                                                            transaction);
                    });
                } else if constexpr (std::is_same_v<T, Activity::CreateTimeline>) {
                    const auto store = CreateSpaceWorkflow::storeRemoteSpace(
                        device.sealingKeyPair, payload.timeline, payload.encryptedPrivateKeys, false, database);
                    applying(activity, database, store);
                } else if constexpr (std::is_same_v<T, Activity::DeleteTimeline> ||
                                     std::is_same_v<T, Activity::RemovedFromTimeline>) {
                    applyTimelineDeletion(activity, payload.id, database);
                } else if constexpr (std::is_same_v<T, Activity::UpdateDevice>) {
                    auto updated = Models::Device::fromRemote(payload.device);
                    applying(activity, database, [&](DatabaseProtocol& transaction) {
                        if (!updated.iconName) {
                            if (const auto local = Database::DeviceTable::getForID(updated.id, transaction))
                                updated.iconName = local->iconName;
                        }
                        Database::DeviceTable::upsert(updated, transaction);
                        if (updated.id != device.id) return;
                        auto current = device;
                        current.name = updated.name;
                        current.color = updated.color;
                        current.iconName = updated.iconName;
                        dependencies_.onUpdateCurrentDevice(std::move(current));
                    });
                }
            },
            activity.type.value);
    } catch (...) {
        ActivitySupport::log().error(
            "could not process",
            {logPublic("type", type), logPublic("deviceID", activity.deviceID.base64URLEncodedString()),
             logPublic("error", errorDescription(std::current_exception()))});
    }
}

template <typename Activity>
void ActivityProcessor::applyTimelineDeletion(const Activity& activity, const Identifier& timelineID,
                                              DatabaseProtocol& database) const {
    std::optional<DeletedSpace> deleted;
    applying(activity, database,
             [&](DatabaseProtocol& transaction) { deleted = deleteTimelineLocally(timelineID, transaction); });
    if (deleted) dependencies_.onDeleteSpace(deleted->spaceID, deleted->itemIDs);
}

void ActivityProcessor::applyAccountUpdate(const Models::AccountActivity& activity,
                                           const Models::RemoteCurrentAccount& remote,
                                           DatabaseProtocol& database) const {
    const auto signedIn = dependencies_.authentication.currentAccount();
    if (!signedIn || signedIn->id != activity.accountID) {
        throw ActivitiesProcessError("missing or invalid current account");
    }
    const auto remoteEncryptedMetadata =
        Models::AccountEncryptedMetadata::fromJSON(ActivitySupport::jsonFromBytes(Encryption::PublicBox::open(
            remote.encryptedMetadata, signedIn->sealingKeyPair.publicKey, signedIn->sealingKeyPair.privateKey)));
    // Read to fail the activity on metadata that does not read, before anything is merged.
    static_cast<void>(Models::AccountMetadata::fromJSON(remote.metadata));
    const auto [account, needsUpdate] = Merge::accounts(*signedIn, remote, signedIn->sealingKeyPair.privateKey,
                                                        signedIn->signingKeyPair.privateKey, remoteEncryptedMetadata);
    std::optional<Models::OutgoingActivity> outgoing;
    if (needsUpdate) {
        Models::OutgoingAccountActivity::UpdateAccount payload{
            .id = account.id,
            .name = account.name,
            .metadata = account.metadata.toJSON(),
            .encryptedMetadata = Encryption::PublicBox::seal(
                ActivitySupport::jsonBytes(account.encryptedMetadata.toJSON()), account.sealingKeyPair.publicKey),
            .generation = account.generation};
        outgoing.emplace(Models::OutgoingAccountActivity(Workflow::newIdentifier(), account.id,
                                                         Models::OutgoingAccountActivity::Type{std::move(payload)}, 0,
                                                         false, Workflow::now()));
    }
    applying(activity, database, [&](DatabaseProtocol& transaction) {
        pinSpaces(account.metadata.pinnedSpaceIDs(), transaction);
        if (outgoing) Database::OutgoingActivityTable::insertAndCompact(*outgoing, transaction);
        dependencies_.onUpdateCurrentAccount(account);
    });
}

}  // namespace quoril::ApplicationStore
