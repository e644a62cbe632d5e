#pragma once

#include "Database/Tables/DatabaseTable.hpp"
#include "Models/Spaces/Timeline.hpp"

namespace quoril::Database {

// One timeline per space: the shared log through which the space's changes travel.
template <>
struct RecordTable<Models::Timeline> : TableOperations<Models::Timeline, RecordTable<Models::Timeline>> {
    static constexpr std::string_view tableName = "timelines";

    static constexpr const char* getForSpaceIDSQL =
        "SELECT id, space_id, owner_id, activity_offset, is_local_only,\nis_joined, is_account_timeline\n"
        "FROM timelines\nWHERE space_id=:space_id;";
    static constexpr const char* getAllJoinedIDsSQL =
        "SELECT timelines.id AS id\nFROM timelines\nWHERE is_local_only=0 AND is_joined=1;";
    static constexpr const char* getJoinedIDsOrderedByMostRecentActivitySQL =
        "SELECT timelines.id AS id\nFROM timelines\nLEFT JOIN activities ON activities.timeline_id = timelines.id\n"
        "WHERE timelines.is_local_only=0 AND timelines.is_joined=1\nGROUP BY timelines.id\n"
        "ORDER BY MAX(activities.inserted_at) DESC, timelines.id ASC;";

    static Arguments asArguments(const Models::Timeline& timeline);
    static Models::Timeline fromRow(const Row& row);

    static void createTableAndIndexes(DatabaseProtocol& database);
    static void insert(const Models::Timeline& timeline, DatabaseProtocol& database);
    // An existing timeline takes the space, owner and offset and keeps its three flags.
    static void upsert(const Models::Timeline& timeline, DatabaseProtocol& database);
    // Sets the flags given; giving neither is refused (SQLITE_MISUSE).
    static void update(std::optional<bool> isJoined, std::optional<bool> isLocalOnly, const Identifier& id,
                       DatabaseProtocol& database);
    static void updateIsAccountTimeline(bool isAccountTimeline, const Identifier& id, DatabaseProtocol& database);

    static std::optional<Models::Timeline> getForSpaceID(const Identifier& spaceID, DatabaseProtocol& database);
    static std::optional<Identifier> getIDForSpaceID(const Identifier& spaceID, DatabaseProtocol& database);
    // In the order given, once per mention; identifiers without a row are skipped.
    static std::vector<Models::Timeline> getForIDs(const std::vector<Identifier>& ids, DatabaseProtocol& database);
    static std::vector<Identifier> getAllJoinedIDs(DatabaseProtocol& database);
    static std::vector<Identifier> getJoinedIDsOrderedByMostRecentActivity(DatabaseProtocol& database);
};

using TimelineTable = RecordTable<Models::Timeline>;

// The flags' SET clause of a timeline or timeline-link update; refuses a call that gives neither.
std::string joinedAndLocalOnlyAssignments(std::optional<bool> isJoined, std::optional<bool> isLocalOnly,
                                          Arguments& arguments);

}  // namespace quoril::Database
