#pragma once

#include "Database/Database.hpp"
#include "FileSystem/FileSystem.hpp"
#include "Identifier/Identifier.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "Platform/Async/Task.hpp"
#include "SQLite/DatabaseProtocol.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace quoril::ApplicationStore {

// What local deletion stops after its commit: imports (synchronous), search-index entries, and the HTTP
// client's three kinds of transfer, each cancelled by its record's identifier.
struct LocalDeletionClients {
    std::function<void(const std::vector<Identifier>& attachmentIDs)> cancelImports;
    std::function<Task<void>(std::vector<Identifier> attachmentIDs)> deleteSpotlightEntries;
    std::function<Task<void>(Identifier id)> cancelDownload;
    std::function<Task<void>(Identifier id)> cancelUpload;
    std::function<Task<void>(Identifier id)> cancelSmartDocumentUpload;
};

// What one deletion gathered inside its transaction, read only after the commit.
struct DeletedRecords {
    std::vector<Identifier> attachmentIDs;
    std::vector<Identifier> inProgressDownloadIDs;
    std::vector<Identifier> inProgressUploadIDs;
    std::vector<Identifier> inProgressSmartDocumentUploadIDs;
    // Whether the item deletion removed the item (a space still holding it keeps it).
    bool removedItem = false;
};

// Removes items that no space holds any more from this device only: rows, directory, running transfers.
// Queues nothing.
struct DeleteItemsIfNeededWorkflow {
    // One transaction per item, strictly one after the other; the first error ends the run.
    static Task<void> run(std::vector<Identifier> ids, FileSystem fileSystem, LocalDeletionClients clients,
                          std::shared_ptr<Database::Database> database);
    static Task<void> run(Identifier id, FileSystem fileSystem, LocalDeletionClients clients,
                          std::shared_ptr<Database::Database> database);

    // The transaction body: nothing changes while a space holds the item.
    static void deleteItemLocally(SQLite::DatabaseProtocol& transaction, const Identifier& id,
                                  DeletedRecords& deleted, const FileSystem& fileSystem);
};

// Removes one attachment and every attachment beneath it from this device only.
struct DeleteAttachmentWorkflow {
    static Task<void> run(Models::Attachment attachment, FileSystem fileSystem, LocalDeletionClients clients,
                          std::shared_ptr<Database::Database> database);

    // The transaction body; deleted.attachmentIDs already holds the attachment's own identifier.
    static void deleteAttachmentLocally(SQLite::DatabaseProtocol& transaction, const Models::Attachment& attachment,
                                        DeletedRecords& deleted);
};

}  // namespace quoril::ApplicationStore
