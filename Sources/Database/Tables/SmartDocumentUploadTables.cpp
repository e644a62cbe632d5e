#include "Database/Tables/SmartDocumentUploadTables.hpp"

#include "Database/QueueRows.hpp"

#include <algorithm>

namespace quoril::Database {

using SQLite::sqliteValue;
using SQLite::value;

SmartDocumentUploadCodingError::SmartDocumentUploadCodingError(SmartDocumentUploadCodingErrorCase errorCase)
    : CaseError("Database.SmartDocumentUploadCodingError", errorCase, "couldNotEncodeMetadata") {}

namespace {
std::string metadataText(const Models::SmartDocumentUploadMetadata& metadata) {
    return utf8JSONText(metadata.toJSON(),
                        SmartDocumentUploadCodingError(SmartDocumentUploadCodingErrorCase::couldNotEncodeMetadata));
}
}  // namespace

// MARK: queued turns

Arguments SmartDocumentUploadTable::asArguments(const Models::SmartDocumentUpload& upload) {
    return {{"id", sqliteValue(upload.id)},
            {"attachment_id", sqliteValue(upload.attachmentID)},
            {"item_id", sqliteValue(upload.itemID)},
            {"relative_path", sqliteValue(upload.relativePath)},
            {"total_byte_size", sqliteValue(upload.totalByteSize)},
            {"metadata", sqliteValue(metadataText(upload.metadata))},
            {"created_at", sqliteValue(upload.createdAt)},
            {"response_data", sqliteValue(upload.responseData)}};
}

Models::SmartDocumentUpload SmartDocumentUploadTable::fromRow(const Row& row) {
    auto id = value<Identifier>(row, "id");
    auto attachmentID = value<Identifier>(row, "attachment_id");
    auto itemID = value<Identifier>(row, "item_id");
    auto relativePath = value<std::string>(row, "relative_path");
    auto total = value<std::int64_t>(row, "total_byte_size");
    auto metadata = Models::SmartDocumentUploadMetadata::fromJSONText(value<std::string>(row, "metadata"));
    auto createdAt = value<Date>(row, "created_at");
    auto response = SQLite::optionalValue<Data>(row, "response_data");
    return Models::SmartDocumentUpload{std::move(id),           std::move(attachmentID), std::move(itemID),
                                       std::move(metadata),     std::move(relativePath), total,
                                       createdAt,               std::move(response)};
}

void SmartDocumentUploadTable::createTableAndIndexes(DatabaseProtocol& database) {
    createInTransaction(database,
                        {"CREATE TABLE smart_document_uploads ("
                         "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'), "
                         "attachment_id TEXT CHECK(typeof(attachment_id) = 'text'), "
                         "item_id TEXT CHECK(typeof(item_id) = 'text'), "
                         "relative_path TEXT CHECK(typeof(relative_path) = 'text'), "
                         "metadata TEXT CHECK(typeof(metadata) = 'text'), "
                         "total_byte_size INTEGER CHECK(typeof(total_byte_size) = 'integer'), "
                         "created_at TEXT CHECK(typeof(created_at) = 'text'), "
                         "response_data BLOB DEFAULT NULL);",
                         "CREATE INDEX smart_document_uploads_created_at_id_index "
                         "ON smart_document_uploads (created_at, id);",
                         "CREATE UNIQUE INDEX smart_document_uploads_attachment_id_unique_index "
                         "ON smart_document_uploads (attachment_id);"});
}

void SmartDocumentUploadTable::insert(const Models::SmartDocumentUpload& upload, DatabaseProtocol& database) {
    auto arguments = asArguments(upload);
    database.inTransaction([&](DatabaseProtocol& transaction) {
        transaction.write("INSERT INTO smart_document_uploads (id, attachment_id, item_id, relative_path, "
                          "total_byte_size, metadata, created_at, response_data) VALUES (:id, :attachment_id, "
                          ":item_id, :relative_path, :total_byte_size, :metadata, :created_at, :response_data);",
                          arguments);
    });
}

std::vector<Models::SmartDocumentUpload> SmartDocumentUploadTable::getAll(DatabaseProtocol& database) {
    return records(database.read(getAllSQL));
}

std::optional<Models::SmartDocumentUpload> SmartDocumentUploadTable::getForAttachmentID(
    const Identifier& attachmentID, DatabaseProtocol& database) {
    return firstRecord(database.read(getForAttachmentIDSQL, {{"attachment_id", sqliteValue(attachmentID)}}));
}

std::vector<Identifier> SmartDocumentUploadTable::getAllIDsForAttachmentIDs(
    const std::vector<Identifier>& attachmentIDs, DatabaseProtocol& database) {
    return compactMapIDs(database.read("SELECT id FROM smart_document_uploads WHERE attachment_id IN (" +
                                       quotedIdentifiers(attachmentIDs, ",") + ");"),
                         "id");
}

std::vector<Models::SmartDocumentUpload> SmartDocumentUploadTable::getAllNotUploading(DatabaseProtocol& database) {
    return queueRecords<SmartDocumentUploadTable>(database.read(getAllNotUploadingSQL), "smart-document-upload-skipped");
}

std::vector<Models::SmartDocumentUpload> SmartDocumentUploadTable::getAllReadyToUpload(Date date,
                                                                                       DatabaseProtocol& database) {
    auto uploads = getAllNotUploading(database);
    std::erase_if(uploads, [&](const auto& upload) { return !upload.isReady(date); });
    return uploads;
}

std::vector<Models::SmartDocumentUpload> SmartDocumentUploadTable::getAllWithResponse(DatabaseProtocol& database) {
    return queueRecords<SmartDocumentUploadTable>(database.read(getAllWithResponseSQL), "smart-document-upload-skipped");
}

std::vector<Models::SmartDocumentUpload> SmartDocumentUploadTable::getForItemID(const Identifier& itemID,
                                                                                DatabaseProtocol& database) {
    return records(database.read("SELECT * FROM smart_document_uploads WHERE item_id=:item_id;",
                                 {{"item_id", sqliteValue(itemID)}}));
}

void SmartDocumentUploadTable::deleteWithAttachmentID(const Identifier& attachmentID, DatabaseProtocol& database) {
    database.write("DELETE FROM smart_document_uploads WHERE attachment_id=:attachment_id;",
                   {{"attachment_id", sqliteValue(attachmentID)}});
}

void SmartDocumentUploadTable::deleteWithItemID(const Identifier& itemID, DatabaseProtocol& database) {
    database.write("DELETE FROM smart_document_uploads WHERE item_id=:item_id;", {{"item_id", sqliteValue(itemID)}});
}

void SmartDocumentUploadTable::updateResponseData(const std::optional<Data>& response, const Identifier& uploadID,
                                                  DatabaseProtocol& database) {
    database.write("UPDATE smart_document_uploads SET response_data=:response_data WHERE id=:id;",
                   {{"response_data", sqliteValue(response)}, {"id", sqliteValue(uploadID)}});
}

void SmartDocumentUploadTable::updateRetry(const std::optional<Models::SmartDocument::TurnRetry>& retry,
                                           const Identifier& uploadID, DatabaseProtocol& database) {
    if (!retry) {
        database.write("UPDATE smart_document_uploads SET metadata=json_remove(metadata, '$.retry') WHERE id=:id;",
                       {{"id", sqliteValue(uploadID)}});
        return;
    }
    auto text = utf8JSONText(retry->toJSON(),
                             SmartDocumentUploadCodingError(SmartDocumentUploadCodingErrorCase::couldNotEncodeMetadata));
    database.write(
        "UPDATE smart_document_uploads SET metadata=json_set(metadata, '$.retry', json(:retry)) WHERE id=:id;",
        {{"retry", sqliteValue(std::move(text))}, {"id", sqliteValue(uploadID)}});
}

// MARK: turns under way

Arguments InProgressSmartDocumentUploadTable::asArguments(const Models::InProgressSmartDocumentUpload& upload) {
    return {{"id", sqliteValue(upload.id)},
            {"attachment_id", sqliteValue(upload.attachmentID)},
            {"item_id", sqliteValue(upload.itemID)},
            {"upload_id", sqliteValue(upload.uploadID)},
            {"metadata", sqliteValue(metadataText(upload.metadata))},
            {"relative_path", sqliteValue(upload.relativePath)},
            {"uploaded_bytes", sqliteValue(upload.uploadedBytes)},
            {"total_byte_size", sqliteValue(upload.totalByteSize)},
            {"streaming_content", sqliteValue(upload.streamingContent)},
            {"created_at", sqliteValue(upload.createdAt)}};
}

Models::InProgressSmartDocumentUpload InProgressSmartDocumentUploadTable::fromRow(const Row& row) {
    auto id = value<Identifier>(row, "id");
    auto attachmentID = value<Identifier>(row, "attachment_id");
    auto itemID = value<Identifier>(row, "item_id");
    auto uploadID = value<Identifier>(row, "upload_id");
    auto relativePath = value<std::string>(row, "relative_path");
    auto uploaded = value<std::int64_t>(row, "uploaded_bytes");
    auto total = value<std::int64_t>(row, "total_byte_size");
    auto metadata = Models::SmartDocumentUploadMetadata::fromJSONText(value<std::string>(row, "metadata"));
    auto streaming = SQLite::optionalValue<std::string>(row, "streaming_content");
    auto createdAt = value<Date>(row, "created_at");
    return Models::InProgressSmartDocumentUpload{std::move(id),       std::move(attachmentID), std::move(itemID),
                                                 std::move(uploadID), std::move(metadata),     std::move(relativePath),
                                                 uploaded,            total,                   std::move(streaming),
                                                 createdAt};
}

void InProgressSmartDocumentUploadTable::createTableAndIndexes(DatabaseProtocol& database) {
    createInTransaction(database,
                        {"CREATE TABLE in_progress_smart_document_uploads ("
                         "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'), "
                         "attachment_id TEXT CHECK(typeof(attachment_id) = 'text'), "
                         "item_id TEXT CHECK(typeof(item_id) = 'text'), "
                         "upload_id TEXT CHECK(typeof(upload_id) = 'text'), "
                         "metadata TEXT CHECK(typeof(metadata) = 'text'), "
                         "relative_path TEXT CHECK(typeof(relative_path) = 'text'), "
                         "uploaded_bytes INTEGER CHECK(typeof(uploaded_bytes) = 'integer'), "
                         "total_byte_size INTEGER CHECK(typeof(total_byte_size) = 'integer'), "
                         "streaming_content TEXT DEFAULT NULL, "
                         "created_at TEXT CHECK(typeof(created_at) = 'text'));",
                         "CREATE UNIQUE INDEX in_progress_smart_document_uploads_upload_id_unique_index "
                         "ON in_progress_smart_document_uploads (upload_id);",
                         "CREATE INDEX in_progress_smart_document_uploads_attachment_id_index "
                         "ON in_progress_smart_document_uploads (attachment_id);",
                         "CREATE INDEX in_progress_smart_document_uploads_item_id_created_at_id_index "
                         "ON in_progress_smart_document_uploads (item_id, created_at, id);",
                         "CREATE INDEX in_progress_smart_document_uploads_created_at_id_index "
                         "ON in_progress_smart_document_uploads (created_at, id);"});
}

namespace {
constexpr const char* inProgressColumns =
    " INTO in_progress_smart_document_uploads (id, attachment_id, item_id, upload_id, metadata, relative_path, "
    "uploaded_bytes, total_byte_size, streaming_content, created_at) VALUES (:id, :attachment_id, :item_id, "
    ":upload_id, :metadata, :relative_path, :uploaded_bytes, :total_byte_size, :streaming_content, :created_at);";
}

void InProgressSmartDocumentUploadTable::insert(const Models::InProgressSmartDocumentUpload& upload,
                                                DatabaseProtocol& database) {
    auto arguments = asArguments(upload);
    database.write(std::string("INSERT") + inProgressColumns, arguments);
}

void InProgressSmartDocumentUploadTable::insertOrReplace(const Models::InProgressSmartDocumentUpload& upload,
                                                         DatabaseProtocol& database) {
    auto arguments = asArguments(upload);
    database.write(std::string("INSERT OR REPLACE") + inProgressColumns, arguments);
}

std::vector<Models::InProgressSmartDocumentUpload> InProgressSmartDocumentUploadTable::getAll(
    DatabaseProtocol& database) {
    return records(database.read(getAllSQL));
}

std::optional<Models::InProgressSmartDocumentUpload> InProgressSmartDocumentUploadTable::getForAttachmentID(
    const Identifier& attachmentID, DatabaseProtocol& database) {
    auto all = records(database.read(getForAttachmentIDSQL, {{"attachment_id", sqliteValue(attachmentID)}}));
    if (all.empty()) return std::nullopt;
    return all.front();
}

std::vector<Models::InProgressSmartDocumentUpload> InProgressSmartDocumentUploadTable::getForItemID(
    const Identifier& itemID, DatabaseProtocol& database) {
    return records(database.read("SELECT * FROM in_progress_smart_document_uploads WHERE item_id=:item_id "
                                 "ORDER BY created_at DESC, id DESC;",
                                 {{"item_id", sqliteValue(itemID)}}));
}

std::optional<Models::InProgressSmartDocumentUpload> InProgressSmartDocumentUploadTable::getForUploadID(
    const Identifier& uploadID, DatabaseProtocol& database) {
    return firstRecord(
        database.read("SELECT * FROM in_progress_smart_document_uploads WHERE upload_id=:upload_id LIMIT 1;",
                      {{"upload_id", sqliteValue(uploadID)}}));
}

void InProgressSmartDocumentUploadTable::updateUploadedBytes(std::int64_t bytes, const Identifier& id,
                                                             DatabaseProtocol& database) {
    database.write("UPDATE in_progress_smart_document_uploads SET uploaded_bytes=:uploaded_bytes WHERE id=:id;",
                   {{"uploaded_bytes", sqliteValue(bytes)}, {"id", sqliteValue(id)}});
}

void InProgressSmartDocumentUploadTable::appendStreamingContent(const std::string& chunk, const Identifier& id,
                                                                DatabaseProtocol& database) {
    database.write("UPDATE in_progress_smart_document_uploads "
                   "SET streaming_content = COALESCE(streaming_content, '') || :chunk WHERE id = :id;",
                   {{"chunk", sqliteValue(chunk)}, {"id", sqliteValue(id)}});
}

void InProgressSmartDocumentUploadTable::appendStreamingContentForAttachmentID(const std::string& chunk,
                                                                               const Identifier& attachmentID,
                                                                               DatabaseProtocol& database) {
    database.write("UPDATE in_progress_smart_document_uploads "
                   "SET streaming_content = COALESCE(streaming_content, '') || :chunk "
                   "WHERE attachment_id = :attachment_id;",
                   {{"chunk", sqliteValue(chunk)}, {"attachment_id", sqliteValue(attachmentID)}});
}

void InProgressSmartDocumentUploadTable::deleteWithAttachmentID(const Identifier& attachmentID,
                                                                DatabaseProtocol& database) {
    database.write("DELETE FROM in_progress_smart_document_uploads WHERE attachment_id=:attachment_id;",
                   {{"attachment_id", sqliteValue(attachmentID)}});
}

void InProgressSmartDocumentUploadTable::deleteWithUploadID(const Identifier& uploadID, DatabaseProtocol& database) {
    database.write("DELETE FROM in_progress_smart_document_uploads WHERE upload_id=:upload_id;",
                   {{"upload_id", sqliteValue(uploadID)}});
}

void InProgressSmartDocumentUploadTable::deleteWithItemID(const Identifier& itemID, DatabaseProtocol& database) {
    database.write("DELETE FROM in_progress_smart_document_uploads WHERE item_id=:item_id;",
                   {{"item_id", sqliteValue(itemID)}});
}

}  // namespace quoril::Database
