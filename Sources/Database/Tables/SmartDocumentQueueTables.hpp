#pragma once

#include "Database/Tables/DatabaseTable.hpp"
#include "Models/SmartDocuments/SmartDocumentJobs.hpp"
#include "Platform/Error/Error.hpp"

// Conversation turns waiting for a model on this Mac, and turns waiting for another of the user's Macs.
// Each queue holds at most one row per conversation (attachment); deleting the attachment or its item
// deletes the row. Queue order: attempt count, then creation time, then id.
namespace quoril::Database {

enum class SmartDocumentNeedingLocalLLMCodingErrorCase { couldNotEncodeMetadata };

class SmartDocumentNeedingLocalLLMCodingError : public CaseError<SmartDocumentNeedingLocalLLMCodingErrorCase> {
public:
    explicit SmartDocumentNeedingLocalLLMCodingError(SmartDocumentNeedingLocalLLMCodingErrorCase errorCase);
};

enum class SmartDocumentNeedingRemoteProcessingCodingErrorCase { couldNotEncodeMetadata };

class SmartDocumentNeedingRemoteProcessingCodingError
    : public CaseError<SmartDocumentNeedingRemoteProcessingCodingErrorCase> {
public:
    explicit SmartDocumentNeedingRemoteProcessingCodingError(
        SmartDocumentNeedingRemoteProcessingCodingErrorCase errorCase);
};

// What both queues offer beside the common operations; Table supplies tableName and getForAttachmentIDSQL.
template <typename Record, typename Table>
struct SmartDocumentQueueOperations : TableOperations<Record, Table> {
    static std::optional<Record> getForAttachmentID(const Identifier& attachmentID, DatabaseProtocol& database);
    // Rows whose id is not an identifier are skipped; an empty list matches nothing.
    static std::vector<Identifier> getAllIDsForAttachmentIDs(const std::vector<Identifier>& attachmentIDs,
                                                             DatabaseProtocol& database);
    static std::vector<Record> getForItemID(const Identifier& itemID, DatabaseProtocol& database);
    // Appends in the database (no read first), so concurrent appends never lose a chunk.
    static void appendStreamingContent(const std::string& chunk, const Identifier& id, DatabaseProtocol& database);
    static void appendStreamingContentForAttachmentID(const std::string& chunk, const Identifier& attachmentID,
                                                      DatabaseProtocol& database);
    static void deleteWithAttachmentID(const Identifier& attachmentID, DatabaseProtocol& database);
    static void deleteWithItemID(const Identifier& itemID, DatabaseProtocol& database);
};

template <>
struct RecordTable<Models::SmartDocumentNeedingLocalLLM>
    : SmartDocumentQueueOperations<Models::SmartDocumentNeedingLocalLLM,
                                   RecordTable<Models::SmartDocumentNeedingLocalLLM>> {
    static constexpr std::string_view tableName = "smart_documents_needing_local_llm";
    static constexpr const char* getAllSQL =
        "SELECT * FROM smart_documents_needing_local_llm ORDER BY attempt_count ASC, created_at ASC, id ASC;";
    static constexpr const char* getForAttachmentIDSQL =
        "SELECT * FROM smart_documents_needing_local_llm WHERE attachment_id=:attachment_id;";
    // The event under which a queue read logs a row it skips (queueRecords<Table>(rows, skippedRowEvent)
    // decodes this queue's rows from a re-run of getAllSQL alike).
    static constexpr const char* skippedRowEvent = "smart-document-needing-local-llm-skipped";

    // Metadata whose encoding is not UTF-8 throws couldNotEncodeMetadata.
    static Arguments asArguments(const Models::SmartDocumentNeedingLocalLLM& job);
    // Streaming content of another kind than text reads as none.
    static Models::SmartDocumentNeedingLocalLLM fromRow(const Row& row);

    static void createTableAndIndexes(DatabaseProtocol& database);
    static void insert(const Models::SmartDocumentNeedingLocalLLM& job, DatabaseProtocol& database);
    // The queue, in queue order: a row that does not decode is logged and skipped.
    static std::vector<Models::SmartDocumentNeedingLocalLLM> getAll(DatabaseProtocol& database);
};
using SmartDocumentNeedingLocalLLMTable = RecordTable<Models::SmartDocumentNeedingLocalLLM>;

template <>
struct RecordTable<Models::SmartDocumentNeedingRemoteProcessing>
    : SmartDocumentQueueOperations<Models::SmartDocumentNeedingRemoteProcessing,
                                   RecordTable<Models::SmartDocumentNeedingRemoteProcessing>> {
    static constexpr std::string_view tableName = "smart_documents_needing_remote_processing";
    static constexpr const char* getAllSQL =
        "SELECT * FROM smart_documents_needing_remote_processing "
        "ORDER BY attempt_count ASC, created_at ASC, id ASC;";
    static constexpr const char* getAllForTargetDeviceIDSQL =
        "SELECT * FROM smart_documents_needing_remote_processing WHERE target_device_id=:target_device_id "
        "ORDER BY attempt_count ASC, created_at ASC, id ASC;";
    static constexpr const char* getForAttachmentIDSQL =
        "SELECT * FROM smart_documents_needing_remote_processing WHERE attachment_id=:attachment_id;";
    static constexpr const char* skippedRowEvent = "smart-document-needing-remote-processing-skipped";

    // Metadata whose encoding is not UTF-8 throws couldNotEncodeMetadata.
    static Arguments asArguments(const Models::SmartDocumentNeedingRemoteProcessing& job);
    // Streaming content of another kind than text reads as none.
    static Models::SmartDocumentNeedingRemoteProcessing fromRow(const Row& row);

    static void createTableAndIndexes(DatabaseProtocol& database);
    static void insert(const Models::SmartDocumentNeedingRemoteProcessing& job, DatabaseProtocol& database);
    // The queues of every device and of one device, in queue order: a row that does not decode is logged
    // and skipped.
    static std::vector<Models::SmartDocumentNeedingRemoteProcessing> getAll(DatabaseProtocol& database);
    static std::vector<Models::SmartDocumentNeedingRemoteProcessing> getAllForTargetDeviceID(
        const Identifier& targetDeviceID, DatabaseProtocol& database);
};
using SmartDocumentNeedingRemoteProcessingTable = RecordTable<Models::SmartDocumentNeedingRemoteProcessing>;

extern template struct SmartDocumentQueueOperations<Models::SmartDocumentNeedingLocalLLM,
                                                    SmartDocumentNeedingLocalLLMTable>;
extern template struct SmartDocumentQueueOperations<Models::SmartDocumentNeedingRemoteProcessing,
                                                    SmartDocumentNeedingRemoteProcessingTable>;

}  // namespace quoril::Database
