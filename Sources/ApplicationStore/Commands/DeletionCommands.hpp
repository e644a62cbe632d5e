#pragma once

#include "ApplicationStore/Commands/CommandSupport.hpp"
#include "ApplicationStore/Errors/UserReadable.hpp"
#include "ApplicationStore/Workflows/LocalDeletionWorkflows.hpp"
#include "FileSystem/FileSystem.hpp"
#include "HTTPClient/HTTPClient.hpp"
#include "ImportClient/ImportClient.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "Platform/Async/TaskHandle.hpp"
#include "Platform/Error/Error.hpp"
#include "SpotlightClient/SpotlightClient.hpp"

#include <memory>
#include <vector>

namespace quoril::Database {
class Database;
}

namespace quoril::ApplicationStore {

// Every failure of an attachment deletion, as the user sees it.
class DeleteAttachmentError : public std::exception, public LocalizedError {
public:
    std::optional<std::string> errorDescription() const override;
    const char* what() const noexcept override { return "DeleteAttachmentError"; }
    bool operator==(const DeleteAttachmentError&) const noexcept { return true; }
};

// Why a local copy is kept: it is the only copy while the content has not reached the server.
class LocalCopyNotUploadedError : public Error {
public:
    explicit LocalCopyNotUploadedError(const Identifier& attachmentID);
};

// What local deletion stops, from the clients that run it.
LocalDeletionClients localDeletionClients(HTTPClient::HTTPClient httpClient, ImportClient::ImportClient importClient,
                                          SpotlightClient::SpotlightClient spotlight);

namespace Command {

// Queues delete_attachment for every device, then deletes the attachment and all beneath it here.
Task<void> deleteAttachment(Models::Attachment attachment, Identifier deviceID,
                            std::shared_ptr<Database::Database> database, FileSystem fileSystem,
                            HTTPClient::HTTPClient httpClient, ImportClient::ImportClient importClient,
                            SpotlightClient::SpotlightClient spotlight, Perform perform);

// Deletes this device's copy of the item's original file and its pending transfers; the item stays. A copy
// that has not been uploaded yet is kept (LocalCopyNotUploadedError).
TaskHandle<void> deleteItemLocalCopy(Identifier id, std::shared_ptr<Database::Database> database, FileSystem fileSystem,
                                     HTTPClient::HTTPClient httpClient, Perform perform);

// Takes each item, one after the other, out of every space, deletes it here and stops its imports and
// transfers; the first failure ends the run.
TaskHandle<void> cancelImport(std::vector<Identifier> itemIDs, std::shared_ptr<Database::Database> database,
                              FileSystem fileSystem, HTTPClient::HTTPClient httpClient,
                              ImportClient::ImportClient importClient, SpotlightClient::SpotlightClient spotlight,
                              Perform perform);

}  // namespace Command
}  // namespace quoril::ApplicationStore
