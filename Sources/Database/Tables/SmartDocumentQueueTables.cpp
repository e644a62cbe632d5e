#include "Database/Tables/SmartDocumentQueueTables.hpp"

#include "Database/QueueRows.hpp"

namespace quoril::Database {

using SQLite::sqliteValue;
using SQLite::value;
using LocalJob = Models::SmartDocumentNeedingLocalLLM;
using RemoteJob = Models::SmartDocumentNeedingRemoteProcessing;

SmartDocumentNeedingLocalLLMCodingError::SmartDocumentNeedingLocalLLMCodingError(
    SmartDocumentNeedingLocalLLMCodingErrorCase errorCase)
    : CaseError("Database.SmartDocumentNeedingLocalLLMCodingError", errorCase, "couldNotEncodeMetadata") {}

SmartDocumentNeedingRemoteProcessingCodingError::SmartDocumentNeedingRemoteProcessingCodingError(
    SmartDocumentNeedingRemoteProcessingCodingErrorCase errorCase)
    : CaseError("Database.SmartDocumentNeedingRemoteProcessingCodingError", errorCase, "couldNotEncodeMetadata") {}

// MARK: what both queues share

template <typename Record, typename Table>
std::optional<Record> SmartDocumentQueueOperations<Record, Table>::getForAttachmentID(const Identifier& attachmentID,
                                                                                      DatabaseProtocol& database) {
    return Table::firstRecord(
        database.read(Table::getForAttachmentIDSQL, {{"attachment_id", sqliteValue(attachmentID)}}));
}

template <typename Record, typename Table>
std::vector<Identifier> SmartDocumentQueueOperations<Record, Table>::getAllIDsForAttachmentIDs(
    const std::vector<Identifier>& attachmentIDs, DatabaseProtocol& database) {
    return compactMapIDs(database.read("SELECT id\nFROM " + std::string(Table::tableName) +
                                       "\nWHERE attachment_id IN (" + quotedIdentifiers(attachmentIDs, ",") + ");"),
                         "id");
}

template <typename Record, typename Table>
std::vector<Record> SmartDocumentQueueOperations<Record, Table>::getForItemID(const Identifier& itemID,
                                                                              DatabaseProtocol& database) {
    return Table::records(database.read("SELECT * FROM " + std::string(Table::tableName) + " WHERE item_id=:item_id;",
                                        {{"item_id", sqliteValue(itemID)}}));
}

template <typename Record, typename Table>
void SmartDocumentQueueOperations<Record, Table>::appendStreamingContent(const std::string& chunk, const Identifier& id,
                                                                         DatabaseProtocol& database) {
    database.write("UPDATE " + std::string(Table::tableName) +
                       " SET streaming_content = COALESCE(streaming_content, '') || :chunk WHERE id = :id;",
                   {{"chunk", sqliteValue(chunk)}, {"id", sqliteValue(id)}});
}

template <typename Record, typename Table>
void SmartDocumentQueueOperations<Record, Table>::appendStreamingContentForAttachmentID(const std::string& chunk,
                                                                                        const Identifier& attachmentID,
                                                                                        DatabaseProtocol& database) {
    database.write("UPDATE " + std::string(Table::tableName) +
                       " SET streaming_content = COALESCE(streaming_content, '') || :chunk "
                       "WHERE attachment_id = :attachment_id;",
                   {{"chunk", sqliteValue(chunk)}, {"attachment_id", sqliteValue(attachmentID)}});
}

template <typename Record, typename Table>
void SmartDocumentQueueOperations<Record, Table>::deleteWithAttachmentID(const Identifier& attachmentID,
                                                                         DatabaseProtocol& database) {
    database.write("DELETE FROM " + std::string(Table::tableName) + " WHERE attachment_id=:attachment_id;",
                   {{"attachment_id", sqliteValue(attachmentID)}});
}

template <typename Record, typename Table>
void SmartDocumentQueueOperations<Record, Table>::deleteWithItemID(const Identifier& itemID,
                                                                   DatabaseProtocol& database) {
    database.write("DELETE FROM " + std::string(Table::tableName) + " WHERE item_id=:item_id;",
                   {{"item_id", sqliteValue(itemID)}});
}

template struct SmartDocumentQueueOperations<LocalJob, SmartDocumentNeedingLocalLLMTable>;
template struct SmartDocumentQueueOperations<RemoteJob, SmartDocumentNeedingRemoteProcessingTable>;

// MARK: turns for a model on this Mac

Arguments SmartDocumentNeedingLocalLLMTable::asArguments(const LocalJob& job) {
    auto metadata = utf8JSONText(
        job.metadata.toJSON(),
        SmartDocumentNeedingLocalLLMCodingError(SmartDocumentNeedingLocalLLMCodingErrorCase::couldNotEncodeMetadata));
    return {{"id", sqliteValue(job.id)},
            {"attachment_id", sqliteValue(job.attachmentID)},
            {"item_id", sqliteValue(job.itemID)},
            {"metadata", sqliteValue(std::move(metadata))},
            {"streaming_content", sqliteValue(job.streamingContent)},
            {"attempt_count", sqliteValue(job.attemptCount)},
            {"created_at", sqliteValue(job.createdAt)}};
}

LocalJob SmartDocumentNeedingLocalLLMTable::fromRow(const Row& row) {
    auto id = value<Identifier>(row, "id");
    auto attachmentID = value<Identifier>(row, "attachment_id");
    auto itemID = value<Identifier>(row, "item_id");
    auto metadata = LocalJob::Metadata::fromJSONText(value<std::string>(row, "metadata"));
    auto streaming = SQLite::optionalValue<std::string>(row, "streaming_content");
    auto attempts = value<std::int64_t>(row, "attempt_count");
    auto createdAt = value<Date>(row, "created_at");
    return LocalJob{
        std::move(id), std::move(attachmentID), std::move(itemID), std::move(metadata), std::move(streaming), attempts,
        createdAt};
}

void SmartDocumentNeedingLocalLLMTable::createTableAndIndexes(DatabaseProtocol& database) {
    createInTransaction(database, {"CREATE TABLE smart_documents_needing_local_llm (\n"
                                   "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'),\n"
                                   "attachment_id TEXT REFERENCES attachments(id) ON DELETE CASCADE NOT NULL,\n"
                                   "item_id TEXT REFERENCES items(id) ON DELETE CASCADE NOT NULL,\n"
                                   "metadata TEXT CHECK(typeof(metadata) = 'text'),\n"
                                   "streaming_content TEXT DEFAULT NULL,\n"
                                   "attempt_count INTEGER CHECK(typeof(attempt_count) = 'integer'),\n"
                                   "created_at TEXT CHECK(typeof(created_at) = 'text'));",
                                   "CREATE INDEX smart_documents_needing_local_llm_attempt_count_created_at_id_index\n"
                                   "ON smart_documents_needing_local_llm (attempt_count, created_at, id);",
                                   "CREATE UNIQUE INDEX smart_documents_needing_local_llm_attachment_id_unique_index\n"
                                   "ON smart_documents_needing_local_llm (attachment_id);",
                                   "CREATE INDEX smart_documents_needing_local_llm_item_id_index\n"
                                   "ON smart_documents_needing_local_llm (item_id);"});
}

void SmartDocumentNeedingLocalLLMTable::insert(const LocalJob& job, DatabaseProtocol& database) {
    auto arguments = asArguments(job);
    database.inTransaction([&](DatabaseProtocol& transaction) {
        transaction.write(
            "INSERT INTO smart_documents_needing_local_llm (id, attachment_id, item_id, metadata, "
            "streaming_content, attempt_count, created_at) VALUES (:id, :attachment_id, :item_id, "
            ":metadata, :streaming_content, :attempt_count, :created_at);",
            arguments);
    });
}

std::vector<LocalJob> SmartDocumentNeedingLocalLLMTable::getAll(DatabaseProtocol& database) {
    return queueRecords<SmartDocumentNeedingLocalLLMTable>(database.read(getAllSQL), skippedRowEvent);
}

// MARK: turns for another Mac

Arguments SmartDocumentNeedingRemoteProcessingTable::asArguments(const RemoteJob& job) {
    auto metadata = utf8JSONText(job.metadata.toJSON(),
                                 SmartDocumentNeedingRemoteProcessingCodingError(
                                     SmartDocumentNeedingRemoteProcessingCodingErrorCase::couldNotEncodeMetadata));
    return {{"id", sqliteValue(job.id)},
            {"attachment_id", sqliteValue(job.attachmentID)},
            {"item_id", sqliteValue(job.itemID)},
            {"target_device_id", sqliteValue(job.targetDeviceID)},
            {"metadata", sqliteValue(std::move(metadata))},
            {"streaming_content", sqliteValue(job.streamingContent)},
            {"attempt_count", sqliteValue(job.attemptCount)},
            {"created_at", sqliteValue(job.createdAt)}};
}

RemoteJob SmartDocumentNeedingRemoteProcessingTable::fromRow(const Row& row) {
    auto id = value<Identifier>(row, "id");
    auto attachmentID = value<Identifier>(row, "attachment_id");
    auto itemID = value<Identifier>(row, "item_id");
    auto targetDeviceID = value<Identifier>(row, "target_device_id");
    auto metadata = RemoteJob::Metadata::fromJSONText(value<std::string>(row, "metadata"));
    auto streaming = SQLite::optionalValue<std::string>(row, "streaming_content");
    auto attempts = value<std::int64_t>(row, "attempt_count");
    auto createdAt = value<Date>(row, "created_at");
    return RemoteJob{std::move(id),       std::move(attachmentID), std::move(itemID), std::move(targetDeviceID),
                     std::move(metadata), std::move(streaming),    attempts,          createdAt};
}

void SmartDocumentNeedingRemoteProcessingTable::createTableAndIndexes(DatabaseProtocol& database) {
    createInTransaction(database,
                        {"CREATE TABLE smart_documents_needing_remote_processing (\n"
                         "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'),\n"
                         "attachment_id TEXT REFERENCES attachments(id) ON DELETE CASCADE NOT NULL,\n"
                         "item_id TEXT REFERENCES items(id) ON DELETE CASCADE NOT NULL,\n"
                         "target_device_id TEXT CHECK(typeof(target_device_id) = 'text') NOT NULL,\n"
                         "metadata TEXT CHECK(typeof(metadata) = 'text'),\n"
                         "streaming_content TEXT DEFAULT NULL,\n"
                         "attempt_count INTEGER CHECK(typeof(attempt_count) = 'integer'),\n"
                         "created_at TEXT CHECK(typeof(created_at) = 'text'));",
                         "CREATE INDEX smart_documents_needing_remote_processing_attempt_count_created_at_id_index\n"
                         "ON smart_documents_needing_remote_processing (attempt_count, created_at, id);",
                         "CREATE UNIQUE INDEX smart_documents_needing_remote_processing_attachment_id_unique_index\n"
                         "ON smart_documents_needing_remote_processing (attachment_id);",
                         "CREATE INDEX smart_documents_needing_remote_processing_item_id_index\n"
                         "ON smart_documents_needing_remote_processing (item_id);",
                         "CREATE INDEX smart_documents_needing_remote_processing_target_device_id_index\n"
                         "ON smart_documents_needing_remote_processing (target_device_id);"});
}

void SmartDocumentNeedingRemoteProcessingTable::insert(const RemoteJob& job, DatabaseProtocol& database) {
    auto arguments = asArguments(job);
    database.inTransaction([&](DatabaseProtocol& transaction) {
        transaction.write(
            "INSERT INTO smart_documents_needing_remote_processing (id, attachment_id, item_id, "
            "target_device_id, metadata, streaming_content, attempt_count, created_at) VALUES (:id, "
            ":attachment_id, :item_id, :target_device_id, :metadata, :streaming_content, "
            ":attempt_count, :created_at);",
            arguments);
    });
}

std::vector<RemoteJob> SmartDocumentNeedingRemoteProcessingTable::getAll(DatabaseProtocol& database) {
    return queueRecords<SmartDocumentNeedingRemoteProcessingTable>(database.read(getAllSQL), skippedRowEvent);
}

std::vector<RemoteJob> SmartDocumentNeedingRemoteProcessingTable::getAllForTargetDeviceID(
    const Identifier& targetDeviceID, DatabaseProtocol& database) {
    return queueRecords<SmartDocumentNeedingRemoteProcessingTable>(
        database.read(getAllForTargetDeviceIDSQL, {{"target_device_id", sqliteValue(targetDeviceID)}}),
        skippedRowEvent);
}

}  // namespace quoril::Database
