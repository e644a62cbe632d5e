// What becomes of an outgoing activity that the server refused as stale, duplicate or addressed to nothing.
#include "ApplicationStore/Errors/AppError.hpp"
#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Sync/ActivitySupport.hpp"
#include "ApplicationStore/Sync/OutgoingActivitySender.hpp"
#include "ApplicationStore/Workflows/DeviceKeyWorkflows.hpp"
#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Database/Streams/RecordFuture.hpp"
#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Database/Tables/SpaceKeyPairTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Encryption/PublicBox.hpp"

namespace quoril::ApplicationStore::SyncClientLive {

namespace {

const Logger& log() {
    static const Logger logger(Logs::makeLog("sync-client"));
    return logger;
}

// Every wait for a newer local version gives up after this many seconds.
constexpr double newerVersionTimeout = 5;

using Models::OutgoingAccountActivity;
using Models::OutgoingDeviceActivity;
using Models::OutgoingTimelineActivity;

void deleteRow(const Models::OutgoingActivity& activity, Database::Database& database) {
    Database::OutgoingActivityTable::deleteWithID(activity.id(), database);
}

void deleteRowIgnoringFailure(const Models::OutgoingActivity& activity, Database::Database& database) {
    try {
        deleteRow(activity, database);
    } catch (...) {
    }
}

// The incorrect-generation steps of an item's or attachment's update: pull the item's timeline and wait for
// a newer version. False when no timeline is found (one attempt counted).
template <typename Wait>
Task<bool> pullItemTimelineAndWait(const OutgoingSender& sender, const Models::OutgoingActivity& activity,
                                   const Identifier& itemID, Wait wait) {
    std::optional<Identifier> timelineID;
    sender.database->inTransaction(
        [&](SQLite::DatabaseProtocol& transaction) { timelineID = syncTimelineID(itemID, transaction); });
    if (!timelineID) {
        countFailedAttempt(activity, *sender.database);
        co_return false;
    }
    Task<void> pulling = syncTimeline(*timelineID, sender.client, sender.database, sender.deleteSpace);
    co_await std::move(pulling);
    Task<void> waiting = wait();
    co_await std::move(waiting);
    deleteRow(activity, *sender.database);
    co_return true;
}

// The winner's generation reaches this user sealed for it on the user's own log (its removal or its delivery
// to this member), the winner's removal on the timeline's log. Once both are applied, the device is removed
// again with the next generation, unless the winner removed it already. Without the winner's generation
// after the wait, the removal is given up: a rotation on an older generation would only be refused again.
Task<void> retryRefusedRemoval(const OutgoingSender& sender, Identifier timelineID,
                               OutgoingTimelineActivity::RemoveDeviceFromSpace refused, Identifier deviceID) {
    const auto& database = sender.database;
    const auto user = sender.authentication.currentUser();
    if (user) {
        Task<void> pullingUser = syncUserActivities(sender.client, database, *user);
        co_await std::move(pullingUser);
    }
    Task<void> pulling = syncTimeline(timelineID, sender.client, database, sender.deleteSpace);
    co_await std::move(pulling);
    const Identifier spaceID = refused.nextPublicKey.spaceID;
    bool arrived = true;
    try {
        Task<std::int64_t> waiting = Database::SpacesFuture::keyGeneration(
            spaceID, timelineID, refused.nextPublicKey.generation, database, newerVersionTimeout, sender.clock);
        co_await std::move(waiting);
    } catch (const TimeoutError&) {
        arrived = false;
    }
    if (!arrived || !user) {
        log().error("device removal given up after a refused key rotation",
                    {logPublic("timelineID", timelineID.base64URLEncodedString()),
                     logPublic("deviceID", deviceID.base64URLEncodedString())});
        co_return;
    }
    log().info("device removal retried on the newest key generation",
               {logPublic("timelineID", timelineID.base64URLEncodedString()),
                logPublic("deviceID", deviceID.base64URLEncodedString())});
    RemoveDeviceFromSpaceWorkflow::run(deviceID, spaceID, *user, *database);
}

Task<bool> incorrectGenerationSteps(OutgoingSender sender, Models::OutgoingActivity activity) {
    const auto& database = sender.database;
    if (const auto* account = std::get_if<OutgoingAccountActivity>(&activity.value())) {
        if (const auto* update = std::get_if<OutgoingAccountActivity::UpdateAccount>(&account->type.value)) {
            auto current = sender.authentication.currentAccount();
            if (!current) {
                deleteRow(activity, *database);
                co_return true;
            }
            log().info("update_account incorrect generation error",
                       {logPublic("id", activity.id().base64URLEncodedString()),
                        logPublic("accountID", current->id.base64URLEncodedString()),
                        logPublic("generation", update->generation)});
            Task<void> pulling = syncAccountActivities(current->id, sender.client, database);
            co_await std::move(pulling);
            Task<Models::CurrentAccount> waiting =
                sender.authentication.currentAccount(update->generation, database, newerVersionTimeout, sender.clock);
            co_await std::move(waiting);
        }
    } else if (const auto* device = std::get_if<OutgoingDeviceActivity>(&activity.value())) {
        if (const auto* update = std::get_if<OutgoingDeviceActivity::UpdateAttachment>(&device->type.value)) {
            const Identifier attachmentID = update->attachment.id;
            const std::int64_t generation = update->generation();
            auto wait = [&]() -> Task<void> {
                Task<Models::Attachment> waiting = Database::AttachmentsFuture::attachment(
                    attachmentID, generation, database, newerVersionTimeout, sender.clock);
                co_await std::move(waiting);
            };
            Task<bool> recovering = pullItemTimelineAndWait(sender, activity, update->itemID(), wait);
            co_return co_await std::move(recovering);
        }
        if (const auto* update = std::get_if<OutgoingDeviceActivity::UpdateItem>(&device->type.value)) {
            const Identifier itemID = update->id;
            const std::int64_t generation = update->generation;
            auto wait = [&]() -> Task<void> {
                Task<Models::Item> waiting =
                    Database::ItemsFuture::item(itemID, generation, database, newerVersionTimeout, sender.clock);
                co_await std::move(waiting);
            };
            Task<bool> recovering = pullItemTimelineAndWait(sender, activity, itemID, wait);
            co_return co_await std::move(recovering);
        }
    } else if (const auto* timeline = std::get_if<OutgoingTimelineActivity>(&activity.value())) {
        if (const auto* update = std::get_if<OutgoingTimelineActivity::UpdateSpace>(&timeline->type.value)) {
            Task<void> pulling = syncTimeline(timeline->timelineID, sender.client, database, sender.deleteSpace);
            co_await std::move(pulling);
            Task<Models::Space> waiting = Database::SpacesFuture::space(update->id, update->generation, database,
                                                                        newerVersionTimeout, sender.clock);
            co_await std::move(waiting);
        } else if (const auto* removal =
                       std::get_if<OutgoingTimelineActivity::RemoveDeviceFromSpace>(&timeline->type.value)) {
            // Another device started that key generation first. Dropping the row alone would leave this device
            // sealing new work for a key nobody else holds: the rotation is undone here, the winner's
            // generation is pulled, and the removal runs again on top of it.
            const Identifier deviceID =
                RemoveDeviceFromSpaceWorkflow::revertRefusedRotation(timeline->timelineID, *removal, *database);
            Task<void> retrying = retryRefusedRemoval(sender, timeline->timelineID, *removal, deviceID);
            co_await std::move(retrying);
        }
    }
    deleteRow(activity, *database);
    co_return true;
}

}  // namespace

std::optional<Identifier> syncTimelineID(const Identifier& itemID, SQLite::DatabaseProtocol& transaction) {
    for (const Models::Space& space : Database::SpaceTable::getAllContainingItemID(itemID, transaction)) {
        auto timeline = Database::TimelineTable::getForSpaceID(space.id, transaction);
        if (timeline && timeline->isJoined && !timeline->isLocalOnly) return timeline->id;
    }
    return std::nullopt;
}

std::optional<Data> sealedSpaceEncryptedMetadata(const Models::Space& space, SQLite::DatabaseProtocol& database) {
    try {
        auto keyPairs = Database::SpaceKeyPairTable::getAllForSpaceID(space.id, database);
        if (keyPairs.empty()) return std::nullopt;
        return Workflow::sealedMetadata(space.encryptedMetadata, keyPairs.front().publicKey);
    } catch (...) {
        return std::nullopt;
    }
}

Task<bool> recoverFromIncorrectGeneration(OutgoingSender sender, Models::OutgoingActivity activity) {
    if (TaskBase::isCancelled()) co_return false;
    std::exception_ptr failure;
    bool handled = true;
    try {
        Task<bool> recovering = incorrectGenerationSteps(sender, activity);
        handled = co_await std::move(recovering);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return handled;
    log().error("could not process incorrect generation error",
                {logPublic("id", activity.id().base64URLEncodedString()),
                 logPrivate("error", errorDescription(failure))});
    deleteRowIgnoringFailure(activity, *sender.database);
    co_return true;
}

Task<bool> recoverFromDuplicate(OutgoingSender sender, Models::OutgoingActivity activity) {
    if (TaskBase::isCancelled()) co_return false;
    const auto& database = sender.database;
    const auto* device = std::get_if<OutgoingDeviceActivity>(&activity.value());
    const auto* timeline = std::get_if<OutgoingTimelineActivity>(&activity.value());
    const bool createdTimeline =
        device && std::holds_alternative<OutgoingDeviceActivity::CreateTimeline>(device->type.value);
    const bool createdLink =
        timeline && std::holds_alternative<OutgoingTimelineActivity::CreateTimelineLink>(timeline->type.value);
    const bool createdEmail =
        timeline && std::holds_alternative<OutgoingTimelineActivity::CreateSpaceEmail>(timeline->type.value);
    if (!createdTimeline && !createdLink && !createdEmail) {
        deleteRowIgnoringFailure(activity, *database);
        co_return true;
    }
    try {
        if (!createdEmail) {
            // The server holds the creation already: it counts as done.
            database->inTransaction(
                [&](SQLite::DatabaseProtocol& transaction) { completeOutgoingActivity(activity, transaction); });
            co_return true;
        }
        deleteRowIgnoringFailure(activity, *database);
        auto space = Database::SpaceTable::getForTimelineID(timeline->timelineID, *database);
        if (!space) {
            sender.showError(AppError::emailAlreadyExistsForSpace(std::nullopt));
            co_return true;
        }
        OutgoingTimelineActivity::UpdateSpace payload{.id = space->id,
                                                      .generation = space->generation,
                                                      .name = space->name,
                                                      .theme = space->theme,
                                                      .metadata = space->metadata,
                                                      .encryptedMetadata = sealedSpaceEncryptedMetadata(*space, *database)};
        try {
            // A plain insert: an update of the space queued earlier stays queued.
            Database::OutgoingActivityTable::insert(
                Models::OutgoingActivity(OutgoingTimelineActivity(Workflow::newIdentifier(), timeline->timelineID,
                                                                  OutgoingTimelineActivity::Type{std::move(payload)},
                                                                  0, false, Workflow::now())),
                *database);
        } catch (...) {
        }
        sender.showError(AppError::emailAlreadyExistsForSpace(space->name));
        co_return true;
    } catch (...) {
        log().error("could not process is duplicate error",
                    {logPublic("id", activity.id().base64URLEncodedString()),
                     logPrivate("error", errorDescription(std::current_exception()))});
    }
    countFailedAttempt(activity, *database);
    co_return false;
}

Task<bool> recoverFromNotFound(OutgoingSender sender, Models::OutgoingActivity activity) {
    const auto& database = sender.database;
    bool drop = false;
    bool removeTopic = false;
    if (const auto* account = std::get_if<OutgoingAccountActivity>(&activity.value())) {
        drop = std::holds_alternative<OutgoingAccountActivity::RemoveDevice>(account->type.value);
    } else if (const auto* timeline = std::get_if<OutgoingTimelineActivity>(&activity.value())) {
        const auto& value = timeline->type.value;
        removeTopic = std::holds_alternative<OutgoingTimelineActivity::DeleteTimeline>(value) ||
                      std::holds_alternative<OutgoingTimelineActivity::LeaveTimeline>(value);
        drop = removeTopic || std::holds_alternative<OutgoingTimelineActivity::RemoveDeviceFromSpace>(value) ||
               std::holds_alternative<OutgoingTimelineActivity::RemoveItemFromSpace>(value);
    }
    if (!drop) {
        countFailedAttempt(activity, *database);
        co_return false;
    }
    deleteRowIgnoringFailure(activity, *database);
    if (removeTopic) {
        Task<void> removing = sender.client->remove(outgoingTopic(activity));
        co_await std::move(removing);
    }
    co_return true;
}

}  // namespace quoril::ApplicationStore::SyncClientLive
