#pragma once

#include "Database/Tables/DatabaseTable.hpp"
#include "Models/Attachments/AttachmentTransfers.hpp"

namespace quoril::Database {

// The local processing jobs waiting for attachments: at most one job of each kind per attachment; a job goes
// with its attachment (cascade). The common operations match on id alone, so they cover every kind.
template <>
struct RecordTable<Models::AttachmentNeedingProcessing>
    : TableOperations<Models::AttachmentNeedingProcessing, RecordTable<Models::AttachmentNeedingProcessing>> {
    using Job = Models::AttachmentNeedingProcessing;
    using Kind = Job::Kind;
    static constexpr std::string_view tableName = "attachments_needing_processing";

    // The statements the work streams observe: oldest job first, search indexing newest first.
    static constexpr const char* getAllNeedingAdvancedTextExtractionSQL =
        "SELECT *\nFROM attachments_needing_processing\nWHERE kind = 'advanced_text_extraction'\n"
        "ORDER BY created_at, id;";
    static constexpr const char* getAllNeedingBackgroundSmartRenameSQL =
        "SELECT *\nFROM attachments_needing_processing\nWHERE kind = 'background_smart_rename'\n"
        "ORDER BY created_at, id;";
    static constexpr const char* getAllNeedingBasicTextExtractionSQL =
        "SELECT *\nFROM attachments_needing_processing\nWHERE kind = 'text_extraction'\nORDER BY created_at, id;";
    static constexpr const char* getAllNeedingSearchIndexingSQL =
        "SELECT *\nFROM attachments_needing_processing\nWHERE kind = 'search_indexing'\n"
        "ORDER BY created_at DESC, id;";
    static constexpr const char* getAllNeedingThumbnailSQL =
        "SELECT *\nFROM attachments_needing_processing\nWHERE kind = 'thumbnail'\nORDER BY created_at, id;";

    static Arguments asArguments(const Job& job);
    // A kind that is missing or none of the five texts throws SQLITE_MISMATCH.
    static Job fromRow(const Row& row);

    static void executeCreateTableAndIndexes(DatabaseProtocol& database);
    static void createTableAndIndexes(DatabaseProtocol& database);
    // Fails for a second job of the kind; insertOrIgnore keeps the first one, its time included.
    static void insert(const Job& job, DatabaseProtocol& database);
    static void insertOrIgnore(const Job& job, DatabaseProtocol& database);

    static void insertAdvancedTextExtraction(const Identifier& id, DatabaseProtocol& database);
    static void insertBackgroundSmartRename(const Identifier& id, DatabaseProtocol& database);
    static void insertBasicTextExtraction(const Identifier& id, DatabaseProtocol& database);
    static void insertSearchIndexing(const Identifier& id, DatabaseProtocol& database);
    static void insertThumbnail(const Identifier& id, DatabaseProtocol& database);
    // All or none: the first error rolls the batch back.
    static void insertSearchIndexing(const std::vector<Identifier>& ids, DatabaseProtocol& database);

    // Each reads the attachment (and what else it needs) and queues only a job worth doing; an unknown
    // attachment writes nothing.
    static void insertBackgroundSmartRenameIfNeeded(const Identifier& id, DatabaseProtocol& database);
    static void insertSearchIndexingIfNeeded(const Identifier& id, DatabaseProtocol& database);
    static void insertTextExtractionIfNeeded(const Identifier& id, DatabaseProtocol& database);
    static void insertThumbnailIfNeeded(const Identifier& id, DatabaseProtocol& database);

    // The work queues: a row that does not decode is logged and skipped, never ends the queue.
    static std::vector<Job> getAllNeedingAdvancedTextExtraction(DatabaseProtocol& database);
    static std::vector<Job> getAllNeedingBackgroundSmartRename(DatabaseProtocol& database);
    static std::vector<Job> getAllNeedingBasicTextExtraction(DatabaseProtocol& database);
    static std::vector<Job> getAllNeedingSearchIndexing(DatabaseProtocol& database);
    static std::vector<Job> getAllNeedingThumbnail(DatabaseProtocol& database);

    static std::optional<Job> getForID(const Identifier& id, Kind kind, DatabaseProtocol& database);
    using TableOperations::getForID;
    static void deleteAll(Kind kind, DatabaseProtocol& database);
    using TableOperations::deleteAll;
    static void deleteAllNeedingBackgroundSmartRename(DatabaseProtocol& database);
    static void deleteWithID(const Identifier& id, Kind kind, DatabaseProtocol& database);
    using TableOperations::deleteWithID;
    static void deleteAdvancedTextExtractionWithID(const Identifier& id, DatabaseProtocol& database);
    static void deleteBackgroundSmartRenameWithID(const Identifier& id, DatabaseProtocol& database);
    static void deleteBasicTextExtractionWithID(const Identifier& id, DatabaseProtocol& database);
    static void deleteSearchIndexingWithID(const Identifier& id, DatabaseProtocol& database);
    static void deleteThumbnailWithID(const Identifier& id, DatabaseProtocol& database);
};

using AttachmentNeedingProcessingTable = RecordTable<Models::AttachmentNeedingProcessing>;

}  // namespace quoril::Database
