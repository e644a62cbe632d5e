#include "ApplicationStore/Processes/BackgroundWork.hpp"

#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Processes/SuspensionBracket.hpp"
#include "ApplicationStore/Workflows/UpdateItemEncryptedMetadataWorkflow.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/ActivityTable.hpp"
#include "Database/Tables/AttachmentNeedingProcessingTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"

namespace quoril::ApplicationStore::BackgroundWork {

namespace {

using Job = Models::AttachmentNeedingProcessing;

const Logger& log() {
    static const Logger logger = Logs::makeLog("background-task-client");
    return logger;
}

std::string typeOf(const Models::Attachment& attachment) {
    if (attachment.file) return attachment.file->kind.identifier();
    return std::string(attachment.encryptedMetadata.type().description());
}

// The attachments of the first queue rows; rows whose attachment is gone are skipped (and stay). A failed read
// is an empty batch.
std::vector<Models::Attachment> batch(Database::Database& database,
                                      std::vector<Job> (*rows)(SQLite::DatabaseProtocol&), std::int64_t size) {
    try {
        return database.inTransaction([&](SQLite::DatabaseProtocol& db) {
            std::vector<Models::Attachment> attachments;
            auto queued = rows(db);
            for (std::size_t index = 0; index < queued.size() && static_cast<std::int64_t>(index) < size; ++index) {
                if (auto attachment = Database::AttachmentTable::getForID(queued[index].id, db))
                    attachments.push_back(std::move(*attachment));
            }
            return attachments;
        });
    } catch (...) {
        return {};
    }
}

}  // namespace

Task<bool> performAdvancedTextExtraction(ApplicationClient::ApplicationClient application,
                                         std::shared_ptr<Database::Database> database, Models::CurrentUser user,
                                         AttachmentOperation extractText, std::int64_t batchSize) {
    SuspensionBracket bracket(application.isActivePublisher());
    if (TaskBase::isCancelled()) co_return false;
    const auto deviceID = user.device().id;
    for (;;) {
        auto attachments =
            batch(*database, &Database::AttachmentNeedingProcessingTable::getAllNeedingAdvancedTextExtraction, batchSize);
        if (attachments.empty()) co_return true;
        for (auto& attachment : attachments) {
            if (TaskBase::isCancelled()) co_return false;
            const std::string id = attachment.id.description();
            log().debug("start extract text", {{"id", id, true}, {"type", typeOf(attachment), true}});
            std::optional<Identifier> extracted;
            std::exception_ptr failure;
            try {
                auto extracting = extractText(attachment);
                extracted = co_await std::move(extracting);
            } catch (...) {
                failure = std::current_exception();
            }
            // A stop says nothing about the attachment: it stays queued and its item unmarked.
            if ((failure && isCancellation(failure)) || TaskBase::isCancelled()) co_return false;
            if (failure) {
                log().error("extract text error", {{"id", id, true}, {"error", errorDescription(failure), true}});
            } else if (extracted) {
                try {
                    database->inTransaction([&](SQLite::DatabaseProtocol& db) {
                        UpdateItemEncryptedMetadataWorkflow::updateTextExtractionQuality(2, attachment.itemID, deviceID, db);
                    });
                } catch (...) {
                }
                log().debug("extract text success", {{"id", id, true}, {"type", typeOf(attachment), true}});
            } else {
                log().debug("could not extract text", {{"id", id, true}, {"type", typeOf(attachment), true}});
            }
            try {
                database->inTransaction([&](SQLite::DatabaseProtocol& db) {
                    Database::AttachmentNeedingProcessingTable::deleteAdvancedTextExtractionWithID(attachment.id, db);
                    UpdateItemEncryptedMetadataWorkflow::update(true, attachment.itemID, deviceID, db);
                });
            } catch (...) {
            }
        }
        if (TaskBase::isCancelled()) co_return false;
    }
}

Task<void> performSearchIndexing(ApplicationClient::ApplicationClient application,
                                 std::shared_ptr<Database::Database> database, AttachmentOperation index) {
    SuspensionBracket bracket(application.isActivePublisher());
    if (TaskBase::isCancelled()) co_return;
    for (;;) {
        auto attachments = batch(*database, &Database::AttachmentNeedingProcessingTable::getAllNeedingSearchIndexing,
                                 searchIndexingBatchSize);
        if (attachments.empty()) co_return;
        for (auto& attachment : attachments) {
            if (TaskBase::isCancelled()) co_return;
            const std::string id = attachment.id.description();
            std::optional<Identifier> indexed;
            std::exception_ptr failure;
            try {
                auto indexing = index(attachment);
                indexed = co_await std::move(indexing);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                if (!isCancellation(failure))
                    log().error("index for search error", {{"id", id, true}, {"error", errorDescription(failure), true}});
                co_return;
            }
            try {
                database->inTransaction([&](SQLite::DatabaseProtocol& db) {
                    Database::AttachmentNeedingProcessingTable::deleteSearchIndexingWithID(attachment.id, db);
                });
            } catch (...) {
            }
            log().debug(indexed ? "index for search success" : "could not index for search",
                        {{"id", id, true}, {"type", typeOf(attachment), true}});
        }
        if (TaskBase::isCancelled()) co_return;
    }
}

Task<bool> performProcessedActivityDeletion(ApplicationClient::ApplicationClient application,
                                            std::shared_ptr<Database::Database> database, std::int64_t batchSize) {
    SuspensionBracket bracket(application.isActivePublisher());
    if (TaskBase::isCancelled()) co_return false;
    for (;;) {
        std::int64_t deleted = 0;
        try {
            deleted = database->inTransaction([&](SQLite::DatabaseProtocol& db) {
                return Database::ActivityTable::deleteProcessedActivities(batchSize, db);
            });
        } catch (...) {
            log().error("delete processed activities error", {{"error", errorDescription(std::current_exception()), true}});
            co_return false;
        }
        if (deleted <= 0) {
            if (!TaskBase::isCancelled()) {
                try {
                    database->vacuum();
                } catch (...) {
                }
            }
            co_return true;
        }
        if (TaskBase::isCancelled()) co_return false;
    }
}

}  // namespace quoril::ApplicationStore::BackgroundWork
