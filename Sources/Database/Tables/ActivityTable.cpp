#include "Database/Tables/ActivityTable.hpp"

#include "Database/Database.hpp"
#include "Database/QueueRows.hpp"
#include "Platform/Foundation/UTF8.hpp"

#include <algorithm>
#include <set>

namespace quoril::Database {

using SQLite::SQLiteValue;
using SQLite::sqliteValue;
using SQLite::value;

namespace {

constexpr const char* columns =
    "id, type, subtype, offset, inserted_at, deleted_at, account_id, device_id, timeline_id, json, is_processed";
constexpr const char* values =
    ":id, :type, :subtype, :offset, :inserted_at, :deleted_at, :account_id, :device_id, :timeline_id, :json, "
    ":is_processed";
constexpr const char* deletable = "(deleted_at IS NOT NULL OR (is_processed=1 AND type!='unknown'))";

const char* caseNameOf(ActivityDecodingErrorCase errorCase) {
    switch (errorCase) {
        case ActivityDecodingErrorCase::invalidType: return "invalidType";
        case ActivityDecodingErrorCase::invalidSubtype: return "invalidSubtype";
        case ActivityDecodingErrorCase::missingIDColumnOrOffset: return "missingIDColumnOrOffset";
    }
    return "unknown";
}

// The 25 subtype texts: every kind's wire types, and "unknown".
const std::set<std::string, std::less<>>& subtypes() {
    static const std::set<std::string, std::less<>> texts = [] {
        std::set<std::string, std::less<>> all{"unknown"};
        for (auto type : Models::AccountActivity::Type::wireTypes) all.emplace(type);
        for (auto type : Models::DeviceActivity::Type::wireTypes) all.emplace(type);
        for (auto type : Models::TimelineActivity::Type::wireTypes) all.emplace(type);
        return all;
    }();
    return texts;
}

std::string insertSQL(std::string_view verb) {
    return std::string(verb) + " INTO activities (" + columns + ") VALUES (" + values + ");";
}

SQLiteValue optionalID(const std::optional<Identifier>& id) {
    return id ? sqliteValue(*id) : SQLiteValue::null();
}

// A typed reader's result with the row's processed flag, or none when that reader refuses the JSON.
template <typename Kind>
std::optional<Models::Activity> tryKind(const JSON& json, bool isProcessed) {
    try {
        auto activity = Kind::fromWire(json);
        activity.isProcessed = isProcessed;
        return Models::Activity(std::move(activity));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::int64_t> maxOffset(const char* column, const Identifier& id, DatabaseProtocol& database) {
    auto rows = database.read(std::string("SELECT max(offset) AS offset FROM activities WHERE ") + column + "=:id;",
                              {{"id", sqliteValue(id)}});
    if (rows.empty()) return std::nullopt;
    return SQLite::optionalValue<std::int64_t>(rows.front(), "offset");
}

constexpr const char* unprocessedKnown = "is_processed=0 AND deleted_at IS NULL AND type!='unknown'";

std::int64_t count(const Rows& rows) {
    if (rows.empty()) return 0;
    return SQLite::optionalValue<std::int64_t>(rows.front(), "count").value_or(0);
}

std::int64_t unprocessedCount(const std::string& condition, Arguments arguments, DatabaseProtocol& database) {
    return count(database.read(std::string("SELECT COUNT(*) as 'count' FROM activities\nWHERE ") + unprocessedKnown +
                                   " AND " + condition + ";",
                               arguments));
}

// Far below SQLite's smallest variable limit (999 before 3.32).
constexpr std::size_t pruningBatchSize = 500;

std::string pruningSQL() {
    std::string groups;
    std::string candidates;
    for (const char* kind : {"account", "device", "timeline"}) {
        const std::string column = std::string(kind) + "_id";
        if (!groups.empty()) groups += "\n    UNION ALL\n";
        groups += "    SELECT '" + std::string(kind) + "' AS group_type, " + column +
                  " AS group_id, max(offset) AS max_offset FROM activities WHERE " + column + " IS NOT NULL GROUP BY " +
                  column;
        if (!candidates.empty()) candidates += "\n    UNION\n";
        candidates += "    SELECT a.id AS id, a.offset AS offset FROM activities a JOIN activity_groups g ON g.group_type='" +
                      std::string(kind) + "' AND g.group_id=a." + column + " WHERE a." + column +
                      " IS NOT NULL AND (a.deleted_at IS NOT NULL OR (a.deleted_at IS NULL AND a.is_processed=1 AND "
                      "a.type!='unknown')) AND a.offset < g.max_offset";
    }
    return "WITH activity_groups (group_type, group_id, max_offset) AS (\n" + groups +
           "\n), candidate_ids (id, offset) AS (\n" + candidates +
           "\n)\nSELECT id FROM candidate_ids\nORDER BY offset ASC, id ASC\nLIMIT :limit;";
}

}  // namespace

ActivityDecodingError::ActivityDecodingError(ActivityDecodingErrorCase errorCase, std::string text)
    : CaseError("Database.Activity.DecodingError", errorCase, caseNameOf(errorCase)), text_(std::move(text)) {}

Arguments ActivityTable::asArguments(const Models::Activity& activity) {
    const auto& value = activity.value();
    std::string type = "unknown";
    std::string subtype = "unknown";
    if (const auto* account = std::get_if<Models::AccountActivity>(&value)) {
        type = "account";
        subtype = account->type.description();
    } else if (const auto* device = std::get_if<Models::DeviceActivity>(&value)) {
        type = "device";
        subtype = device->type.description();
    } else if (const auto* timeline = std::get_if<Models::TimelineActivity>(&value)) {
        type = "timeline";
        subtype = timeline->type.description();
    }
    return {
        {"id", sqliteValue(activity.id())},
        {"type", sqliteValue(std::move(type))},
        {"subtype", sqliteValue(std::move(subtype))},
        {"offset", sqliteValue(activity.offset())},
        {"inserted_at", sqliteValue(activity.insertedAt())},
        {"deleted_at", sqliteValue(activity.deletedAt())},
        {"account_id", optionalID(activity.accountID())},
        {"device_id", optionalID(activity.deviceID())},
        {"timeline_id", optionalID(activity.timelineID())},
        {"json", sqliteValue(activity.json().encode())},
        {"is_processed", sqliteValue(activity.isProcessed())},
    };
}

Models::Activity ActivityTable::fromRow(const Row& row) {
    auto id = value<Identifier>(row, "id");
    auto subtype = value<std::string>(row, "subtype");
    if (!subtypes().contains(subtype)) throw ActivityDecodingError(ActivityDecodingErrorCase::invalidSubtype, subtype);
    auto accountID = SQLite::optionalValue<Identifier>(row, "account_id");
    auto deviceID = SQLite::optionalValue<Identifier>(row, "device_id");
    auto timelineID = SQLite::optionalValue<Identifier>(row, "timeline_id");
    auto isProcessed = value<bool>(row, "is_processed");
    auto text = value<std::string>(row, "json");
    const std::string invalid = "JSON format is not valid UTF-8";
    if (!isValidUTF8(text)) throw ActivityDecodingError(ActivityDecodingErrorCase::invalidType, invalid);
    const auto json = JSON::decode(text);
    if (!json.isObject()) throw ActivityDecodingError(ActivityDecodingErrorCase::invalidType, invalid);
    if (accountID) {
        if (auto activity = tryKind<Models::AccountActivity>(json, isProcessed)) return std::move(*activity);
    }
    if (deviceID) {
        if (auto activity = tryKind<Models::DeviceActivity>(json, isProcessed)) return std::move(*activity);
    }
    if (timelineID) {
        if (auto activity = tryKind<Models::TimelineActivity>(json, isProcessed)) return std::move(*activity);
    }
    auto offset = value<std::int64_t>(row, "offset");
    auto insertedAt = value<Date>(row, "inserted_at");
    auto deletedAt = SQLite::optionalValue<Date>(row, "deleted_at");
    return Models::Activity(Models::UnknownActivity{std::move(id), offset, std::move(accountID), std::move(deviceID),
                                                    std::move(timelineID), insertedAt, deletedAt,
                                                    Data(text.begin(), text.end()), isProcessed});
}

void ActivityTable::executeCreateTableAndIndexes(DatabaseProtocol& database) {
    database.execute(
        "CREATE TABLE activities (\n"
        "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'),\n"
        "type TEXT CHECK(typeof(type) = 'text'),\n"
        "subtype TEXT CHECK(typeof(subtype) = 'text'),\n"
        "offset INTEGER CHECK(typeof(offset) = 'integer'),\n"
        "inserted_at TEXT CHECK(typeof(inserted_at) = 'text'),\n"
        "deleted_at TEXT,\n"
        "account_id TEXT,\n"
        "device_id TEXT,\n"
        "timeline_id TEXT,\n"
        "json TEXT CHECK(typeof(json) = 'text'),\n"
        "is_processed INTEGER CHECK(typeof(is_processed) = 'integer'));");
    for (const char* index : {
             "CREATE UNIQUE INDEX activities_account_id_offset_index ON activities (account_id, offset) "
             "WHERE account_id IS NOT NULL;",
             "CREATE UNIQUE INDEX activities_device_id_offset_index ON activities (device_id, offset) "
             "WHERE device_id IS NOT NULL;",
             "CREATE UNIQUE INDEX activities_timeline_id_offset_index ON activities (timeline_id, offset) "
             "WHERE timeline_id IS NOT NULL;",
             "CREATE INDEX activities_timeline_id_inserted_at_index ON activities (timeline_id, inserted_at) "
             "WHERE timeline_id IS NOT NULL;",
             "CREATE INDEX activities_is_processed_deleted_at_type_offset_index "
             "ON activities (is_processed, deleted_at, type, offset);",
             "CREATE INDEX activities_type_subtype_offset_index ON activities (type, subtype, offset);",
             "CREATE INDEX activities_offset_index ON activities (offset);",
         }) {
        database.execute(index);
    }
}

void ActivityTable::createTableAndIndexes(DatabaseProtocol& database) {
    database.inTransaction([](DatabaseProtocol& transaction) { executeCreateTableAndIndexes(transaction); });
}

void ActivityTable::insert(const Models::Activity& activity, DatabaseProtocol& database) {
    database.write(insertSQL("INSERT"), asArguments(activity));
}

void ActivityTable::insertOrIgnore(const Models::Activity& activity, DatabaseProtocol& database) {
    database.write(insertSQL("INSERT OR IGNORE"), asArguments(activity));
}

bool ActivityTable::insertFromRealtime(const Models::Activity& activity, DatabaseProtocol& database) {
    const char* column = activity.accountID() ? "account_id"
                         : activity.deviceID() ? "device_id"
                         : activity.timelineID() ? "timeline_id"
                                                 : nullptr;
    if (!column) return false;
    const auto stream = activity.accountID() ? *activity.accountID()
                        : activity.deviceID() ? *activity.deviceID()
                                              : *activity.timelineID();
    auto arguments = asArguments(activity);
    return database.inTransaction([&](DatabaseProtocol& transaction) {
        auto maximum = maxOffset(column, stream, transaction);
        // A maximum at the top of the range has no successor: nothing can follow it.
        if (!maximum || *maximum == std::numeric_limits<std::int64_t>::max() || activity.offset() != *maximum + 1) {
            return false;
        }
        transaction.write(insertSQL("INSERT"), arguments);
        return true;
    });
}

void ActivityTable::replaceUnknownActivity(const Models::Activity& activity, DatabaseProtocol& database) {
    database.write(
        "UPDATE activities SET type=:type, subtype=:subtype, account_id=:account_id, device_id=:device_id, "
        "timeline_id=:timeline_id WHERE id=:id AND type='unknown' AND subtype='unknown';",
        asArguments(activity));
}

void ActivityTable::updateIsProcessed(bool isProcessed, const Identifier& id, DatabaseProtocol& database) {
    database.write("UPDATE activities SET is_processed=:is_processed WHERE id=:id;",
                   {{"id", sqliteValue(id)}, {"is_processed", sqliteValue(isProcessed)}});
}

void ActivityTable::updateIsProcessedForActivityIDs(bool isProcessed, const std::vector<Identifier>& ids,
                                                    DatabaseProtocol& database) {
    if (ids.empty()) return;
    database.write("UPDATE activities SET is_processed=:is_processed WHERE id IN (" + quotedIdentifiers(ids) + ");",
                   {{"is_processed", sqliteValue(isProcessed)}});
}

void ActivityTable::deleteAllWithAccountID(const Identifier& id, DatabaseProtocol& database) {
    database.write("DELETE FROM activities WHERE account_id=:account_id;", {{"account_id", sqliteValue(id)}});
}

void ActivityTable::deleteAllWithDeviceID(const Identifier& id, DatabaseProtocol& database) {
    database.write("DELETE FROM activities WHERE device_id=:device_id;", {{"device_id", sqliteValue(id)}});
}

void ActivityTable::deleteAllWithTimelineID(const Identifier& id, DatabaseProtocol& database) {
    database.write("DELETE FROM activities WHERE timeline_id=:timeline_id;", {{"timeline_id", sqliteValue(id)}});
}

std::int64_t ActivityTable::deleteProcessedActivities(std::int64_t limit, DatabaseProtocol& database) {
    if (limit < 1) return 0;
    return database.inTransaction([&](DatabaseProtocol& transaction) -> std::int64_t {
        auto ids = mapIDs(transaction.read(pruningSQL(), {{"limit", sqliteValue(limit)}}), "id");
        // One statement per batch: SQLite refuses a statement with more parameters than its variable limit.
        for (std::size_t start = 0; start < ids.size(); start += pruningBatchSize) {
            const auto end = std::min(ids.size(), start + pruningBatchSize);
            Arguments arguments;
            std::string parameters;
            for (std::size_t index = start; index < end; ++index) {
                const auto name = "id" + std::to_string(index - start);
                if (index > start) parameters += ", ";
                parameters += ":" + name;
                arguments.emplace(name, sqliteValue(ids[index]));
            }
            transaction.write("DELETE FROM activities WHERE id IN (" + parameters + ") AND " + deletable + ";",
                              arguments);
        }
        return static_cast<std::int64_t>(ids.size());
    });
}

bool ActivityTable::hasProcessedActivitiesNeedingDeletion(DatabaseProtocol& database) {
    return !mapIDs(database.read(pruningSQL(), {{"limit", sqliteValue(1)}}), "id").empty();
}

std::vector<Models::Activity> ActivityTable::getAll(DatabaseProtocol& database) {
    return records(database.read("SELECT * FROM activities ORDER BY offset ASC;"));
}

std::vector<Models::Activity> ActivityTable::getAllUnprocessed(DatabaseProtocol& database) {
    return queueRecords<ActivityTable>(database.read(getAllUnprocessedSQL), "activity-skipped");
}

std::vector<Models::Activity> ActivityTable::getAllUnprocessedForAccountID(const Identifier& id,
                                                                          DatabaseProtocol& database) {
    return records(database.read("SELECT * FROM activities\nWHERE is_processed=0 AND deleted_at IS NULL AND "
                                 "type='account' AND account_id=:account_id\nORDER BY offset ASC;",
                                 {{"account_id", sqliteValue(id)}}));
}

std::vector<Models::Activity> ActivityTable::getAllUnprocessedForDeviceID(const Identifier& id,
                                                                         DatabaseProtocol& database) {
    return records(database.read("SELECT * FROM activities\nWHERE is_processed=0 AND deleted_at IS NULL AND "
                                 "type='device' AND device_id=:device_id\nORDER BY offset ASC;",
                                 {{"device_id", sqliteValue(id)}}));
}

std::vector<Models::Activity> ActivityTable::getAllUnprocessedThroughRowID(std::int64_t rowID,
                                                                          DatabaseProtocol& database) {
    return records(database.read(std::string("SELECT * FROM activities\nWHERE ") + unprocessedKnown +
                                     " AND rowid <= :through_rowid\nORDER BY offset ASC;",
                                 {{"through_rowid", sqliteValue(rowID)}}));
}

std::vector<Identifier> ActivityTable::getUnprocessedIDsThroughRowID(std::int64_t rowID, DatabaseProtocol& database) {
    return mapIDs(database.read(std::string("SELECT id FROM activities\nWHERE ") + unprocessedKnown +
                                    " AND rowid <= :through_rowid;",
                                {{"through_rowid", sqliteValue(rowID)}}),
                  "id");
}

std::int64_t ActivityTable::getUnprocessedCountForAccountID(const Identifier& id, DatabaseProtocol& database) {
    return unprocessedCount("account_id=:account_id", {{"account_id", sqliteValue(id)}}, database);
}

std::int64_t ActivityTable::getUnprocessedCountForDeviceID(const Identifier& id, DatabaseProtocol& database) {
    return unprocessedCount("device_id=:device_id", {{"device_id", sqliteValue(id)}}, database);
}

std::int64_t ActivityTable::getUnprocessedCountThroughRowID(std::int64_t rowID, DatabaseProtocol& database) {
    return unprocessedCount("rowid <= :through_rowid", {{"through_rowid", sqliteValue(rowID)}}, database);
}

std::vector<Models::Activity> ActivityTable::getAllUnknown(DatabaseProtocol& database) {
    return records(database.read("SELECT * FROM activities WHERE type='unknown' AND subtype='unknown' ORDER BY offset ASC;"));
}

std::int64_t ActivityTable::getUnprocessedCount(DatabaseProtocol& database) {
    return count(database.read(getUnprocessedCountSQL));
}

std::optional<std::int64_t> ActivityTable::getMaxRowID(DatabaseProtocol& database) {
    auto rows = database.read("SELECT MAX(rowid) AS max_rowid FROM activities;");
    if (rows.empty()) return std::nullopt;
    return SQLite::optionalValue<std::int64_t>(rows.front(), "max_rowid");
}

bool ActivityTable::getIsProcessedForID(const Identifier& id, DatabaseProtocol& database) {
    auto rows = database.read("SELECT is_processed FROM activities WHERE id=:id;", {{"id", sqliteValue(id)}});
    if (rows.empty()) return false;
    return SQLite::optionalValue<std::int64_t>(rows.front(), "is_processed").value_or(0) != 0;
}

std::optional<std::int64_t> ActivityTable::getMaxOffsetForAccountID(const Identifier& id, DatabaseProtocol& database) {
    return maxOffset("account_id", id, database);
}

std::optional<std::int64_t> ActivityTable::getMaxOffsetForDeviceID(const Identifier& id, DatabaseProtocol& database) {
    return maxOffset("device_id", id, database);
}

std::optional<std::int64_t> ActivityTable::getMaxOffsetForTimelineID(const Identifier& id, DatabaseProtocol& database) {
    return maxOffset("timeline_id", id, database);
}

std::map<std::string, std::int64_t> ActivityTable::getMaxTimelineActivityOffsets(DatabaseProtocol& database) {
    std::map<std::string, std::int64_t> offsets;
    for (const auto& row : database.read(getMaxTimelineActivityOffsetsSQL)) {
        auto timelineID = SQLite::optionalValue<std::string>(row, "timeline_id");
        auto offset = SQLite::optionalValue<std::int64_t>(row, "offset");
        if (!timelineID || !offset) {
            throw ActivityDecodingError(ActivityDecodingErrorCase::missingIDColumnOrOffset, "timeline_id");
        }
        offsets.emplace(std::move(*timelineID), *offset);
    }
    return offsets;
}

}  // namespace quoril::Database
