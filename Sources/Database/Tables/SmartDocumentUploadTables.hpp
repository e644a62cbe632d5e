#pragma once

#include "Database/Tables/DatabaseTable.hpp"
#include "Models/SmartDocuments/SmartDocumentUpload.hpp"
#include "Platform/Error/Error.hpp"

// Conversation turns waiting for a model provider, and the turns whose answers are streaming in.
namespace quoril::Database {

enum class SmartDocumentUploadCodingErrorCase { couldNotEncodeMetadata };

class SmartDocumentUploadCodingError : public CaseError<SmartDocumentUploadCodingErrorCase> {
public:
    explicit SmartDocumentUploadCodingError(SmartDocumentUploadCodingErrorCase errorCase);
};

template <>
struct RecordTable<Models::SmartDocumentUpload>
    : TableOperations<Models::SmartDocumentUpload, RecordTable<Models::SmartDocumentUpload>> {
    static constexpr std::string_view tableName = "smart_document_uploads";
    static constexpr const char* getAllSQL = "SELECT * FROM smart_document_uploads ORDER BY created_at ASC, id ASC;";
    static constexpr const char* getForAttachmentIDSQL =
        "SELECT * FROM smart_document_uploads WHERE attachment_id=:attachment_id;";
    static constexpr const char* getAllNotUploadingSQL =
        "SELECT u.* FROM smart_document_uploads u "
        "LEFT JOIN in_progress_smart_document_uploads ip ON ip.upload_id = u.id "
        "WHERE ip.upload_id IS NULL AND u.response_data IS NULL ORDER BY u.created_at ASC, u.id ASC;";
    static constexpr const char* getAllWithResponseSQL =
        "SELECT * FROM smart_document_uploads WHERE response_data IS NOT NULL ORDER BY created_at ASC, id ASC;";

    // Metadata whose encoding is not UTF-8 throws couldNotEncodeMetadata.
    static Arguments asArguments(const Models::SmartDocumentUpload& upload);
    // A response of another kind than bytes reads as none.
    static Models::SmartDocumentUpload fromRow(const Row& row);

    static void createTableAndIndexes(DatabaseProtocol& database);
    static void insert(const Models::SmartDocumentUpload& upload, DatabaseProtocol& database);
    static std::vector<Models::SmartDocumentUpload> getAll(DatabaseProtocol& database);
    static std::optional<Models::SmartDocumentUpload> getForAttachmentID(const Identifier& attachmentID,
                                                                         DatabaseProtocol& database);
    // Rows whose id is not an identifier are skipped; an empty list matches nothing.
    static std::vector<Identifier> getAllIDsForAttachmentIDs(const std::vector<Identifier>& attachmentIDs,
                                                             DatabaseProtocol& database);
    // The queue reads below skip (and log) a row that does not decode.
    static std::vector<Models::SmartDocumentUpload> getAllNotUploading(DatabaseProtocol& database);
    static std::vector<Models::SmartDocumentUpload> getAllReadyToUpload(Date date, DatabaseProtocol& database);
    static std::vector<Models::SmartDocumentUpload> getAllWithResponse(DatabaseProtocol& database);
    static std::vector<Models::SmartDocumentUpload> getForItemID(const Identifier& itemID, DatabaseProtocol& database);
    static void deleteWithAttachmentID(const Identifier& attachmentID, DatabaseProtocol& database);
    static void deleteWithItemID(const Identifier& itemID, DatabaseProtocol& database);
    static void updateResponseData(const std::optional<Data>& response, const Identifier& uploadID,
                                   DatabaseProtocol& database);
    // Replaces (or, for none, removes) the metadata's "retry" member in place.
    static void updateRetry(const std::optional<Models::SmartDocument::TurnRetry>& retry, const Identifier& uploadID,
                            DatabaseProtocol& database);
};
using SmartDocumentUploadTable = RecordTable<Models::SmartDocumentUpload>;

template <>
struct RecordTable<Models::InProgressSmartDocumentUpload>
    : TableOperations<Models::InProgressSmartDocumentUpload, RecordTable<Models::InProgressSmartDocumentUpload>> {
    static constexpr std::string_view tableName = "in_progress_smart_document_uploads";
    static constexpr const char* getAllSQL =
        "SELECT * FROM in_progress_smart_document_uploads ORDER BY created_at DESC, id DESC;";
    static constexpr const char* getForAttachmentIDSQL =
        "SELECT * FROM in_progress_smart_document_uploads WHERE attachment_id=:attachment_id;";

    static Arguments asArguments(const Models::InProgressSmartDocumentUpload& upload);
    // Streaming content of another kind than text reads as none.
    static Models::InProgressSmartDocumentUpload fromRow(const Row& row);

    static void createTableAndIndexes(DatabaseProtocol& database);
    static void insert(const Models::InProgressSmartDocumentUpload& upload, DatabaseProtocol& database);
    static void insertOrReplace(const Models::InProgressSmartDocumentUpload& upload, DatabaseProtocol& database);
    static std::vector<Models::InProgressSmartDocumentUpload> getAll(DatabaseProtocol& database);
    static std::optional<Models::InProgressSmartDocumentUpload> getForAttachmentID(const Identifier& attachmentID,
                                                                                   DatabaseProtocol& database);
    static std::vector<Models::InProgressSmartDocumentUpload> getForItemID(const Identifier& itemID,
                                                                           DatabaseProtocol& database);
    static std::optional<Models::InProgressSmartDocumentUpload> getForUploadID(const Identifier& uploadID,
                                                                               DatabaseProtocol& database);
    static void updateUploadedBytes(std::int64_t bytes, const Identifier& id, DatabaseProtocol& database);
    // Appends in the database (no read first), so concurrent appends never lose a chunk.
    static void appendStreamingContent(const std::string& chunk, const Identifier& id, DatabaseProtocol& database);
    static void appendStreamingContentForAttachmentID(const std::string& chunk, const Identifier& attachmentID,
                                                      DatabaseProtocol& database);
    static void deleteWithAttachmentID(const Identifier& attachmentID, DatabaseProtocol& database);
    static void deleteWithUploadID(const Identifier& uploadID, DatabaseProtocol& database);
    static void deleteWithItemID(const Identifier& itemID, DatabaseProtocol& database);
};
using InProgressSmartDocumentUploadTable = RecordTable<Models::InProgressSmartDocumentUpload>;

}  // namespace quoril::Database
