#include "Database/Tables/AttachmentNeedingProcessingTable.hpp"

#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/QueueRows.hpp"
#include "Models/OutgoingActivities/OutgoingActivityKind.hpp"
#include "SQLite/SQLiteError.hpp"

namespace quoril::Database {

using Table = AttachmentNeedingProcessingTable;
using SQLite::sqliteValue;
using SQLite::value;

namespace {

// Whole literals: building them at run time trips a false array-bounds warning of the compiler.
constexpr const char* insertStatement =
    "INSERT  INTO attachments_needing_processing (\n    id,\n    kind,\n    created_at\n)\n"
    "VALUES (\n    :id,\n    :kind,\n    :created_at\n);";
constexpr const char* insertOrIgnoreStatement =
    "INSERT  OR IGNORE  INTO attachments_needing_processing (\n    id,\n    kind,\n    created_at\n)\n"
    "VALUES (\n    :id,\n    :kind,\n    :created_at\n);";
constexpr const char* queueEvent = "attachment-needing-processing-skipped";

void queue(const Identifier& id, Table::Kind kind, DatabaseProtocol& database) {
    Table::insertOrIgnore({id, kind, Models::OutgoingActivityKind::now()}, database);
}

std::vector<Table::Job> jobs(const char* sql, DatabaseProtocol& database) {
    return queueRecords<Table>(database.read(sql), queueEvent);
}

Arguments kindArgument(Table::Kind kind) {
    return {{"kind", sqliteValue(Table::Job::rawValue(kind))}};
}

}  // namespace

Arguments Table::asArguments(const Job& job) {
    return {{"id", sqliteValue(job.id)},
            {"kind", sqliteValue(Job::rawValue(job.kind))},
            {"created_at", sqliteValue(job.createdAt)}};
}

Table::Job Table::fromRow(const Row& row) {
    auto id = value<Identifier>(row, "id");
    const auto text = SQLite::optionalValue<std::string>(row, "kind");
    const auto kind = text ? Job::kindFromRawValue(*text) : std::nullopt;
    if (!kind) throw SQLite::SQLiteError(SQLite::SQLiteError::mismatch.rawValue());
    const auto createdAt = value<Date>(row, "created_at");
    return {std::move(id), *kind, createdAt};
}

void Table::executeCreateTableAndIndexes(DatabaseProtocol& database) {
    database.execute(
        "CREATE TABLE attachments_needing_processing (\n"
        "    id TEXT REFERENCES attachments(id) ON DELETE CASCADE NOT NULL,\n"
        "    kind TEXT CHECK(typeof(kind) = 'text'),\n"
        "    created_at TEXT CHECK(typeof(created_at) = 'text')\n"
        ");");
    database.execute(
        "CREATE UNIQUE INDEX attachments_needing_processing_kind_id_unique_index\n"
        "ON attachments_needing_processing (kind, id);");
}

void Table::createTableAndIndexes(DatabaseProtocol& database) {
    database.inTransaction([](DatabaseProtocol& transaction) { executeCreateTableAndIndexes(transaction); });
}

void Table::insert(const Job& job, DatabaseProtocol& database) {
    database.write(insertStatement, asArguments(job));
}

void Table::insertOrIgnore(const Job& job, DatabaseProtocol& database) {
    database.write(insertOrIgnoreStatement, asArguments(job));
}

void Table::insertAdvancedTextExtraction(const Identifier& id, DatabaseProtocol& database) {
    queue(id, Kind::advancedTextExtraction, database);
}

void Table::insertBackgroundSmartRename(const Identifier& id, DatabaseProtocol& database) {
    queue(id, Kind::backgroundSmartRename, database);
}

void Table::insertBasicTextExtraction(const Identifier& id, DatabaseProtocol& database) {
    queue(id, Kind::basicTextExtraction, database);
}

void Table::insertSearchIndexing(const Identifier& id, DatabaseProtocol& database) {
    queue(id, Kind::searchIndexing, database);
}

void Table::insertThumbnail(const Identifier& id, DatabaseProtocol& database) {
    queue(id, Kind::thumbnail, database);
}

void Table::insertSearchIndexing(const std::vector<Identifier>& ids, DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        for (const auto& id : ids) queue(id, Kind::searchIndexing, transaction);
    });
}

void Table::insertBackgroundSmartRenameIfNeeded(const Identifier& id, DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        const auto attachment = AttachmentTable::getForID(id, transaction);
        if (!attachment) return;
        if (attachment->isBrainstorm() || attachment->isConversation() || attachment->isNote()) {
            queue(id, Kind::backgroundSmartRename, transaction);
        }
    });
}

void Table::insertSearchIndexingIfNeeded(const Identifier& id, DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        const auto attachment = AttachmentTable::getForID(id, transaction);
        if (attachment && attachment->canIndexForSearch()) queue(id, Kind::searchIndexing, transaction);
    });
}

void Table::insertTextExtractionIfNeeded(const Identifier& id, DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        const auto attachment = AttachmentTable::getForID(id, transaction);
        const auto extractedText = AttachmentTable::getExtractedTextForAttachmentWithID(id, transaction);
        if (!attachment || !attachment->canExtractText()) return;
        const auto item = ItemTable::getForID(attachment->itemID, transaction);
        if (!item) return;
        const JSON& metadata = item->encryptedMetadata.json();
        if (attachment->canBenefitFromAdvancedTextExtraction()) {
            const auto quality = metadata.intValue("text_extraction_quality");
            if (!quality || *quality < 2) queue(id, Kind::advancedTextExtraction, transaction);
        }
        if (!extractedText && metadata.boolValue("has_attempted_text_extraction") != true) {
            queue(id, Kind::basicTextExtraction, transaction);
        }
    });
}

void Table::insertThumbnailIfNeeded(const Identifier& id, DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        const auto attachment = AttachmentTable::getForID(id, transaction);
        if (!attachment || attachment->parentID || attachment->isNote() || attachment->smartDocument()) return;
        if (AttachmentTable::getThumbnailForAttachmentWithID(id, transaction)) return;
        const auto item = ItemTable::getForID(attachment->itemID, transaction);
        if (!item) return;
        const auto quality = item->encryptedMetadata.json().intValue("thumbnail_quality");
        const bool isNumber = item->encryptedMetadata.json().doubleValue("thumbnail_quality").has_value();
        if (!isNumber || quality == 0) queue(id, Kind::thumbnail, transaction);
    });
}

std::vector<Table::Job> Table::getAllNeedingAdvancedTextExtraction(DatabaseProtocol& database) {
    return jobs(getAllNeedingAdvancedTextExtractionSQL, database);
}

std::vector<Table::Job> Table::getAllNeedingBackgroundSmartRename(DatabaseProtocol& database) {
    return jobs(getAllNeedingBackgroundSmartRenameSQL, database);
}

std::vector<Table::Job> Table::getAllNeedingBasicTextExtraction(DatabaseProtocol& database) {
    return jobs(getAllNeedingBasicTextExtractionSQL, database);
}

std::vector<Table::Job> Table::getAllNeedingSearchIndexing(DatabaseProtocol& database) {
    return jobs(getAllNeedingSearchIndexingSQL, database);
}

std::vector<Table::Job> Table::getAllNeedingThumbnail(DatabaseProtocol& database) {
    return jobs(getAllNeedingThumbnailSQL, database);
}

std::optional<Table::Job> Table::getForID(const Identifier& id, Kind kind, DatabaseProtocol& database) {
    auto arguments = kindArgument(kind);
    arguments.emplace("id", sqliteValue(id));
    return firstRecord(
        database.read("SELECT *\nFROM attachments_needing_processing\nWHERE id = :id\nAND kind = :kind;", arguments));
}

void Table::deleteAll(Kind kind, DatabaseProtocol& database) {
    database.write("DELETE FROM attachments_needing_processing \nWHERE kind=:kind;", kindArgument(kind));
}

void Table::deleteAllNeedingBackgroundSmartRename(DatabaseProtocol& database) {
    deleteAll(Kind::backgroundSmartRename, database);
}

void Table::deleteWithID(const Identifier& id, Kind kind, DatabaseProtocol& database) {
    auto arguments = kindArgument(kind);
    arguments.emplace("id", sqliteValue(id));
    database.write("DELETE FROM attachments_needing_processing \nWHERE kind=:kind \nAND id=:id;", arguments);
}

void Table::deleteAdvancedTextExtractionWithID(const Identifier& id, DatabaseProtocol& database) {
    deleteWithID(id, Kind::advancedTextExtraction, database);
}

void Table::deleteBackgroundSmartRenameWithID(const Identifier& id, DatabaseProtocol& database) {
    deleteWithID(id, Kind::backgroundSmartRename, database);
}

void Table::deleteBasicTextExtractionWithID(const Identifier& id, DatabaseProtocol& database) {
    deleteWithID(id, Kind::basicTextExtraction, database);
}

void Table::deleteSearchIndexingWithID(const Identifier& id, DatabaseProtocol& database) {
    deleteWithID(id, Kind::searchIndexing, database);
}

void Table::deleteThumbnailWithID(const Identifier& id, DatabaseProtocol& database) {
    deleteWithID(id, Kind::thumbnail, database);
}

}  // namespace quoril::Database
