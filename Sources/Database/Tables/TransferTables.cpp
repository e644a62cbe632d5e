#include "Database/Tables/TransferTables.hpp"

namespace quoril::Database {

using SQLite::sqliteValue;
using SQLite::value;

namespace {
Arguments byID(const Identifier& id) {
    return {{"id", sqliteValue(id)}};
}
Arguments byAttachment(const Identifier& id) {
    return {{"attachment_id", sqliteValue(id)}};
}
Arguments byItem(const Identifier& id) {
    return {{"item_id", sqliteValue(id)}};
}
}  // namespace

// MARK: downloads

Arguments DownloadTable::asArguments(const Models::Download& download) {
    return {{"id", sqliteValue(download.id)},
            {"attachment_id", sqliteValue(download.attachmentID)},
            {"item_id", sqliteValue(download.itemID)},
            {"relative_path", sqliteValue(download.relativePath)},
            {"created_at", sqliteValue(download.createdAt)}};
}

Models::Download DownloadTable::fromRow(const Row& row) {
    auto id = value<Identifier>(row, "id");
    auto attachmentID = value<Identifier>(row, "attachment_id");
    auto itemID = value<Identifier>(row, "item_id");
    auto relativePath = SQLite::optionalValue<std::string>(row, "relative_path");
    auto createdAt = value<Date>(row, "created_at");
    return Models::Download{std::move(id), std::move(attachmentID), std::move(itemID), std::move(relativePath),
                            createdAt};
}

void DownloadTable::createTableAndIndexes(DatabaseProtocol& database) {
    createInTransaction(database,
                        {"CREATE TABLE downloads ("
                         "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'), "
                         "attachment_id TEXT CHECK(typeof(attachment_id) = 'text'), "
                         "item_id TEXT CHECK(typeof(item_id) = 'text'), "
                         "relative_path TEXT, "
                         "created_at TEXT CHECK(typeof(created_at) = 'text'));",
                         "CREATE UNIQUE INDEX downloads_attachment_id_unique_index ON downloads (attachment_id);",
                         "CREATE INDEX downloads_item_id_index ON downloads (item_id);",
                         "CREATE INDEX downloads_relative_path_index ON downloads (relative_path);",
                         "CREATE INDEX downloads_created_at_id_index ON downloads (created_at, id);"});
}

void DownloadTable::createTrigger(DatabaseProtocol& database) {
    database.write(
        "CREATE TRIGGER IF NOT EXISTS delete_file_needing_download_before_delete_download "
        "BEFORE DELETE ON downloads BEGIN "
        "DELETE FROM files_needing_download WHERE id = OLD.attachment_id; END;");
}

void DownloadTable::insert(const Models::Download& download, DatabaseProtocol& database) {
    database.write("INSERT INTO downloads (id, attachment_id, item_id, relative_path, created_at) "
                   "VALUES (:id, :attachment_id, :item_id, :relative_path, :created_at);",
                   asArguments(download));
}

void DownloadTable::insertOrIgnore(const Models::Download& download, DatabaseProtocol& database) {
    database.write("INSERT OR IGNORE INTO downloads (id, attachment_id, item_id, relative_path, created_at) "
                   "VALUES (:id, :attachment_id, :item_id, :relative_path, :created_at);",
                   asArguments(download));
}

std::vector<Models::Download> DownloadTable::getAll(DatabaseProtocol& database) {
    return records(database.read(getAllSQL));
}

void DownloadTable::updateRelativePath(const std::optional<std::string>& relativePath, const Identifier& downloadID,
                                       DatabaseProtocol& database) {
    database.write("UPDATE downloads SET relative_path=:relative_path WHERE id=:id;",
                   {{"relative_path", sqliteValue(relativePath)}, {"id", sqliteValue(downloadID)}});
}

std::vector<Identifier> DownloadTable::getAllAttachmentIDs(DatabaseProtocol& database) {
    return mapIDs(database.read("SELECT attachment_id FROM downloads;"), "attachment_id");
}

std::vector<Models::Download> DownloadTable::getAllNotDownloading(DatabaseProtocol& database) {
    return records(database.read(getAllNotDownloadingSQL));
}

std::optional<Models::Download> DownloadTable::getFirstNeedingDecryption(DatabaseProtocol& database) {
    return firstRecord(database.read(getFirstNeedingDecryptionSQL));
}

std::optional<Models::Download> DownloadTable::getForFileAttachmentID(const Identifier& attachmentID,
                                                                      DatabaseProtocol& database) {
    return getForFileAttachmentID(attachmentID.base64URLEncodedString(), database);
}

std::optional<Models::Download> DownloadTable::getForFileAttachmentID(const std::string& attachmentID,
                                                                      DatabaseProtocol& database) {
    return firstRecord(database.read(getForFileAttachmentIDSQL, {{"attachment_id", sqliteValue(attachmentID)}}));
}

std::vector<Models::Download> DownloadTable::getForItemID(const Identifier& itemID, DatabaseProtocol& database) {
    return records(database.read("SELECT * FROM downloads WHERE item_id=:item_id;", byItem(itemID)));
}

void DownloadTable::deleteWithFileAttachmentID(const Identifier& attachmentID, DatabaseProtocol& database) {
    database.write("DELETE FROM downloads WHERE attachment_id=:attachment_id;", byAttachment(attachmentID));
}

void DownloadTable::deleteWithItemID(const Identifier& itemID, DatabaseProtocol& database) {
    database.write("DELETE FROM downloads WHERE item_id=:item_id;", byItem(itemID));
}

// MARK: in-progress downloads

InProgressDownloadDecodingError::InProgressDownloadDecodingError(Identifier id)
    : CaseError("Database.InProgressDownload.DecodingError", InProgressDownloadDecodingErrorCase::couldNotFindDownloadWithID,
                "couldNotFindDownloadWithID", {{"id", id.base64URLEncodedString()}}),
      id_(std::move(id)) {}

Arguments InProgressDownloadTable::asArguments(const Models::InProgressDownload& transfer) {
    return {{"id", sqliteValue(transfer.id)},
            {"attachment_id", sqliteValue(transfer.attachmentID)},
            {"item_id", sqliteValue(transfer.itemID)},
            {"download_id", sqliteValue(transfer.downloadID)},
            {"downloaded_bytes", sqliteValue(transfer.downloadedBytes)},
            {"total_byte_size", sqliteValue(transfer.totalByteSize)},
            {"created_at", sqliteValue(transfer.createdAt)}};
}

Models::InProgressDownload InProgressDownloadTable::fromRow(const Row& row) {
    auto id = value<Identifier>(row, "id");
    auto attachmentID = value<Identifier>(row, "attachment_id");
    auto itemID = value<Identifier>(row, "item_id");
    auto downloadID = value<Identifier>(row, "download_id");
    auto downloaded = value<std::int64_t>(row, "downloaded_bytes");
    auto total = value<std::int64_t>(row, "total_byte_size");
    auto createdAt = value<Date>(row, "created_at");
    return Models::InProgressDownload{std::move(id), std::move(attachmentID), std::move(itemID), std::move(downloadID),
                                      downloaded,    total,                   createdAt};
}

void InProgressDownloadTable::createTableAndIndexes(DatabaseProtocol& database) {
    createInTransaction(
        database,
        {"CREATE TABLE in_progress_downloads ("
         "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'), "
         "attachment_id TEXT CHECK(typeof(attachment_id) = 'text'), "
         "item_id TEXT CHECK(typeof(item_id) = 'text'), "
         "download_id TEXT CHECK(typeof(download_id) = 'text'), "
         "downloaded_bytes INTEGER CHECK(typeof(downloaded_bytes) = 'integer'), "
         "total_byte_size INTEGER CHECK(typeof(total_byte_size) = 'integer'), "
         "created_at TEXT CHECK(typeof(created_at) = 'text'));",
         "CREATE UNIQUE INDEX in_progress_downloads_download_id_unique_index ON in_progress_downloads (download_id);",
         "CREATE UNIQUE INDEX in_progress_downloads_attachment_id_index ON in_progress_downloads (attachment_id);",
         "CREATE INDEX in_progress_downloads_item_id_created_at_id_index "
         "ON in_progress_downloads (item_id, created_at, id);",
         "CREATE INDEX in_progress_downloads_created_at_id_index ON in_progress_downloads (created_at, id);"});
}

namespace {
std::string inProgressDownloadInsert(std::string_view conflict) {
    return "INSERT " + std::string(conflict) +
           " INTO in_progress_downloads (id, attachment_id, item_id, download_id, downloaded_bytes, total_byte_size, "
           "created_at) VALUES (:id, :attachment_id, :item_id, :download_id, :downloaded_bytes, :total_byte_size, "
           ":created_at);";
}
}  // namespace

void InProgressDownloadTable::insert(const Models::InProgressDownload& transfer, DatabaseProtocol& database) {
    database.write(inProgressDownloadInsert(""), asArguments(transfer));
}

void InProgressDownloadTable::insertOrIgnore(const Models::InProgressDownload& transfer, DatabaseProtocol& database) {
    database.write(inProgressDownloadInsert("OR IGNORE"), asArguments(transfer));
}

std::optional<Models::InProgressDownload> InProgressDownloadTable::getForDownloadID(const Identifier& downloadID,
                                                                                    DatabaseProtocol& database) {
    auto all = records(database.read("SELECT * FROM in_progress_downloads WHERE download_id=:download_id;",
                                     {{"download_id", sqliteValue(downloadID)}}));
    if (all.empty()) return std::nullopt;
    return all.front();
}

std::optional<Models::InProgressDownload> InProgressDownloadTable::getForFileAttachmentID(
    const Identifier& attachmentID, DatabaseProtocol& database) {
    auto all = records(database.read(getForFileAttachmentIDSQL, byAttachment(attachmentID)));
    if (all.empty()) return std::nullopt;
    return all.front();
}

std::vector<Models::InProgressDownload> InProgressDownloadTable::getForItemID(const Identifier& itemID,
                                                                              DatabaseProtocol& database) {
    return records(database.read(
        "SELECT * FROM in_progress_downloads WHERE item_id=:item_id ORDER BY created_at DESC, id DESC;",
        byItem(itemID)));
}

void InProgressDownloadTable::updateDownloadedBytes(std::int64_t bytes, const Identifier& id,
                                                    DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        transaction.write("UPDATE in_progress_downloads SET downloaded_bytes=:downloaded_bytes WHERE id=:id;",
                          {{"downloaded_bytes", sqliteValue(bytes)}, {"id", sqliteValue(id)}});
    });
}

Models::InProgressDownload InProgressDownloadTable::updateDownloadedBytesByIncrementing(std::int64_t increment,
                                                                                        const Identifier& id,
                                                                                        DatabaseProtocol& database) {
    std::optional<Models::InProgressDownload> updated;
    database.inTransaction([&](DatabaseProtocol& transaction) {
        transaction.write(
            "UPDATE in_progress_downloads SET downloaded_bytes = downloaded_bytes + :downloaded_bytes WHERE id=:id;",
            {{"downloaded_bytes", sqliteValue(increment)}, {"id", sqliteValue(id)}});
        updated = firstRecord(transaction.read(getForIDSQL(), byID(id)));
        if (!updated) throw InProgressDownloadDecodingError(id);
    });
    return std::move(*updated);
}

void InProgressDownloadTable::updateTotalByteSize(std::int64_t bytes, const Identifier& id,
                                                  DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        transaction.write("UPDATE in_progress_downloads SET total_byte_size=:total_byte_size WHERE id=:id;",
                          {{"total_byte_size", sqliteValue(bytes)}, {"id", sqliteValue(id)}});
    });
}

void InProgressDownloadTable::deleteWithItemID(const Identifier& itemID, DatabaseProtocol& database) {
    database.write("DELETE FROM in_progress_downloads WHERE item_id=:item_id;", byItem(itemID));
}

void InProgressDownloadTable::deleteWithFileAttachmentID(const Identifier& attachmentID, DatabaseProtocol& database) {
    database.write("DELETE FROM in_progress_downloads WHERE attachment_id=:attachment_id;", byAttachment(attachmentID));
}

// MARK: in-progress encryptions

Arguments InProgressEncryptionTable::asArguments(const Models::InProgressEncryption& encryption) {
    return {{"id", sqliteValue(encryption.id)},
            {"attachment_id", sqliteValue(encryption.attachmentID)},
            {"item_id", sqliteValue(encryption.itemID)},
            {"space_id", sqliteValue(encryption.spaceID)},
            {"encrypted_bytes", sqliteValue(encryption.encryptedBytes)},
            {"total_byte_size", sqliteValue(encryption.totalByteSize)},
            {"created_at", sqliteValue(encryption.createdAt)}};
}

Models::InProgressEncryption InProgressEncryptionTable::fromRow(const Row& row) {
    auto id = value<Identifier>(row, "id");
    auto attachmentID = value<Identifier>(row, "attachment_id");
    auto itemID = value<Identifier>(row, "item_id");
    auto spaceID = value<Identifier>(row, "space_id");
    auto encrypted = value<std::int64_t>(row, "encrypted_bytes");
    auto total = value<std::int64_t>(row, "total_byte_size");
    auto createdAt = value<Date>(row, "created_at");
    return Models::InProgressEncryption{std::move(id), std::move(attachmentID), std::move(itemID), std::move(spaceID),
                                        encrypted,     total,                   createdAt};
}

void InProgressEncryptionTable::createTableAndIndexes(DatabaseProtocol& database) {
    createInTransaction(
        database,
        {"CREATE TABLE in_progress_encryptions ("
         "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'), "
         "attachment_id TEXT CHECK(typeof(attachment_id) = 'text'), "
         "item_id TEXT CHECK(typeof(item_id) = 'text'), "
         "space_id TEXT CHECK(typeof(space_id) = 'text'), "
         "encrypted_bytes INTEGER CHECK(typeof(encrypted_bytes) = 'integer'), "
         "total_byte_size INTEGER CHECK(typeof(total_byte_size) = 'integer'), "
         "created_at TEXT CHECK(typeof(created_at) = 'text'));",
         "CREATE UNIQUE INDEX in_progress_encryptions_attachment_id_unique_index "
         "ON in_progress_encryptions (attachment_id);",
         "CREATE INDEX in_progress_encryptions_created_at_id_index ON in_progress_encryptions (created_at, id);"});
}

void InProgressEncryptionTable::insert(const Models::InProgressEncryption& encryption, DatabaseProtocol& database) {
    database.write("INSERT INTO in_progress_encryptions (id, attachment_id, item_id, space_id, encrypted_bytes, "
                   "total_byte_size, created_at) VALUES (:id, :attachment_id, :item_id, :space_id, :encrypted_bytes, "
                   ":total_byte_size, :created_at);",
                   asArguments(encryption));
}

std::vector<Models::InProgressEncryption> InProgressEncryptionTable::getAll(DatabaseProtocol& database) {
    return records(database.read(getAllSQL));
}

std::optional<Models::InProgressEncryption> InProgressEncryptionTable::getForFileAttachmentID(
    const Identifier& attachmentID, DatabaseProtocol& database) {
    auto all = records(database.read(getForFileAttachmentIDSQL, byAttachment(attachmentID)));
    if (all.empty()) return std::nullopt;
    return all.front();
}

void InProgressEncryptionTable::updateEncryptedBytes(std::int64_t bytes, const Identifier& id,
                                                     DatabaseProtocol& database) {
    database.write("UPDATE in_progress_encryptions SET encrypted_bytes=:encrypted_bytes WHERE id=:id;",
                   {{"encrypted_bytes", sqliteValue(bytes)}, {"id", sqliteValue(id)}});
}

void InProgressEncryptionTable::deleteWithFileAttachmentID(const Identifier& attachmentID,
                                                           DatabaseProtocol& database) {
    database.write("DELETE FROM in_progress_encryptions WHERE attachment_id=:attachment_id;",
                   byAttachment(attachmentID));
}

// MARK: in-progress uploads

Arguments InProgressUploadTable::asArguments(const Models::InProgressUpload& transfer) {
    return {{"id", sqliteValue(transfer.id)},
            {"attachment_id", sqliteValue(transfer.attachmentID)},
            {"item_id", sqliteValue(transfer.itemID)},
            {"upload_id", sqliteValue(transfer.uploadID)},
            {"relative_path", sqliteValue(transfer.relativePath)},
            {"uploaded_bytes", sqliteValue(transfer.uploadedBytes)},
            {"total_byte_size", sqliteValue(transfer.totalByteSize)},
            {"created_at", sqliteValue(transfer.createdAt)}};
}

Models::InProgressUpload InProgressUploadTable::fromRow(const Row& row) {
    auto id = value<Identifier>(row, "id");
    auto attachmentID = value<Identifier>(row, "attachment_id");
    auto itemID = value<Identifier>(row, "item_id");
    auto uploadID = value<Identifier>(row, "upload_id");
    auto relativePath = value<std::string>(row, "relative_path");
    auto uploaded = value<std::int64_t>(row, "uploaded_bytes");
    auto total = value<std::int64_t>(row, "total_byte_size");
    auto createdAt = value<Date>(row, "created_at");
    return Models::InProgressUpload{std::move(id),           std::move(attachmentID), std::move(itemID),
                                    std::move(uploadID),     std::move(relativePath), uploaded,
                                    total,                   createdAt};
}

void InProgressUploadTable::createTableAndIndexes(DatabaseProtocol& database) {
    createInTransaction(
        database,
        {"CREATE TABLE in_progress_uploads ("
         "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'), "
         "attachment_id TEXT CHECK(typeof(attachment_id) = 'text'), "
         "item_id TEXT CHECK(typeof(item_id) = 'text'), "
         "upload_id TEXT CHECK(typeof(upload_id) = 'text'), "
         "relative_path TEXT CHECK(typeof(relative_path) = 'text'), "
         "uploaded_bytes INTEGER CHECK(typeof(uploaded_bytes) = 'integer'), "
         "total_byte_size INTEGER CHECK(typeof(total_byte_size) = 'integer'), "
         "created_at TEXT CHECK(typeof(created_at) = 'text'));",
         "CREATE UNIQUE INDEX in_progress_uploads_upload_id_unique_index ON in_progress_uploads (upload_id);",
         "CREATE INDEX in_progress_uploads_item_id_created_at_id_index ON in_progress_uploads (item_id, created_at, id);",
         "CREATE INDEX in_progress_uploads_attachment_id_index ON in_progress_uploads (attachment_id);",
         "CREATE INDEX in_progress_uploads_created_at_id_index ON in_progress_uploads (created_at, id);"});
}

namespace {
constexpr const char* inProgressUploadColumns =
    " INTO in_progress_uploads (id, attachment_id, item_id, upload_id, relative_path, uploaded_bytes, "
    "total_byte_size, created_at) VALUES (:id, :attachment_id, :item_id, :upload_id, :relative_path, "
    ":uploaded_bytes, :total_byte_size, :created_at);";
}

void InProgressUploadTable::insert(const Models::InProgressUpload& transfer, DatabaseProtocol& database) {
    database.write(std::string("INSERT") + inProgressUploadColumns, asArguments(transfer));
}

void InProgressUploadTable::insertOrReplace(const Models::InProgressUpload& transfer, DatabaseProtocol& database) {
    database.write(std::string("INSERT OR REPLACE") + inProgressUploadColumns, asArguments(transfer));
}

std::vector<Models::InProgressUpload> InProgressUploadTable::getAll(DatabaseProtocol& database) {
    return records(database.read(getAllSQL));
}

std::optional<Models::InProgressUpload> InProgressUploadTable::getForFileAttachmentID(const Identifier& attachmentID,
                                                                                      DatabaseProtocol& database) {
    auto all = records(database.read(getForFileAttachmentIDSQL, byAttachment(attachmentID)));
    if (all.empty()) return std::nullopt;
    return all.front();
}

std::vector<Models::InProgressUpload> InProgressUploadTable::getForItemID(const Identifier& itemID,
                                                                          DatabaseProtocol& database) {
    return records(database.read(
        "SELECT * FROM in_progress_uploads WHERE item_id=:item_id ORDER BY created_at DESC, id DESC;", byItem(itemID)));
}

std::optional<Models::InProgressUpload> InProgressUploadTable::getForUploadID(const Identifier& uploadID,
                                                                              DatabaseProtocol& database) {
    return firstRecord(database.read("SELECT * FROM in_progress_uploads WHERE upload_id=:upload_id LIMIT 1;",
                                     {{"upload_id", sqliteValue(uploadID)}}));
}

void InProgressUploadTable::updateUploadedBytes(std::int64_t bytes, const Identifier& id, DatabaseProtocol& database) {
    database.write("UPDATE in_progress_uploads SET uploaded_bytes=:uploaded_bytes WHERE id=:id;",
                   {{"uploaded_bytes", sqliteValue(bytes)}, {"id", sqliteValue(id)}});
}

void InProgressUploadTable::deleteWithFileAttachmentID(const Identifier& attachmentID, DatabaseProtocol& database) {
    database.write("DELETE FROM in_progress_uploads WHERE attachment_id=:attachment_id;", byAttachment(attachmentID));
}

void InProgressUploadTable::deleteWithItemID(const Identifier& itemID, DatabaseProtocol& database) {
    database.write("DELETE FROM in_progress_uploads WHERE item_id=:item_id;", byItem(itemID));
}

// MARK: uploads

Arguments UploadTable::asArguments(const Models::Upload& upload) {
    const auto& metadata = upload.encryptionMetadata;
    return {{"id", sqliteValue(upload.id)},
            {"attachment_id", sqliteValue(upload.attachmentID)},
            {"item_id", sqliteValue(upload.itemID)},
            {"relative_path", sqliteValue(upload.relativePath)},
            {"key", sqliteValue(upload.encryptedKey)},
            {"header", metadata ? sqliteValue(metadata->header) : SQLite::SQLiteValue::null()},
            {"max_chunk_size", metadata ? sqliteValue(metadata->maxChunkSize) : SQLite::SQLiteValue::null()},
            {"chunk_count", metadata ? sqliteValue(metadata->chunkCount) : SQLite::SQLiteValue::null()},
            {"total_byte_size", sqliteValue(upload.encryptedFileSize)},
            {"created_at", sqliteValue(upload.createdAt)},
            {"next_attempt_at", sqliteValue(upload.nextAttemptAt)}};
}

Models::Upload UploadTable::fromRow(const Row& row) {
    auto id = value<Identifier>(row, "id");
    auto attachmentID = value<Identifier>(row, "attachment_id");
    auto itemID = value<Identifier>(row, "item_id");
    auto relativePath = value<std::string>(row, "relative_path");
    auto key = value<Data>(row, "key");
    auto header = SQLite::optionalValue<Data>(row, "header");
    auto maxChunkSize = SQLite::optionalValue<std::int64_t>(row, "max_chunk_size");
    auto chunkCount = SQLite::optionalValue<std::int64_t>(row, "chunk_count");
    auto total = value<std::int64_t>(row, "total_byte_size");
    auto metadata = Models::StreamEncryptionMetadata::make(std::move(header), maxChunkSize, chunkCount);
    auto createdAt = value<Date>(row, "created_at");
    auto nextAttemptAt = value<Date>(row, "next_attempt_at");
    return Models::Upload{std::move(id),           std::move(attachmentID), std::move(itemID),
                          total,                   std::move(key),          std::move(relativePath),
                          std::move(metadata),     createdAt,               nextAttemptAt};
}

void UploadTable::createTableAndIndexes(DatabaseProtocol& database) {
    createInTransaction(database,
                        {"CREATE TABLE uploads ("
                         "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'), "
                         "attachment_id TEXT CHECK(typeof(attachment_id) = 'text'), "
                         "item_id TEXT CHECK(typeof(item_id) = 'text'), "
                         "relative_path TEXT CHECK(typeof(relative_path) = 'text'), "
                         "key BLOB CHECK(typeof(key) = 'blob'), "
                         "header BLOB, "
                         "max_chunk_size INTEGER, "
                         "chunk_count INTEGER, "
                         "total_byte_size INTEGER CHECK(typeof(total_byte_size) = 'integer'), "
                         "created_at TEXT CHECK(typeof(created_at) = 'text'), "
                         "next_attempt_at TEXT CHECK(typeof(next_attempt_at) = 'text'));",
                         "CREATE INDEX uploads_created_at_id_index ON uploads (created_at, id);",
                         "CREATE UNIQUE INDEX uploads_attachment_id_unique_index ON uploads (attachment_id);"});
}

void UploadTable::insert(const Models::Upload& upload, DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        transaction.write(
            "INSERT INTO uploads (id, attachment_id, item_id, relative_path, key, header, max_chunk_size, chunk_count, "
            "total_byte_size, created_at, next_attempt_at) VALUES (:id, :attachment_id, :item_id, :relative_path, "
            ":key, :header, :max_chunk_size, :chunk_count, :total_byte_size, :created_at, :next_attempt_at);",
            asArguments(upload));
    });
}

std::vector<Models::Upload> UploadTable::getAll(DatabaseProtocol& database) {
    return records(database.read(getAllSQL));
}

void UploadTable::updateNextAttemptAt(Date nextAttemptAt, const Identifier& uploadID, DatabaseProtocol& database) {
    database.write("UPDATE uploads\n"
                   "SET next_attempt_at=:next_attempt_at\n"
                   "WHERE id=:id;",
                   {{"next_attempt_at", sqliteValue(nextAttemptAt)}, {"id", sqliteValue(uploadID)}});
}

std::optional<Models::Upload> UploadTable::getForFileAttachmentID(const Identifier& attachmentID,
                                                                  DatabaseProtocol& database) {
    return firstRecord(database.read(getForFileAttachmentIDSQL, byAttachment(attachmentID)));
}

std::vector<Identifier> UploadTable::getAllIDsForFileAttachmentIDs(const std::vector<Identifier>& attachmentIDs,
                                                                   DatabaseProtocol& database) {
    return compactMapIDs(database.read("SELECT id FROM uploads WHERE attachment_id IN (" +
                                       quotedIdentifiers(attachmentIDs, ",") + ");"),
                         "id");
}

std::vector<Models::Upload> UploadTable::getAllNotUploading(DatabaseProtocol& database) {
    return records(database.read(getAllNotUploadingSQL));
}

std::vector<Models::Upload> UploadTable::getForItemID(const Identifier& itemID, DatabaseProtocol& database) {
    return records(database.read("SELECT * FROM uploads WHERE item_id=:item_id;", byItem(itemID)));
}

void UploadTable::deleteWithFileAttachmentID(const Identifier& attachmentID, DatabaseProtocol& database) {
    database.write("DELETE FROM uploads WHERE attachment_id=:attachment_id;", byAttachment(attachmentID));
}

void UploadTable::deleteWithItemID(const Identifier& itemID, DatabaseProtocol& database) {
    database.write("DELETE FROM uploads WHERE item_id=:item_id;", byItem(itemID));
}

}  // namespace quoril::Database
