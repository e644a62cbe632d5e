#include "Database/Tables/OutgoingActivityTable.hpp"

#include "Database/Database.hpp"
#include "Database/Sync.hpp"
#include "Database/Tables/TimelineTable.hpp"

namespace quoril::Database {

using SQLite::SQLiteValue;
using SQLite::sqliteValue;
using SQLite::value;

namespace {

constexpr const char* insertSQL =
    "INSERT INTO outgoing_activities (id, account_id, device_id, timeline_id, type, json, attempt_count, is_failed, "
    "created_at) VALUES (:id, :account_id, :device_id, :timeline_id, :type, :json, :attempt_count, :is_failed, "
    ":created_at);";

// The payload's text at a path the compaction and readiness rules read ("id", "timeline.id").
SQLiteValue payloadText(const Models::OutgoingActivity& activity, std::initializer_list<const char*> path) {
    JSON current = activity.json();
    for (const char* key : path) {
        const JSON* next = current.find(key);
        if (!next) return SQLiteValue::null();
        current = *next;
    }
    if (const auto* text = current.stringValue()) return SQLiteValue::text(*text);
    return SQLiteValue::null();
}

// Deletes every queued row (failed or pending) of the condition, in a nested transaction.
void deleteWhere(const std::string& condition, const Arguments& arguments, DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        transaction.write("DELETE FROM outgoing_activities\n" + condition, arguments);
    });
}

void compact(const Models::OutgoingActivity& activity, DatabaseProtocol& database) {
    const auto event = activity.event();
    if (auto accountID = activity.accountID()) {
        if (event == "update_account") {
            deleteWhere("WHERE account_id=:account_id\nAND type='update_account';",
                        {{"account_id", sqliteValue(*accountID)}}, database);
        }
        return;
    }
    if (auto deviceID = activity.deviceID()) {
        Arguments arguments{{"device_id", sqliteValue(*deviceID)}, {"id", payloadText(activity, {"id"})}};
        if (event == "delete_attachment") {
            deleteWhere("WHERE device_id=:device_id\nAND type='create_attachment'\nAND json_extract(json, '$.id')=:id;",
                        arguments, database);
            deleteWhere("WHERE device_id=:device_id\nAND type='update_attachment'\nAND json_extract(json, '$.id')=:id;",
                        arguments, database);
        } else if (event == "update_device") {
            deleteWhere("WHERE device_id=:device_id\nAND type='update_device';", arguments, database);
        } else if (event == "update_attachment" || event == "update_item") {
            deleteWhere("WHERE device_id=:device_id\nAND type='" + std::string(event) +
                            "'\nAND json_extract(json, '$.id')=:id;",
                        arguments, database);
        }
        return;
    }
    auto timelineID = activity.timelineID();
    if (!timelineID) return;
    Arguments arguments{{"timeline_id", sqliteValue(*timelineID)},
                        {"id", payloadText(activity, {"id"})},
                        {"space_id", payloadText(activity, {"space_id"})},
                        {"item_id", payloadText(activity, {"item_id"})}};
    if (event == "update_item_in_space_metadata") {
        deleteWhere("WHERE timeline_id=:timeline_id\nAND type='update_item_in_space_metadata'\n"
                    "AND json_extract(json, '$.space_id')=:space_id\nAND json_extract(json, '$.item_id')=:item_id;",
                    arguments, database);
    } else if (event == "update_space") {
        deleteWhere("WHERE timeline_id=:timeline_id\nAND type='update_space'\nAND json_extract(json, '$.id')=:id;",
                    arguments, database);
    } else if (event == "delete_timeline" || event == "leave_timeline") {
        deleteWhere("WHERE device_id IS NOT NULL\nAND type='create_timeline'\n"
                    "AND json_extract(json, '$.timeline.id')=:timeline_id;",
                    arguments, database);
        deleteWhere("WHERE timeline_id=:timeline_id\nAND type='create_timeline_link';", arguments, database);
    }
}

}  // namespace

OutgoingActivityError::OutgoingActivityError(OutgoingActivityErrorCase errorCase)
    : CaseError("Database.OutgoingActivityError", errorCase,
                errorCase == OutgoingActivityErrorCase::invalidJSON ? "invalidJSON" : "missingDeviceAndTimelineIDs") {}

Arguments OutgoingActivityTable::asArguments(const Models::OutgoingActivity& activity) {
    auto identifier = [](const std::optional<Identifier>& id) { return id ? sqliteValue(*id) : SQLiteValue::null(); };
    return {
        {"id", sqliteValue(activity.id())},
        {"account_id", identifier(activity.accountID())},
        {"device_id", identifier(activity.deviceID())},
        {"timeline_id", identifier(activity.timelineID())},
        {"type", sqliteValue(activity.event())},
        {"json", sqliteValue(activity.json().encode())},
        {"attempt_count", sqliteValue(activity.attemptCount())},
        {"is_failed", sqliteValue(activity.isFailed())},
        {"created_at", sqliteValue(activity.createdAt())},
    };
}

Models::OutgoingActivity OutgoingActivityTable::fromRow(const Row& row) {
    auto id = value<Identifier>(row, "id");
    auto accountID = SQLite::optionalValue<Identifier>(row, "account_id");
    auto deviceID = SQLite::optionalValue<Identifier>(row, "device_id");
    auto timelineID = SQLite::optionalValue<Identifier>(row, "timeline_id");
    auto type = value<std::string>(row, "type");
    auto jsonText = value<std::string>(row, "json");
    auto attemptCount = value<std::int64_t>(row, "attempt_count");
    auto isFailed = value<bool>(row, "is_failed");
    auto createdAt = value<Date>(row, "created_at");
    const auto json = JSON::decode(jsonText);
    if (!json.isObject()) throw OutgoingActivityError(OutgoingActivityErrorCase::invalidJSON);
    if (accountID) {
        return Models::OutgoingActivity::rebuildAccount(std::move(id), std::move(*accountID), type, json, attemptCount,
                                                        isFailed, createdAt);
    }
    if (deviceID) {
        return Models::OutgoingActivity::rebuildDevice(std::move(id), std::move(*deviceID), type, json, attemptCount,
                                                       isFailed, createdAt);
    }
    if (timelineID) {
        return Models::OutgoingActivity::rebuildTimeline(std::move(id), std::move(*timelineID), type, json,
                                                         attemptCount, isFailed, createdAt);
    }
    throw OutgoingActivityError(OutgoingActivityErrorCase::missingDeviceAndTimelineIDs);
}

void OutgoingActivityTable::createTableAndIndexes(DatabaseProtocol& database) {
    createInTransaction(
        database,
        {"CREATE TABLE outgoing_activities (\n"
         "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'),\n"
         "account_id TEXT,\n"
         "device_id TEXT,\n"
         "timeline_id TEXT,\n"
         "type TEXT CHECK(typeof(type) = 'text'),\n"
         "json TEXT CHECK(typeof(json) = 'text'),\n"
         "attempt_count INTEGER CHECK(typeof(attempt_count) = 'integer'),\n"
         "is_failed INTEGER CHECK(typeof(is_failed) = 'integer'),\n"
         "created_at TEXT CHECK(typeof(created_at) = 'text'));",
         "CREATE INDEX outgoing_activities_is_failed_created_at_id_index ON outgoing_activities (is_failed, created_at, id);",
         "CREATE INDEX outgoing_activities_account_id_type_index ON outgoing_activities (account_id, type)\n"
         "WHERE account_id IS NOT NULL;",
         "CREATE INDEX outgoing_activities_device_id_type_index ON outgoing_activities (device_id, type)\n"
         "WHERE device_id IS NOT NULL;",
         "CREATE INDEX outgoing_activities_timeline_id_type_index ON outgoing_activities (timeline_id, type)\n"
         "WHERE timeline_id IS NOT NULL;"});
}

void OutgoingActivityTable::insert(const Models::OutgoingActivity& activity, DatabaseProtocol& database) {
    database.write(insertSQL, asArguments(activity));
}

void OutgoingActivityTable::insertAndCompact(const Models::OutgoingActivity& activity, DatabaseProtocol& database) {
    auto arguments = asArguments(activity);
    database.inTransaction([&](DatabaseProtocol& transaction) {
        compact(activity, transaction);
        transaction.write(insertSQL, arguments);
    });
}

std::vector<Models::OutgoingActivity> OutgoingActivityTable::getAll(DatabaseProtocol& database) {
    return records(database.read(getAllSQL));
}

std::vector<Models::OutgoingActivity> OutgoingActivityTable::getAllFailed(DatabaseProtocol& database) {
    return records(database.read(getAllFailedSQL));
}

std::vector<Models::OutgoingActivity> OutgoingActivityTable::getAllPending(DatabaseProtocol& database) {
    std::vector<Models::OutgoingActivity> activities;
    for (const auto& row : database.read(getAllPendingSQL)) {
        try {
            activities.push_back(fromRow(row));
        } catch (const std::exception& error) {
            const auto id = SQLite::optionalValue<std::string>(row, "id").value_or("");
            databaseLog().error("outgoing-activity-skipped", {logPublic("id", id), logPrivate("error", error.what())});
        }
    }
    return activities;
}

std::vector<Identifier> OutgoingActivityTable::getAllPendingIDs(DatabaseProtocol& database) {
    return compactMapIDs(database.read(getAllPendingIDsSQL), "id");
}

void OutgoingActivityTable::update(std::int64_t attemptCount, std::optional<bool> isFailed, const Identifier& id,
                                   DatabaseProtocol& database) {
    Arguments arguments{{"id", sqliteValue(id)}, {"attempt_count", sqliteValue(attemptCount)}};
    std::string assignments = "attempt_count=:attempt_count";
    if (isFailed) {
        assignments += ", is_failed=:is_failed";
        arguments.emplace("is_failed", sqliteValue(*isFailed));
    }
    database.write("UPDATE outgoing_activities\nSET " + assignments + "\nWHERE id=:id;", arguments);
}

void OutgoingActivityTable::deletePendingUpdateAttachment(const Identifier& attachmentID, const Identifier& deviceID,
                                                          DatabaseProtocol& database) {
    database.write("DELETE FROM outgoing_activities\nWHERE device_id=:device_id\nAND type='update_attachment'\n"
                   "AND is_failed=0\nAND json_extract(json, '$.id')=:id;",
                   {{"device_id", sqliteValue(deviceID)}, {"id", sqliteValue(attachmentID)}});
}

void OutgoingActivityTable::deletePendingUpdateItem(const Identifier& itemID, const Identifier& deviceID,
                                                    DatabaseProtocol& database) {
    database.write("DELETE FROM outgoing_activities\nWHERE device_id=:device_id\nAND type='update_item'\n"
                   "AND is_failed=0\nAND json_extract(json, '$.id')=:id;",
                   {{"device_id", sqliteValue(deviceID)}, {"id", sqliteValue(itemID)}});
}

void OutgoingActivityTable::deletePendingUpdateItemInSpaceMetadata(const Identifier& itemID, const Identifier& spaceID,
                                                                   const Identifier& timelineID,
                                                                   DatabaseProtocol& database) {
    database.write("DELETE FROM outgoing_activities\nWHERE timeline_id=:timeline_id\n"
                   "AND type='update_item_in_space_metadata'\nAND is_failed=0\n"
                   "AND json_extract(json, '$.space_id')=:space_id\nAND json_extract(json, '$.item_id')=:item_id;",
                   {{"timeline_id", sqliteValue(timelineID)},
                    {"space_id", sqliteValue(spaceID)},
                    {"item_id", sqliteValue(itemID)}});
}

void OutgoingActivityTable::deletePendingUpdateSpace(const Identifier& spaceID, const Identifier& timelineID,
                                                     DatabaseProtocol& database) {
    database.write("DELETE FROM outgoing_activities\nWHERE timeline_id=:timeline_id\nAND type='update_space'\n"
                   "AND is_failed=0\nAND json_extract(json, '$.id')=:id;",
                   {{"timeline_id", sqliteValue(timelineID)}, {"id", sqliteValue(spaceID)}});
}

bool OutgoingActivityTable::isReadyToSend(const Models::OutgoingActivity& activity, DatabaseProtocol& database) {
    const auto timelineID = activity.timelineID();
    if (!timelineID) return true;
    if (activity.event() == "create_timeline_link") {
        auto timeline = TimelineTable::getForID(*timelineID, database);
        return timeline && !timeline->isLocalOnly;
    }
    if (activity.event() == "remove_item_from_space") {
        // Additions written by this version keep the item under "item_id"; older rows under "id".
        return database
            .read("SELECT id\nFROM outgoing_activities\nWHERE type='add_item_to_space' AND "
                  "(json_extract(json, '$.id')=:id OR json_extract(json, '$.item_id')=:id)\n"
                  "ORDER BY created_at, id;",
                  {{"id", payloadText(activity, {"id"})}})
            .empty();
    }
    return true;
}

void OutgoingActivityTable::onSuccess(const Models::OutgoingActivity& activity, DatabaseProtocol& database) {
    if (activity.deviceID() && activity.event() == "create_timeline") {
        const auto timelineText = payloadText(activity, {"timeline", "id"});
        const auto* text = timelineText.stringValue();
        if (!text) return;
        const auto timelineID = Identifier::fromBase64URLEncoded(*text);
        database.inTransaction([&](DatabaseProtocol& transaction) {
            transaction.write("UPDATE timelines\nSET is_local_only=:is_local_only\nWHERE id=:id;",
                              {{"is_local_only", sqliteValue(false)}, {"id", sqliteValue(timelineID)}});
            Sync::setOffsetForTimelineWithID(0, timelineID, transaction);
        });
        return;
    }
    if (activity.timelineID() && activity.event() == "create_timeline_link") {
        database.write("UPDATE timeline_links\nSET is_local_only=:is_local_only\nWHERE id=:id;",
                       {{"is_local_only", sqliteValue(false)}, {"id", payloadText(activity, {"id"})}});
    }
}

}  // namespace quoril::Database
