#include "ApplicationStore/Sync/ItemActivitySteps.hpp"
#include "ApplicationStore/Sync/ActivitySupport.hpp"

#include "ApplicationStore/Helpers/EncryptedFields.hpp"
#include "ApplicationStore/Sync/ActivityProcessor.hpp"
#include "ApplicationStore/Sync/ItemMerge.hpp"
#include "ApplicationStore/Sync/MembershipMerge.hpp"
#include "ApplicationStore/Sync/SpaceMerge.hpp"
#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Database/Tables/ItemMembershipTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Database/Tables/SpaceKeyPairTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/Symmetric.hpp"
#include "Models/OutgoingActivities/OutgoingActivity.hpp"

#include <algorithm>

namespace quoril::ApplicationStore::ItemActivitySteps {

namespace {

using Database::SpaceKeyPairTable;
using Models::OutgoingDeviceActivity;
using Models::OutgoingTimelineActivity;
using SQLite::DatabaseProtocol;

template <typename Remote>
Models::Item newItem(const Remote& remote, const Data& itemKey) {
    auto metadata = remote.encryptedMetadata ? Models::ItemEncryptedMetadata::fromJSON(ActivitySupport::jsonFromBytes(
                                                   Encryption::Symmetric::decrypt(*remote.encryptedMetadata, itemKey)))
                                             : Models::ItemEncryptedMetadata::empty();
    return Models::Item{.id = remote.id,
                        .createdByDeviceID = remote.createdByDeviceID,
                        .createdByAccountID = remote.createdByAccountID,
                        .generation = remote.generation,
                        .key = itemKey,
                        .encryptedMetadata = std::move(metadata),
                        .localCreatedAt = remote.insertedAt,
                        .createdAt = remote.insertedAt,
                        .updatedAt = remote.insertedAt,
                        .compareBase = std::nullopt,
                        .uiVersion = 1};
}

template <typename Remote>
Models::Item resolve(const Remote& remote, const Data& itemKey, DatabaseProtocol& database) {
    if (auto stored = Database::ItemTable::getForID(remote.id, database)) return Merge::items(*stored, remote).value;
    return newItem(remote, itemKey);
}

std::optional<Models::SpaceKeyPair> keyPairOfSpace(const Identifier& spaceID, const Identifier& keyPairID,
                                                   DatabaseProtocol& database) {
    const auto keyPairs = SpaceKeyPairTable::getAllForSpaceID(spaceID, database);
    const auto found = std::find_if(keyPairs.begin(), keyPairs.end(),
                                    [&](const Models::SpaceKeyPair& keyPair) { return keyPair.id == keyPairID; });
    if (found == keyPairs.end()) return std::nullopt;
    return *found;
}

}  // namespace

Models::Item resolveItem(const Models::RemoteItem& remote, const Data& itemKey, DatabaseProtocol& database) {
    return resolve(remote, itemKey, database);
}

Models::Item resolveItem(const Models::RemoteItemWithAttachments& remote, const Data& itemKey,
                         DatabaseProtocol& database) {
    return resolve(remote, itemKey, database);
}

void applyAddItemToSpace(const Models::TimelineActivity::AddItemToSpace& payload, DatabaseProtocol& database) {
    const auto space = Database::SpaceTable::getForID(payload.spaceID, database);
    if (!space) throw ActivitiesProcessError("missing space for add item activity");
    const auto keyPair = keyPairOfSpace(space->id, payload.targetID, database);
    if (!keyPair) throw ActivitiesProcessError("missing target key pair for add item activity");
    const auto itemKey = Encryption::PublicBox::open(payload.encryptedItemKey, keyPair->publicKey, keyPair->privateKey);
    const auto item = resolveItem(payload.item, itemKey, database);
    const auto membership =
        Merge::itemMemberships(Database::ItemMembershipTable::getForSpaceID(payload.spaceID, item.id, database),
                               payload.itemMembership, *keyPair)
            .value;
    Database::ItemTable::upsert(item, database);
    Database::ItemMembershipTable::upsert(membership, database);
    Database::SpaceTable::updateItemInDays(payload.spaceID, item.id, membership.metadata.days(), database);
}

std::optional<Data> applyTickItem(const Models::TimelineActivity::TickItem& payload, DatabaseProtocol& database) {
    const auto keyPair = SpaceKeyPairTable::getForID(payload.targetID, database);
    if (!keyPair) return std::nullopt;
    auto itemKey = Encryption::PublicBox::open(payload.encryptedItemKey, keyPair->publicKey, keyPair->privateKey);
    const auto item = resolveItem(payload.item, itemKey, database);
    Database::ItemTable::upsert(item, database);
    Database::SpaceTable::addItemsWithIDs({item.id}, payload.spaceID, std::nullopt, database);
    return item.key;
}

void applyUpdateItem(const Models::RemoteItem& remote, const Models::CurrentUser& user, DatabaseProtocol& database) {
    const auto stored = Database::ItemTable::getForID(remote.id, database);
    if (!stored) {
        ActivitySupport::log().error("could not save update item activity", {logPublic("error", "missing item")});
        return;
    }
    const auto [merged, needsUpdate] = Merge::items(*stored, remote);
    Database::ItemTable::upsert(merged, database);
    if (!merged.hasLocalChanges()) {
        Database::OutgoingActivityTable::deletePendingUpdateItem(merged.id, user.device().id, database);
    }
    if (!needsUpdate) return;
    OutgoingDeviceActivity::UpdateItem payload{
        .id = merged.id,
        .generation = merged.generation,
        .encryptedMetadata =
            Encryption::Symmetric::encrypt(ActivitySupport::jsonBytes(merged.encryptedMetadata.toJSON()), merged.key)};
    Database::OutgoingActivityTable::insertAndCompact(
        Models::OutgoingActivity(OutgoingDeviceActivity(Workflow::newIdentifier(), user.device().id,
                                                        OutgoingDeviceActivity::Type{std::move(payload)}, 0, false,
                                                        Workflow::now())),
        database);
}

void applyItemInSpaceMetadata(const Models::TimelineActivity::UpdateItemInSpaceMetadata& payload,
                              const Models::TimelineActivity& activity, DatabaseProtocol& database) {
    const auto stored = Database::ItemMembershipTable::getForSpaceID(payload.spaceID, payload.itemID, database);
    if (!stored) return;
    const auto keyPair = SpaceKeyPairTable::getForID(payload.targetID, database);
    if (!keyPair) return;
    const auto [merged, needsUpdate] = Merge::itemMemberships(stored, payload.itemMembership, *keyPair);
    Database::ItemMembershipTable::upsert(merged, database);
    Database::SpaceTable::updateItemInDays(payload.spaceID, payload.itemID, merged.metadata.days(), database);
    if (!merged.hasLocalChanges()) {
        Database::OutgoingActivityTable::deletePendingUpdateItemInSpaceMetadata(merged.itemID, merged.spaceID,
                                                                                activity.timelineID, database);
    }
    if (!needsUpdate) return;
    OutgoingTimelineActivity::UpdateItemInSpaceMetadata update{
        .itemID = merged.itemID,
        .spaceID = merged.spaceID,
        .targetPublicKeyID = keyPair->id,
        .metadata = sealingEncryptedFields(merged.metadata.json(), *keyPair),
        .generation = merged.generation};
    Database::OutgoingActivityTable::insertAndCompact(
        Models::OutgoingActivity(OutgoingTimelineActivity(Workflow::newIdentifier(), activity.timelineID,
                                                          OutgoingTimelineActivity::Type{std::move(update)}, 0, false,
                                                          Workflow::now())),
        database);
}

Models::SpaceEncryptedMetadata remoteSpaceEncryptedMetadata(const Models::RemoteSpace& remote,
                                                            const Models::SpaceKeyPair& keyPair) {
    if (!remote.encryptedMetadata) return Models::SpaceEncryptedMetadata::empty();
    return Models::SpaceEncryptedMetadata::fromJSON(ActivitySupport::jsonFromBytes(
        Encryption::PublicBox::open(*remote.encryptedMetadata, keyPair.publicKey, keyPair.privateKey)));
}

void applyUpdateSpace(const Models::RemoteSpace& remote, const Models::TimelineActivity& activity,
                      DatabaseProtocol& database) {
    const auto keyPairs = SpaceKeyPairTable::getAllForSpaceID(remote.id, database);
    const auto stored = Database::SpaceTable::getForID(remote.id, database);
    if (!stored || keyPairs.empty()) {
        throw ActivitiesProcessError("Trying to update non-local space or SpaceKeyPair is missing");
    }
    const auto& keyPair = keyPairs.front();
    const auto remoteEncrypted = remoteSpaceEncryptedMetadata(remote, keyPair);
    const auto [merged, needsUpdate] = Merge::spaces(*stored, remote, remoteEncrypted, stored->isAccountSpace);
    Database::SpaceTable::upsert(merged, database);
    if (!merged.hasLocalChanges()) {
        Database::OutgoingActivityTable::deletePendingUpdateSpace(merged.id, activity.timelineID, database);
    }
    if (!needsUpdate) return;
    OutgoingTimelineActivity::UpdateSpace update{
        .id = merged.id,
        .generation = merged.generation,
        .name = merged.name,
        .theme = merged.theme,
        .metadata = merged.metadata,
        .encryptedMetadata = Workflow::sealedMetadata(merged.encryptedMetadata, keyPair.publicKey)};
    Database::OutgoingActivityTable::insertAndCompact(
        Models::OutgoingActivity(OutgoingTimelineActivity(Workflow::newIdentifier(), activity.timelineID,
                                                          OutgoingTimelineActivity::Type{std::move(update)}, 0, false,
                                                          Workflow::now())),
        database);
}

}  // namespace quoril::ApplicationStore::ItemActivitySteps
