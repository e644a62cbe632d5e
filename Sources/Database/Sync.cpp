#include "Database/Sync.hpp"

#include "Database/Tables/ActivityTable.hpp"

namespace quoril::Database::Sync {

using SQLite::sqliteValue;

namespace {

Arguments logArguments(SyncOffset::Type type, const Identifier& id) {
    return {{"id", sqliteValue(id)}, {"type", sqliteValue(SyncOffset::rawValue(type))}};
}

std::int64_t offset(SyncOffset::Type type, const Identifier& id, DatabaseProtocol& database) {
    auto rows = database.read("SELECT offset FROM sync_offsets WHERE id=:id AND type=:type;", logArguments(type, id));
    if (rows.empty()) return 0;
    return SQLite::optionalValue<std::int64_t>(rows.front(), "offset").value_or(0);
}

void removeOffset(SyncOffset::Type type, const Identifier& id, DatabaseProtocol& database) {
    database.write("DELETE FROM sync_offsets WHERE id=:id AND type=:type;", logArguments(type, id));
}

}  // namespace

void setOffset(std::int64_t offset, SyncOffset::Type type, const Identifier& id, DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        auto arguments = logArguments(type, id);
        auto rows = transaction.read("SELECT id FROM sync_offsets WHERE id=:id AND type=:type;", arguments);
        arguments.insert_or_assign("offset", sqliteValue(offset));
        if (!rows.empty()) {
            return transaction.write("UPDATE sync_offsets SET offset=:offset WHERE id=:id AND type=:type;", arguments);
        }
        SyncOffsetTable::insert(SyncOffset{id, type, offset}, transaction);
    });
}

void setOffsetForAccountWithID(std::int64_t value, const Identifier& id, DatabaseProtocol& database) {
    setOffset(value, SyncOffset::Type::account, id, database);
}
void setOffsetForDeviceWithID(std::int64_t value, const Identifier& id, DatabaseProtocol& database) {
    setOffset(value, SyncOffset::Type::device, id, database);
}
void setOffsetForTimelineWithID(std::int64_t value, const Identifier& id, DatabaseProtocol& database) {
    setOffset(value, SyncOffset::Type::timeline, id, database);
}

std::int64_t offsetForAccountWithID(const Identifier& id, DatabaseProtocol& database) {
    return offset(SyncOffset::Type::account, id, database);
}
std::int64_t offsetForDeviceWithID(const Identifier& id, DatabaseProtocol& database) {
    return offset(SyncOffset::Type::device, id, database);
}
std::int64_t offsetForTimelineWithID(const Identifier& id, DatabaseProtocol& database) {
    return offset(SyncOffset::Type::timeline, id, database);
}

void removeOffsetForAccountWithID(const Identifier& id, DatabaseProtocol& database) {
    removeOffset(SyncOffset::Type::account, id, database);
}
void removeOffsetForDeviceWithID(const Identifier& id, DatabaseProtocol& database) {
    removeOffset(SyncOffset::Type::device, id, database);
}
void removeOffsetForTimelineWithID(const Identifier& id, DatabaseProtocol& database) {
    removeOffset(SyncOffset::Type::timeline, id, database);
}

void saveActivities(const std::vector<Models::Activity>& activities, DatabaseProtocol& database) {
    for (const auto& activity : activities) {
        database.inTransaction([&](DatabaseProtocol& transaction) {
            ActivityTable::insertOrIgnore(activity, transaction);
            if (auto id = activity.accountID()) return setOffset(activity.offset(), SyncOffset::Type::account, *id, transaction);
            if (auto id = activity.timelineID()) return setOffset(activity.offset(), SyncOffset::Type::timeline, *id, transaction);
            if (auto id = activity.deviceID()) setOffset(activity.offset(), SyncOffset::Type::device, *id, transaction);
        });
    }
}

void removeAllOffsets(DatabaseProtocol& database) {
    database.write("DELETE FROM sync_offsets");
}

}  // namespace quoril::Database::Sync
