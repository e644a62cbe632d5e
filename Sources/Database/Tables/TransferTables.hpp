#pragma once

#include "Database/Tables/DatabaseTable.hpp"
#include "Models/Attachments/AttachmentTransfers.hpp"
#include "Platform/Error/Error.hpp"

// The queues and progress rows of attachment content moving between this device and the server.
namespace quoril::Database {

// Requested downloads; a download with a path has arrived and waits to be decrypted.
template <>
struct RecordTable<Models::Download> : TableOperations<Models::Download, RecordTable<Models::Download>> {
    static constexpr std::string_view tableName = "downloads";
    static constexpr const char* getAllSQL = "SELECT * FROM downloads ORDER BY created_at ASC, id ASC;";
    static constexpr const char* getAllNotDownloadingSQL =
        "SELECT downloads.* FROM downloads LEFT JOIN in_progress_downloads "
        "ON downloads.id = in_progress_downloads.download_id AND downloads.relative_path IS NULL "
        "WHERE in_progress_downloads.download_id IS NULL ORDER BY downloads.created_at ASC, downloads.id ASC;";
    static constexpr const char* getFirstNeedingDecryptionSQL =
        "SELECT d.* FROM downloads AS d LEFT JOIN in_progress_downloads AS ip ON d.id = ip.download_id "
        "WHERE d.relative_path IS NOT NULL AND ip.download_id IS NULL ORDER BY d.created_at ASC, d.id ASC LIMIT 1;";
    static constexpr const char* getForFileAttachmentIDSQL =
        "SELECT * FROM downloads WHERE attachment_id=:attachment_id;";

    static Arguments asArguments(const Models::Download& download);
    // A missing or mistyped path reads as none.
    static Models::Download fromRow(const Row& row);

    // The table, its indexes, and the trigger that drops a deleted download's queued file (when the queue
    // of files to download exists).
    static void createTableAndIndexes(DatabaseProtocol& database);
    static void createTrigger(DatabaseProtocol& database);
    static void insert(const Models::Download& download, DatabaseProtocol& database);
    static void insertOrIgnore(const Models::Download& download, DatabaseProtocol& database);
    static std::vector<Models::Download> getAll(DatabaseProtocol& database);
    static void updateRelativePath(const std::optional<std::string>& relativePath, const Identifier& downloadID,
                                   DatabaseProtocol& database);
    static std::vector<Identifier> getAllAttachmentIDs(DatabaseProtocol& database);
    static std::vector<Models::Download> getAllNotDownloading(DatabaseProtocol& database);
    static std::optional<Models::Download> getFirstNeedingDecryption(DatabaseProtocol& database);
    static std::optional<Models::Download> getForFileAttachmentID(const Identifier& attachmentID,
                                                                  DatabaseProtocol& database);
    static std::optional<Models::Download> getForFileAttachmentID(const std::string& attachmentID,
                                                                  DatabaseProtocol& database);
    static std::vector<Models::Download> getForItemID(const Identifier& itemID, DatabaseProtocol& database);
    static void deleteWithFileAttachmentID(const Identifier& attachmentID, DatabaseProtocol& database);
    static void deleteWithItemID(const Identifier& itemID, DatabaseProtocol& database);
};
using DownloadTable = RecordTable<Models::Download>;

enum class InProgressDownloadDecodingErrorCase { couldNotFindDownloadWithID };

class InProgressDownloadDecodingError : public CaseError<InProgressDownloadDecodingErrorCase> {
public:
    explicit InProgressDownloadDecodingError(Identifier id);
    const Identifier& id() const noexcept { return id_; }

private:
    Identifier id_;
};

template <>
struct RecordTable<Models::InProgressDownload>
    : TableOperations<Models::InProgressDownload, RecordTable<Models::InProgressDownload>> {
    static constexpr std::string_view tableName = "in_progress_downloads";
    static constexpr const char* getForFileAttachmentIDSQL =
        "SELECT * FROM in_progress_downloads WHERE attachment_id=:attachment_id;";

    static Arguments asArguments(const Models::InProgressDownload& transfer);
    static Models::InProgressDownload fromRow(const Row& row);

    static void createTableAndIndexes(DatabaseProtocol& database);
    static void insert(const Models::InProgressDownload& transfer, DatabaseProtocol& database);
    static void insertOrIgnore(const Models::InProgressDownload& transfer, DatabaseProtocol& database);
    static std::optional<Models::InProgressDownload> getForDownloadID(const Identifier& downloadID,
                                                                      DatabaseProtocol& database);
    static std::optional<Models::InProgressDownload> getForFileAttachmentID(const Identifier& attachmentID,
                                                                            DatabaseProtocol& database);
    // Newest first, equal times by descending identifier.
    static std::vector<Models::InProgressDownload> getForItemID(const Identifier& itemID, DatabaseProtocol& database);
    static void updateDownloadedBytes(std::int64_t bytes, const Identifier& id, DatabaseProtocol& database);
    // Adds in the database, so increments of several writers add up; a missing transfer throws
    // couldNotFindDownloadWithID and nothing is changed.
    static Models::InProgressDownload updateDownloadedBytesByIncrementing(std::int64_t increment, const Identifier& id,
                                                                          DatabaseProtocol& database);
    static void updateTotalByteSize(std::int64_t bytes, const Identifier& id, DatabaseProtocol& database);
    static void deleteWithItemID(const Identifier& itemID, DatabaseProtocol& database);
    static void deleteWithFileAttachmentID(const Identifier& attachmentID, DatabaseProtocol& database);
};
using InProgressDownloadTable = RecordTable<Models::InProgressDownload>;

template <>
struct RecordTable<Models::InProgressEncryption>
    : TableOperations<Models::InProgressEncryption, RecordTable<Models::InProgressEncryption>> {
    static constexpr std::string_view tableName = "in_progress_encryptions";
    static constexpr const char* getAllSQL = "SELECT * FROM in_progress_encryptions ORDER BY created_at DESC, id DESC;";
    static constexpr const char* getForFileAttachmentIDSQL =
        "SELECT * FROM in_progress_encryptions WHERE attachment_id=:attachment_id;";

    static Arguments asArguments(const Models::InProgressEncryption& encryption);
    static Models::InProgressEncryption fromRow(const Row& row);

    static void createTableAndIndexes(DatabaseProtocol& database);
    static void insert(const Models::InProgressEncryption& encryption, DatabaseProtocol& database);
    static std::vector<Models::InProgressEncryption> getAll(DatabaseProtocol& database);
    static std::optional<Models::InProgressEncryption> getForFileAttachmentID(const Identifier& attachmentID,
                                                                              DatabaseProtocol& database);
    static void updateEncryptedBytes(std::int64_t bytes, const Identifier& id, DatabaseProtocol& database);
    static void deleteWithFileAttachmentID(const Identifier& attachmentID, DatabaseProtocol& database);
};
using InProgressEncryptionTable = RecordTable<Models::InProgressEncryption>;

template <>
struct RecordTable<Models::InProgressUpload>
    : TableOperations<Models::InProgressUpload, RecordTable<Models::InProgressUpload>> {
    static constexpr std::string_view tableName = "in_progress_uploads";
    static constexpr const char* getAllSQL = "SELECT * FROM in_progress_uploads ORDER BY created_at DESC, id DESC;";
    static constexpr const char* getForFileAttachmentIDSQL =
        "SELECT * FROM in_progress_uploads WHERE attachment_id=:attachment_id;";

    static Arguments asArguments(const Models::InProgressUpload& transfer);
    static Models::InProgressUpload fromRow(const Row& row);

    static void createTableAndIndexes(DatabaseProtocol& database);
    static void insert(const Models::InProgressUpload& transfer, DatabaseProtocol& database);
    // A row of the same id or upload is replaced.
    static void insertOrReplace(const Models::InProgressUpload& transfer, DatabaseProtocol& database);
    static std::vector<Models::InProgressUpload> getAll(DatabaseProtocol& database);
    static std::optional<Models::InProgressUpload> getForFileAttachmentID(const Identifier& attachmentID,
                                                                          DatabaseProtocol& database);
    static std::vector<Models::InProgressUpload> getForItemID(const Identifier& itemID, DatabaseProtocol& database);
    static std::optional<Models::InProgressUpload> getForUploadID(const Identifier& uploadID,
                                                                  DatabaseProtocol& database);
    static void updateUploadedBytes(std::int64_t bytes, const Identifier& id, DatabaseProtocol& database);
    static void deleteWithFileAttachmentID(const Identifier& attachmentID, DatabaseProtocol& database);
    static void deleteWithItemID(const Identifier& itemID, DatabaseProtocol& database);
};
using InProgressUploadTable = RecordTable<Models::InProgressUpload>;

// Encrypted files waiting to be sent; an upload no in-progress row names has not started.
template <>
struct RecordTable<Models::Upload> : TableOperations<Models::Upload, RecordTable<Models::Upload>> {
    static constexpr std::string_view tableName = "uploads";
    static constexpr const char* getAllSQL = "SELECT * FROM uploads ORDER BY created_at ASC, id ASC;";
    static constexpr const char* getForFileAttachmentIDSQL = "SELECT * FROM uploads WHERE attachment_id=:attachment_id;";
    static constexpr const char* getAllNotUploadingSQL =
        "SELECT uploads.* FROM uploads "
        "LEFT JOIN in_progress_uploads ON in_progress_uploads.upload_id = uploads.id "
        "WHERE in_progress_uploads.upload_id IS NULL ORDER BY uploads.created_at ASC, uploads.id ASC;";

    static Arguments asArguments(const Models::Upload& upload);
    // header, max_chunk_size and chunk_count are read leniently; a partial set throws InitError.
    static Models::Upload fromRow(const Row& row);

    static void createTableAndIndexes(DatabaseProtocol& database);
    static void insert(const Models::Upload& upload, DatabaseProtocol& database);
    static std::vector<Models::Upload> getAll(DatabaseProtocol& database);
    static void updateNextAttemptAt(Date nextAttemptAt, const Identifier& uploadID, DatabaseProtocol& database);
    static std::optional<Models::Upload> getForFileAttachmentID(const Identifier& attachmentID,
                                                                DatabaseProtocol& database);
    // Rows whose id is not an identifier are skipped; an empty list matches nothing.
    static std::vector<Identifier> getAllIDsForFileAttachmentIDs(const std::vector<Identifier>& attachmentIDs,
                                                                 DatabaseProtocol& database);
    static std::vector<Models::Upload> getAllNotUploading(DatabaseProtocol& database);
    static std::vector<Models::Upload> getForItemID(const Identifier& itemID, DatabaseProtocol& database);
    static void deleteWithFileAttachmentID(const Identifier& attachmentID, DatabaseProtocol& database);
    static void deleteWithItemID(const Identifier& itemID, DatabaseProtocol& database);
    // The uploads with these identifiers, in the engine's order; no read for an empty list.
    static std::vector<Models::Upload> selectForIDs(const std::vector<Identifier>& ids, DatabaseProtocol& database) {
        return getForIDs(ids, database);
    }
};
using UploadTable = RecordTable<Models::Upload>;

}  // namespace quoril::Database
