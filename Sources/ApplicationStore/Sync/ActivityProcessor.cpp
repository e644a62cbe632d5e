#include "ApplicationStore/Sync/ActivityProcessor.hpp"
#include "ApplicationStore/Sync/ActivitySupport.hpp"

#include "ApplicationStore/Helpers/AttachmentNames.hpp"
#include "ApplicationStore/Helpers/RemoteProcessingQueue.hpp"
#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Database/Tables/AttachmentNeedingProcessingTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/ItemTable.hpp"

namespace quoril::ApplicationStore {

namespace {

using Database::AttachmentNeedingProcessingTable;
using Database::AttachmentTable;

}  // namespace

ActivitiesProcessError::ActivitiesProcessError(std::string reason)
    : Error("ActivitiesProcessError", 0, "processError"), reason_(std::move(reason)) {}

std::shared_ptr<ActivityProcessor> ActivityProcessor::make(Dependencies dependencies) {
    if (!dependencies.queue) dependencies.queue = makeSerialQueue(queueLabel);
    return std::shared_ptr<ActivityProcessor>(new ActivityProcessor(std::move(dependencies)));
}

void ActivityProcessor::runFollowUpActions(const std::vector<FollowUpAction>& actions, const Models::CurrentUser& user,
                                           Database::Database& database) const {
    if (actions.empty()) return;
    // One commit for the chunk's actions; each action still runs in a nested transaction of its own, so a failed
    // one is rolled back alone and the next one runs.
    try {
        database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
            for (const auto& action : actions) runFollowUpAction(action, user, transaction);
        });
    } catch (const std::exception& error) {
        ActivitySupport::log().error("follow-up action error", {logPublic("error", std::string(error.what()))});
    }
}

void ActivityProcessor::runFollowUpAction(const FollowUpAction& action, const Models::CurrentUser& user,
                                          SQLite::DatabaseProtocol& database) const {
    try {
        database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
            std::visit(
                [&](const auto& value) {
                    using T = std::decay_t<decltype(value)>;
                    if constexpr (std::is_same_v<T, FollowUpAction::BackgroundSmartRename>) {
                        runBackgroundSmartRename(value.attachmentID, transaction);
                    } else if constexpr (std::is_same_v<T, FollowUpAction::CreateRemoteProcessing>) {
                        runCreateRemoteProcessing(value.attachmentID, user, transaction);
                    } else if constexpr (std::is_same_v<T, FollowUpAction::DeleteAttachment>) {
                        dependencies_.onDeleteAttachment(value.attachment);
                    } else if constexpr (std::is_same_v<T, FollowUpAction::DeleteItem> ||
                                         std::is_same_v<T, FollowUpAction::RemoveItemFromSpace>) {
                        dependencies_.onRemoveItemFromSpace(value.itemID);
                    } else if constexpr (std::is_same_v<T, FollowUpAction::IndexAttachmentForSearch>) {
                        AttachmentNeedingProcessingTable::insertSearchIndexingIfNeeded(value.attachment.id,
                                                                                       transaction);
                    } else if constexpr (std::is_same_v<T, FollowUpAction::ProcessAttachment>) {
                        runProcessAttachment(value.attachment, user, transaction);
                    }
                },
                action.value);
        });
    } catch (const std::exception& error) {
        ActivitySupport::log().error("follow-up action error", {logPublic("error", std::string(error.what()))});
    }
}

void ActivityProcessor::runBackgroundSmartRename(const Identifier& id, SQLite::DatabaseProtocol& database) const {
    database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
        const auto attachment = AttachmentTable::getForID(id, transaction);
        if (attachment && isSmartRenameCandidate(*attachment) && hasDefaultName(*attachment) &&
            dependencies_.shouldEnqueueBackgroundSmartRename()) {
            AttachmentNeedingProcessingTable::insertBackgroundSmartRenameIfNeeded(id, transaction);
        } else {
            AttachmentNeedingProcessingTable::deleteBackgroundSmartRenameWithID(id, transaction);
        }
    });
}

void ActivityProcessor::runCreateRemoteProcessing(const Identifier& id, const Models::CurrentUser& user,
                                                  SQLite::DatabaseProtocol& database) const {
    const auto count = database.inTransaction([&](SQLite::DatabaseProtocol& transaction) -> std::int64_t {
        const auto attachment = AttachmentTable::getForID(id, transaction);
        if (!attachment) return 0;
        return RemoteProcessingQueue::queueRemoteProcessing(*attachment, user, dependencies_.formatter, transaction);
    });
    if (count < 1) return;
    ActivitySupport::log().debug("created remote processing work item",
                                 {logPublic("count", count), logPublic("attachmentID", id.base64URLEncodedString()),
                                  logPublic("targetDeviceID", user.device().id.base64URLEncodedString())});
}

void ActivityProcessor::runProcessAttachment(const Models::RemoteAttachment& remote, const Models::CurrentUser& user,
                                             SQLite::DatabaseProtocol& database) const {
    if (remote.deletedAt) {
        if (dependencies_.spotlightDelete) dependencies_.spotlightDelete({remote.id});
        return;
    }
    database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
        queueThumbnail(remote, user, transaction);
        AttachmentNeedingProcessingTable::insertSearchIndexingIfNeeded(remote.id, transaction);
        AttachmentNeedingProcessingTable::insertTextExtractionIfNeeded(remote.id, transaction);
    });
}

void ActivityProcessor::queueThumbnail(const Models::RemoteAttachment& remote, const Models::CurrentUser& user,
                                       SQLite::DatabaseProtocol& database) const {
    const auto item = Database::ItemTable::getForID(remote.itemID, database);
    if (!item) return;
    const auto quality = item->encryptedMetadata.thumbnailQuality();
    if (quality <= 0) return AttachmentNeedingProcessingTable::insertThumbnailIfNeeded(remote.id, database);
    if (quality != 1 || !user.account()) return;
    const auto attachment = AttachmentTable::getForID(remote.id, database);
    if (!attachment) return;
    const auto url = attachment->integrationURL();
    if (!url || !user.account()->hasCredentialsForIntegrationURL(url->absoluteString())) return;
    AttachmentNeedingProcessingTable::insertOrIgnore(
        Models::AttachmentNeedingProcessing{remote.id, Models::AttachmentNeedingProcessing::Kind::thumbnail,
                                            Workflow::now()},
        database);
}

}  // namespace quoril::ApplicationStore
