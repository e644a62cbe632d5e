#include "ApplicationStore/Workflows/LocalDeletionWorkflows.hpp"

#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "AsyncExtensions/AsyncMap.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/NotificationTable.hpp"
#include "Database/Tables/SmartDocumentUploadTables.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/StreamingRemoteTurnTable.hpp"
#include "Database/Tables/TransferTables.hpp"

namespace quoril::ApplicationStore {

namespace {

template <typename Records>
void appendIDs(std::vector<Identifier>& list, const Records& records) {
    for (const auto& record : records) list.push_back(record.id);
}

Task<void> cancelAll(std::vector<Identifier> ids, std::function<Task<void>(Identifier)> cancel) {
    if (ids.empty()) co_return;
    auto cancelling = AsyncExtensions::concurrentMap(std::move(ids), [cancel](Identifier id) -> Task<bool> {
        co_await cancel(std::move(id));
        co_return true;
    });
    co_await std::move(cancelling);
}

// Imports and index entries, then the three kinds of transfer, one kind after the other.
Task<void> stopWhatRuns(DeletedRecords deleted, LocalDeletionClients clients) {
    if (!deleted.attachmentIDs.empty()) {
        clients.cancelImports(deleted.attachmentIDs);
        try {
            co_await clients.deleteSpotlightEntries(deleted.attachmentIDs);
        } catch (...) {
            // The index entries of deleted attachments lead nowhere; failing to remove them stops nothing.
        }
    }
    co_await cancelAll(std::move(deleted.inProgressDownloadIDs), clients.cancelDownload);
    co_await cancelAll(std::move(deleted.inProgressUploadIDs), clients.cancelUpload);
    co_await cancelAll(std::move(deleted.inProgressSmartDocumentUploadIDs), clients.cancelSmartDocumentUpload);
}

}  // namespace

void DeleteItemsIfNeededWorkflow::deleteItemLocally(SQLite::DatabaseProtocol& transaction, const Identifier& id,
                                                    DeletedRecords& deleted, const FileSystem& fileSystem) {
    if (!Database::SpaceTable::getAllContainingItemID(id, transaction).empty()) return;
    // Every list is read before the first deletion, so that rows removed along with the attachments are
    // still seen and their transfers cancelled.
    // Identifiers only: opening every attachment's sealed metadata would cost more than the deletion.
    const auto attachmentIDs = Database::AttachmentTable::getAllIDsForItemID(id, transaction);
    deleted.attachmentIDs.insert(deleted.attachmentIDs.end(), attachmentIDs.begin(), attachmentIDs.end());
    const auto downloads = Database::InProgressDownloadTable::getForItemID(id, transaction);
    const auto uploads = Database::InProgressUploadTable::getForItemID(id, transaction);
    const auto smartDocumentUploads = Database::InProgressSmartDocumentUploadTable::getForItemID(id, transaction);

    Database::AttachmentTable::deleteWithItemID(id, transaction);
    Database::ItemTable::deleteWithID(id, transaction);
    Database::NotificationTable::deleteAllWithItemID(id, transaction);
    appendIDs(deleted.inProgressDownloadIDs, downloads);
    Database::InProgressDownloadTable::deleteWithItemID(id, transaction);
    appendIDs(deleted.inProgressUploadIDs, uploads);
    appendIDs(deleted.inProgressSmartDocumentUploadIDs, smartDocumentUploads);
    Database::InProgressUploadTable::deleteWithItemID(id, transaction);
    Database::InProgressSmartDocumentUploadTable::deleteWithItemID(id, transaction);
    Database::SmartDocumentUploadTable::deleteWithItemID(id, transaction);
    Database::DownloadTable::deleteWithItemID(id, transaction);
    Database::UploadTable::deleteWithItemID(id, transaction);
    fileSystem.removeDirectoryForItem(id.base64URLEncodedString());
    deleted.removedItem = true;
}

Task<void> DeleteItemsIfNeededWorkflow::run(Identifier id, FileSystem fileSystem, LocalDeletionClients clients,
                                            std::shared_ptr<Database::Database> database) {
    auto deleted = std::make_shared<DeletedRecords>();
    auto removing = database->inTransactionAsync([id, deleted, fileSystem](SQLite::DatabaseProtocol& transaction) {
        deleteItemLocally(transaction, id, *deleted, fileSystem);
    });
    co_await std::move(removing);
    std::exception_ptr failure;
    try {
        co_await stopWhatRuns(*deleted, clients);
    } catch (...) {
        failure = std::current_exception();
    }
    if (deleted->removedItem) {
        // A download or import that finished between the removal and its cancellation may have written the
        // item's decrypted content back; the rows are gone, so nothing else would ever remove it. This holds
        // even when a cancellation failed.
        try {
            fileSystem.removeDirectoryForItem(id.base64URLEncodedString());
        } catch (const std::exception& error) {
            static const Logger log = Logs::makeLog("delete-items-if-needed");
            log.error("remove-directory-again-failed", {logPublic("id", id.base64URLEncodedString()),
                                                        logPublic("error", std::string(error.what()))});
        }
    }
    if (failure) std::rethrow_exception(failure);
}

Task<void> DeleteItemsIfNeededWorkflow::run(std::vector<Identifier> ids, FileSystem fileSystem,
                                            LocalDeletionClients clients,
                                            std::shared_ptr<Database::Database> database) {
    for (auto& id : ids) co_await run(std::move(id), fileSystem, clients, database);
}

void DeleteAttachmentWorkflow::deleteAttachmentLocally(SQLite::DatabaseProtocol& transaction,
                                                       const Models::Attachment& attachment,
                                                       DeletedRecords& deleted) {
    for (auto& id : Database::AttachmentTable::getAllDescendentIDsForParentID(attachment.id, attachment.itemID,
                                                                               transaction)) {
        deleted.attachmentIDs.push_back(std::move(id));
    }
    // Read before the attachments go, for the same reason as in the item deletion.
    std::vector<std::optional<Identifier>> downloads;
    std::vector<std::optional<Identifier>> uploads;
    std::vector<std::optional<Identifier>> smartDocumentUploads;
    for (const auto& id : deleted.attachmentIDs) {
        auto download = Database::InProgressDownloadTable::getForFileAttachmentID(id, transaction);
        downloads.push_back(download ? std::optional(download->id) : std::nullopt);
        auto upload = Database::InProgressUploadTable::getForFileAttachmentID(id, transaction);
        uploads.push_back(upload ? std::optional(upload->id) : std::nullopt);
        auto smart = Database::InProgressSmartDocumentUploadTable::getForAttachmentID(id, transaction);
        smartDocumentUploads.push_back(smart ? std::optional(smart->id) : std::nullopt);
    }
    Database::AttachmentTable::deleteAll(deleted.attachmentIDs, transaction);
    for (std::size_t index = 0; index < deleted.attachmentIDs.size(); ++index) {
        const auto& id = deleted.attachmentIDs[index];
        Database::StreamingRemoteTurnTable::deleteWithAttachmentID(id, transaction);
        if (downloads[index]) deleted.inProgressDownloadIDs.push_back(*downloads[index]);
        Database::InProgressDownloadTable::deleteWithFileAttachmentID(id, transaction);
        if (uploads[index]) deleted.inProgressUploadIDs.push_back(*uploads[index]);
        Database::InProgressUploadTable::deleteWithFileAttachmentID(id, transaction);
        if (smartDocumentUploads[index]) deleted.inProgressSmartDocumentUploadIDs.push_back(*smartDocumentUploads[index]);
        Database::InProgressSmartDocumentUploadTable::deleteWithAttachmentID(id, transaction);
        Database::SmartDocumentUploadTable::deleteWithAttachmentID(id, transaction);
        Database::DownloadTable::deleteWithFileAttachmentID(id, transaction);
        Database::UploadTable::deleteWithFileAttachmentID(id, transaction);
    }
}

Task<void> DeleteAttachmentWorkflow::run(Models::Attachment attachment, FileSystem fileSystem,
                                         LocalDeletionClients clients, std::shared_ptr<Database::Database> database) {
    auto deleted = std::make_shared<DeletedRecords>();
    deleted->attachmentIDs.push_back(attachment.id);
    auto removing = database->inTransactionAsync([attachment, deleted](SQLite::DatabaseProtocol& transaction) {
        deleteAttachmentLocally(transaction, attachment, *deleted);
    });
    co_await std::move(removing);
    co_await stopWhatRuns(*deleted, clients);
    const auto itemID = attachment.itemID.base64URLEncodedString();
    for (const auto& id : deleted->attachmentIDs) fileSystem.removeDirectoryForAttachment(id.base64URLEncodedString(), itemID);
}

}  // namespace quoril::ApplicationStore
