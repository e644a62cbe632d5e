#include "Database/Tables/AttachmentFileNeedingDownloadTable.hpp"

#include "Database/Tables/AttachmentTable.hpp"
#include "Database/DatabaseLimit.hpp"
#include "Models/OutgoingActivities/OutgoingActivityKind.hpp"

namespace quoril::Database {

using Table = AttachmentFileNeedingDownloadTable;
using SQLite::sqliteValue;
using SQLite::value;

namespace {

// Whole literals: building them at run time trips a false array-bounds warning of the compiler.
constexpr const char* insertStatement =
    "INSERT  INTO files_needing_download (\n    id,\n    priority,\n    created_at\n)\n"
    "VALUES (\n    :id,\n    :priority,\n    :created_at\n);";
constexpr const char* insertOrReplaceStatement =
    "INSERT  OR REPLACE  INTO files_needing_download (\n    id,\n    priority,\n    created_at\n)\n"
    "VALUES (\n    :id,\n    :priority,\n    :created_at\n);";

Table::Entry entry(const Identifier& id, std::int64_t priority) {
    return {id, priority, Models::OutgoingActivityKind::now()};
}

}  // namespace

Arguments Table::asArguments(const Entry& entry) {
    return {{"id", sqliteValue(entry.id)},
            {"priority", sqliteValue(entry.priority)},
            {"created_at", sqliteValue(entry.createdAt)}};
}

Table::Entry Table::fromRow(const Row& row) {
    auto id = value<Identifier>(row, "id");
    const auto priority = value<std::int64_t>(row, "priority");
    const auto createdAt = value<Date>(row, "created_at");
    return {std::move(id), priority, createdAt};
}

void Table::executeCreateTableAndIndexes(DatabaseProtocol& database) {
    database.execute(
        "CREATE TABLE files_needing_download (\n"
        "    id TEXT PRIMARY KEY REFERENCES files(id) ON DELETE CASCADE NOT NULL,\n"
        "    priority INTEGER CHECK(typeof(priority) = 'integer'),\n"
        "    created_at TEXT CHECK(typeof(created_at) = 'text')\n"
        ");");
    database.execute(
        "CREATE INDEX files_needing_download_priority_created_at_id_index\n"
        "ON files_needing_download (priority DESC, created_at ASC, id ASC);");
}

void Table::createTableAndIndexes(DatabaseProtocol& database) {
    database.inTransaction([](DatabaseProtocol& transaction) { executeCreateTableAndIndexes(transaction); });
}

void Table::insert(const Entry& entry, DatabaseProtocol& database) {
    database.write(insertStatement, asArguments(entry));
}

void Table::insertOrOverwrite(const Entry& entry, DatabaseProtocol& database) {
    database.write(insertOrReplaceStatement, asArguments(entry));
}

std::optional<Table::Entry> Table::make(const Models::Attachment& attachment, std::int64_t maxSize) {
    const auto& file = attachment.file;
    if (!file || file->relativePath || file->size > maxSize) return std::nullopt;
    if (file->state != Models::AttachmentFile::State::complete) return std::nullopt;
    return entry(file->id, attachment.parentID ? 1 : 0);
}

std::optional<Table::Entry> Table::userInitialiated(const Models::Attachment& attachment) {
    if (!attachment.file) return std::nullopt;
    return entry(attachment.file->id, userInitiatedPriority);
}

std::vector<Table::Entry> Table::getHighestPriority(DatabaseProtocol& database) {
    return records(database.read(getHighestPrioritySQL));
}

void Table::insertAttachmentWithIDIfNeeded(const Identifier& id, std::int64_t maxSize, DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        const auto attachment = AttachmentTable::getForID(id, transaction);
        if (!attachment) return;
        if (const auto queued = make(*attachment, maxSize)) insertOrOverwrite(*queued, transaction);
    });
}

void Table::insertThumbnail(const Identifier& id, bool isVisible, DatabaseProtocol& database) {
    insertOrOverwrite(entry(id, isVisible ? 3 : 1), database);
}

void Table::insertOriginal(const Identifier& id, bool isVisible, DatabaseProtocol& database) {
    insertOrOverwrite(entry(id, isVisible ? 2 : 0), database);
}

void Table::insertUserInitiated(const Identifier& id, DatabaseProtocol& database) {
    insertOrOverwrite(entry(id, userInitiatedPriority), database);
}

std::int64_t Table::getCount(DatabaseProtocol& database) {
    const auto rows = database.read(getCountSQL);
    if (rows.empty()) return 0;
    return SQLite::optionalValue<std::int64_t>(rows.front(), "count").value_or(0);
}

std::vector<Identifier> Table::getUndownloadedThumbnailFileIDsForTimelineID(const Identifier& timelineID,
                                                                            std::int64_t limit,
                                                                            DatabaseProtocol& database) {
    return compactMapIDs(
        database.read("SELECT f.id\nFROM (\n    SELECT im.item_id\n    FROM item_memberships im\n"
                      "    JOIN timelines t ON t.space_id = im.space_id\n    WHERE t.id = :timeline_id\n"
                      "    ORDER BY im.local_created_at DESC, im.item_id DESC\n    LIMIT :item_limit\n"
                      ") recent_items\nJOIN attachments orig ON orig.item_id = recent_items.item_id\n"
                      "    AND orig.parent_id IS NULL\nJOIN attachments thumb ON thumb.parent_id = orig.id\n"
                      "    AND json_extract(thumb.metadata, '$.type') = 'thumbnail'\n"
                      "JOIN files f ON f.id = thumb.id\n    AND f.relative_path IS NULL;",
                      {{"timeline_id", sqliteValue(timelineID)}, {"item_limit", sqliteValue(checkedLimit(limit))}}),
        "id");
}

void Table::queueThumbnailDownloadsForRecentItems(const std::vector<Identifier>& timelineIDs, std::int64_t limit,
                                                  DatabaseProtocol& database) {
    checkedLimit(limit);
    for (const auto& timelineID : timelineIDs) {
        for (const auto& fileID : getUndownloadedThumbnailFileIDsForTimelineID(timelineID, limit, database)) {
            insertThumbnail(fileID, false, database);
        }
    }
}

std::vector<Identifier> Table::getUndownloadedThumbnailFileIDsForItemIDs(const std::vector<Identifier>& itemIDs,
                                                                         DatabaseProtocol& database) {
    if (itemIDs.empty()) return {};
    return compactMapIDs(
        database.read("SELECT f.id\nFROM attachments orig\nJOIN attachments thumb ON thumb.parent_id = orig.id\n"
                      "    AND json_extract(thumb.metadata, '$.type') = 'thumbnail'\n"
                      "JOIN files f ON f.id = thumb.id\n    AND f.relative_path IS NULL\n"
                      "WHERE orig.item_id IN (" +
                      quotedIdentifiers(itemIDs) + ")\n    AND orig.parent_id IS NULL;"),
        "id");
}

}  // namespace quoril::Database
