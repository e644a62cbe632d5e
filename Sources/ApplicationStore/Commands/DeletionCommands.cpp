#include "ApplicationStore/Commands/DeletionCommands.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Workflows/ItemMembershipWorkflows.hpp"
#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/AttachmentFileNeedingDownloadTable.hpp"
#include "Database/Tables/AttachmentFileTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Database/Tables/SmartDocumentUploadTables.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TransferTables.hpp"
#include "Localization/Localization.hpp"

namespace quoril::ApplicationStore {

std::optional<std::string> DeleteAttachmentError::errorDescription() const {
    return Localization::localized("delete_attachment_error_description");
}

LocalCopyNotUploadedError::LocalCopyNotUploadedError(const Identifier& attachmentID)
    : Error("LocalCopyNotUploadedError", 0, "notUploaded " + attachmentID.description()) {}

LocalDeletionClients localDeletionClients(HTTPClient::HTTPClient httpClient, ImportClient::ImportClient importClient,
                                          SpotlightClient::SpotlightClient spotlight) {
    return LocalDeletionClients{
        .cancelImports = importClient.cancelImports,
        .deleteSpotlightEntries = spotlight.deleteItems,
        .cancelDownload = httpClient.cancelDownload,
        .cancelUpload = httpClient.cancelUpload,
        .cancelSmartDocumentUpload = httpClient.cancelSmartDocumentUpload,
    };
}

namespace Command {

Task<void> deleteAttachment(Models::Attachment attachment, Identifier deviceID,
                            std::shared_ptr<Database::Database> database, FileSystem fileSystem,
                            HTTPClient::HTTPClient httpClient, ImportClient::ImportClient importClient,
                            SpotlightClient::SpotlightClient spotlight, Perform perform) {
    bool failed = false;
    try {
        const Models::OutgoingDeviceActivity activity(
            deviceID, {Models::OutgoingDeviceActivity::DeleteAttachment{attachment.id, attachment.generation}});
        Database::OutgoingActivityTable::insertAndCompact(Models::OutgoingActivity(activity), *database);
        auto deleting = DeleteAttachmentWorkflow::run(
            attachment, std::move(fileSystem),
            localDeletionClients(std::move(httpClient), std::move(importClient), std::move(spotlight)), database);
        co_await std::move(deleting);
    } catch (...) {
        failed = true;
    }
    if (failed) showError(perform, std::make_exception_ptr(DeleteAttachmentError()));
}

namespace {

struct KeptTransfers {
    std::optional<Identifier> downloadID;
    std::optional<Identifier> smartDocumentUploadID;
};

// The original's content has not reached the server while an upload waits or runs, or its file is not
// complete there: deleting the local copy would lose the only one.
void refuseUnlessUploaded(const Models::Attachment& original, SQLite::DatabaseProtocol& database) {
    const bool hasUpload = Database::UploadTable::getForFileAttachmentID(original.id, database).has_value();
    const bool isUploading = Database::InProgressUploadTable::getForFileAttachmentID(original.id, database).has_value();
    const auto file = Database::AttachmentFileTable::getForAttachmentID(original.id, database);
    const bool isIncomplete = file && file->state != Models::AttachmentFile::State::complete;
    if (hasUpload || isUploading || isIncomplete) throw LocalCopyNotUploadedError(original.id);
}

KeptTransfers deleteLocalCopy(const Identifier& itemID, const Models::Attachment& original,
                              const FileSystem& fileSystem, SQLite::DatabaseProtocol& transaction) {
    // Past this check the original has no upload row and no upload in progress: nothing of them to delete.
    refuseUnlessUploaded(original, transaction);
    KeptTransfers kept;
    Database::AttachmentFileTable::update(std::nullopt, original.id, transaction);
    Database::AttachmentFileNeedingDownloadTable::deleteWithID(original.id, transaction);
    if (auto download = Database::InProgressDownloadTable::getForFileAttachmentID(original.id, transaction)) {
        kept.downloadID = download->id;
        Database::InProgressDownloadTable::deleteWithID(download->id, transaction);
    }
    const auto smartDocumentUploads = Database::InProgressSmartDocumentUploadTable::getForItemID(itemID, transaction);
    if (!smartDocumentUploads.empty()) {
        kept.smartDocumentUploadID = smartDocumentUploads.front().id;
        Database::InProgressSmartDocumentUploadTable::deleteWithID(smartDocumentUploads.front().id, transaction);
    }
    Database::DownloadTable::deleteWithFileAttachmentID(original.id, transaction);
    Database::SmartDocumentUploadTable::deleteWithItemID(itemID, transaction);
    // Inside the transaction: a directory that stays keeps the records too.
    fileSystem.removeDirectoryForAttachment(original.id.pathComponent(), itemID.pathComponent());
    return kept;
}

}  // namespace

TaskHandle<void> deleteItemLocalCopy(Identifier id, std::shared_ptr<Database::Database> database, FileSystem fileSystem,
                                     HTTPClient::HTTPClient httpClient, Perform perform) {
    return startTask(
        [](Identifier id, std::shared_ptr<Database::Database> database, FileSystem fileSystem,
           HTTPClient::HTTPClient httpClient, Perform perform) -> Task<void> {
            std::optional<KeptTransfers> kept;
            try {
                const auto attachments = Database::AttachmentTable::getAllForItemID(id, *database);
                const auto original = std::find_if(attachments.begin(), attachments.end(),
                                                   [](const auto& attachment) { return !attachment.parentID; });
                if (original == attachments.end()) {
                    Logs::database().error("missing original attachment for item",
                                           {logPublic("itemID", id.description())});
                    co_return;
                }
                kept = database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
                    return deleteLocalCopy(id, *original, fileSystem, transaction);
                });
            } catch (...) {
                showCommandError(perform, std::current_exception(), "delete_item_local_copy_error_description");
                co_return;
            }
            if (kept->downloadID) {
                auto cancelling = httpClient.cancelDownload(*kept->downloadID);
                co_await std::move(cancelling);
            }
            if (kept->smartDocumentUploadID) {
                auto cancelling = httpClient.cancelSmartDocumentUpload(*kept->smartDocumentUploadID);
                co_await std::move(cancelling);
            }
        },
        std::move(id), std::move(database), std::move(fileSystem), std::move(httpClient), std::move(perform));
}

namespace {

Task<void> cancelOneImport(Identifier id, std::shared_ptr<Database::Database> database, FileSystem fileSystem,
                           LocalDeletionClients clients) {
    for (const auto& space : Database::SpaceTable::getAllContainingItemID(id, *database)) {
        RemoveItemsFromSpaceWorkflow::run({id}, space.id, *database);
    }
    auto deleting = DeleteItemsIfNeededWorkflow::run(id, std::move(fileSystem), std::move(clients), database);
    co_await std::move(deleting);
}

}  // namespace

TaskHandle<void> cancelImport(std::vector<Identifier> itemIDs, std::shared_ptr<Database::Database> database,
                              FileSystem fileSystem, HTTPClient::HTTPClient httpClient,
                              ImportClient::ImportClient importClient, SpotlightClient::SpotlightClient spotlight,
                              Perform perform) {
    return startTask(
        [](std::vector<Identifier> itemIDs, std::shared_ptr<Database::Database> database, FileSystem fileSystem,
           LocalDeletionClients clients, Perform perform) -> Task<void> {
            for (const auto& id : itemIDs) {
                Command::perform(perform, iOSAppAction::DeselectItem{id});
                bool failed = false;
                std::exception_ptr failure;
                try {
                    auto cancelling = cancelOneImport(id, database, fileSystem, clients);
                    co_await std::move(cancelling);
                } catch (...) {
                    failed = true;
                    failure = std::current_exception();
                }
                if (failed) {
                    showCommandError(perform, failure, "cancel_import_error_description");
                    co_return;
                }
            }
        },
        std::move(itemIDs), std::move(database), std::move(fileSystem),
        localDeletionClients(std::move(httpClient), std::move(importClient), std::move(spotlight)), std::move(perform));
}

}  // namespace Command
}  // namespace quoril::ApplicationStore
