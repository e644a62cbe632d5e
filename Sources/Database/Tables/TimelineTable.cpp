#include "Database/Tables/TimelineTable.hpp"

#include "SQLite/SQLiteError.hpp"

namespace quoril::Database {

using SQLite::SQLiteValue;
using SQLite::sqliteValue;
using SQLite::value;

namespace {
constexpr const char* insertSQL =
    "INSERT INTO timelines (id, space_id, owner_id, activity_offset, is_local_only, is_joined, is_account_timeline) "
    "VALUES (:id, :space_id, :owner_id, :activity_offset, :is_local_only, :is_joined, :is_account_timeline);";
}

std::string joinedAndLocalOnlyAssignments(std::optional<bool> isJoined, std::optional<bool> isLocalOnly,
                                          Arguments& arguments) {
    if (!isJoined && !isLocalOnly) {
        throw SQLite::SQLiteError(SQLite::SQLiteError::misuse.rawValue(), "neither is_joined nor is_local_only given");
    }
    if (isJoined) arguments.insert_or_assign("is_joined", sqliteValue(*isJoined));
    if (isLocalOnly) arguments.insert_or_assign("is_local_only", sqliteValue(*isLocalOnly));
    if (isJoined && isLocalOnly) return "SET is_joined=:is_joined, is_local_only=:is_local_only";
    return isJoined ? "SET is_joined=:is_joined" : "SET is_local_only=:is_local_only";
}

Arguments TimelineTable::asArguments(const Models::Timeline& timeline) {
    return {
        {"id", sqliteValue(timeline.id)},
        {"space_id", sqliteValue(timeline.spaceID)},
        {"owner_id", timeline.ownerID ? sqliteValue(*timeline.ownerID) : SQLiteValue::null()},
        {"activity_offset", sqliteValue(timeline.activityOffset)},
        {"is_local_only", sqliteValue(timeline.isLocalOnly)},
        {"is_joined", sqliteValue(timeline.isJoined)},
        {"is_account_timeline", sqliteValue(timeline.isAccountTimeline)},
    };
}

Models::Timeline TimelineTable::fromRow(const Row& row) {
    auto id = value<Identifier>(row, "id");
    auto spaceID = value<Identifier>(row, "space_id");
    auto ownerID = SQLite::optionalValue<Identifier>(row, "owner_id");
    auto activityOffset = value<std::int64_t>(row, "activity_offset");
    auto isLocalOnly = value<bool>(row, "is_local_only");
    auto isJoined = value<bool>(row, "is_joined");
    auto isAccountTimeline = value<bool>(row, "is_account_timeline");
    return Models::Timeline{std::move(id), std::move(spaceID), std::move(ownerID), activityOffset,
                            isLocalOnly,   isJoined,           isAccountTimeline};
}

void TimelineTable::createTableAndIndexes(DatabaseProtocol& database) {
    createInTransaction(database,
                        {"CREATE TABLE timelines (\n"
                         "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'),\n"
                         "space_id TEXT CHECK(typeof(space_id) = 'text'),\n"
                         "owner_id TEXT,\n"
                         "activity_offset INTEGER CHECK(typeof(activity_offset) = 'integer'),\n"
                         "is_local_only INTEGER CHECK(typeof(is_local_only) = 'integer'),\n"
                         "is_joined INTEGER CHECK(typeof(is_joined) = 'integer'),\n"
                         "is_account_timeline INTEGER CHECK(typeof(is_account_timeline) = 'integer'));",
                         "CREATE UNIQUE INDEX timelines_space_id_unique_index ON timelines (space_id);",
                         "CREATE INDEX timelines_is_local_only_is_joined_index ON timelines (is_local_only, is_joined);"});
}

void TimelineTable::insert(const Models::Timeline& timeline, DatabaseProtocol& database) {
    database.write(insertSQL, asArguments(timeline));
}

void TimelineTable::upsert(const Models::Timeline& timeline, DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        auto rows = transaction.read("SELECT id FROM timelines WHERE id=:id;", {{"id", sqliteValue(timeline.id)}});
        auto arguments = asArguments(timeline);
        if (rows.empty()) return transaction.write(insertSQL, arguments);
        transaction.write(
            "UPDATE timelines\nSET space_id=:space_id,\nowner_id=:owner_id,\nactivity_offset=:activity_offset\n"
            "WHERE id=:id;",
            arguments);
    });
}

void TimelineTable::update(std::optional<bool> isJoined, std::optional<bool> isLocalOnly, const Identifier& id,
                           DatabaseProtocol& database) {
    Arguments arguments{{"id", sqliteValue(id)}};
    const auto assignments = joinedAndLocalOnlyAssignments(isJoined, isLocalOnly, arguments);
    database.write("UPDATE timelines\n" + assignments + "\nWHERE id=:id;", arguments);
}

void TimelineTable::updateIsAccountTimeline(bool isAccountTimeline, const Identifier& id, DatabaseProtocol& database) {
    database.write("UPDATE timelines\nSET is_account_timeline=:is_account_timeline\nWHERE id=:id;",
                   {{"id", sqliteValue(id)}, {"is_account_timeline", sqliteValue(isAccountTimeline)}});
}

std::optional<Models::Timeline> TimelineTable::getForSpaceID(const Identifier& spaceID, DatabaseProtocol& database) {
    return firstRecord(database.read(getForSpaceIDSQL, {{"space_id", sqliteValue(spaceID)}}));
}

std::optional<Identifier> TimelineTable::getIDForSpaceID(const Identifier& spaceID, DatabaseProtocol& database) {
    auto ids = compactMapIDs(database.read("SELECT id FROM timelines WHERE space_id=:space_id;",
                                           {{"space_id", sqliteValue(spaceID)}}),
                             "id");
    if (ids.empty()) return std::nullopt;
    return ids.front();
}

std::vector<Models::Timeline> TimelineTable::getForIDs(const std::vector<Identifier>& ids, DatabaseProtocol& database) {
    return database.inTransaction([&](DatabaseProtocol& transaction) {
        std::vector<Models::Timeline> timelines;
        for (const auto& id : ids) {
            if (auto timeline = getForID(id, transaction)) timelines.push_back(std::move(*timeline));
        }
        return timelines;
    });
}

std::vector<Identifier> TimelineTable::getAllJoinedIDs(DatabaseProtocol& database) {
    return compactMapIDs(database.read(getAllJoinedIDsSQL), "id");
}

std::vector<Identifier> TimelineTable::getJoinedIDsOrderedByMostRecentActivity(DatabaseProtocol& database) {
    return compactMapIDs(database.read(getJoinedIDsOrderedByMostRecentActivitySQL), "id");
}

}  // namespace quoril::Database
