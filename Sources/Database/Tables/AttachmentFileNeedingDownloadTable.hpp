#pragma once

#include "Database/Tables/DatabaseTable.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "Models/Attachments/AttachmentTransfers.hpp"

namespace quoril::Database {

// The queue of files this device is to download: one row per file, highest priority first, the most
// recently queued first within a priority. A row goes with its file (cascade) and with its download (the
// downloads table's trigger).
template <>
struct RecordTable<Models::AttachmentFileNeedingDownload>
    : TableOperations<Models::AttachmentFileNeedingDownload, RecordTable<Models::AttachmentFileNeedingDownload>> {
    using Entry = Models::AttachmentFileNeedingDownload;
    static constexpr std::string_view tableName = "files_needing_download";

    // Priorities: originals 0 (hidden) and 2 (visible), children 1 and thumbnails 3 (visible), the user's 4.
    static constexpr std::int64_t userInitiatedPriority = 4;

    static constexpr const char* getHighestPrioritySQL =
        "SELECT *\nFROM files_needing_download\nORDER BY priority DESC, created_at DESC, id ASC;";
    static constexpr const char* getCountSQL = "SELECT COUNT(id) AS 'count' FROM files_needing_download;";

    static Arguments asArguments(const Entry& entry);
    static Entry fromRow(const Row& row);
    static bool isUserInitiated(const Entry& entry) noexcept { return entry.priority == userInitiatedPriority; }

    static void executeCreateTableAndIndexes(DatabaseProtocol& database);
    static void createTableAndIndexes(DatabaseProtocol& database);
    // Fails when the file is queued already, or has no files row.
    static void insert(const Entry& entry, DatabaseProtocol& database);
    // Replaces a queued row whole, whether the new priority is higher or lower.
    static void insertOrOverwrite(const Entry& entry, DatabaseProtocol& database);

    // The entry for an attachment whose file is complete, not on this device and at most maxSize bytes.
    static std::optional<Entry> make(const Models::Attachment& attachment, std::int64_t maxSize);
    // The entry the user asked for, whatever the file's state (spelled as callers know it).
    static std::optional<Entry> userInitialiated(const Models::Attachment& attachment);

    static std::vector<Entry> getHighestPriority(DatabaseProtocol& database);
    static void insertAttachmentWithIDIfNeeded(const Identifier& id, std::int64_t maxSize, DatabaseProtocol& database);
    static void insertThumbnail(const Identifier& id, bool isVisible, DatabaseProtocol& database);
    static void insertOriginal(const Identifier& id, bool isVisible, DatabaseProtocol& database);
    static void insertUserInitiated(const Identifier& id, DatabaseProtocol& database);
    static std::int64_t getCount(DatabaseProtocol& database);

    // Files without a local copy of the thumbnails of the originals of the timeline's `limit` newest items;
    // a negative limit throws DatabaseLimitError.
    static std::vector<Identifier> getUndownloadedThumbnailFileIDsForTimelineID(const Identifier& timelineID,
                                                                                std::int64_t limit,
                                                                                DatabaseProtocol& database);
    // Queues those files at priority 1, timeline by timeline; the first error ends it.
    static void queueThumbnailDownloadsForRecentItems(const std::vector<Identifier>& timelineIDs, std::int64_t limit,
                                                      DatabaseProtocol& database);
    static std::vector<Identifier> getUndownloadedThumbnailFileIDsForItemIDs(const std::vector<Identifier>& itemIDs,
                                                                             DatabaseProtocol& database);
};

using AttachmentFileNeedingDownloadTable = RecordTable<Models::AttachmentFileNeedingDownload>;

}  // namespace quoril::Database
