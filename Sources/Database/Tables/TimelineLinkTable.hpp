#pragma once

#include "Database/Tables/DatabaseTable.hpp"
#include "Models/Spaces/TimelineLink.hpp"

namespace quoril::Database {

enum class TimelineLinkCodingErrorCase { couldNotDecodeCompareBase, couldNotEncodeMetadata, couldNotEncodeEncryptedMetadata };

class TimelineLinkCodingError : public CaseError<TimelineLinkCodingErrorCase> {
public:
    explicit TimelineLinkCodingError(TimelineLinkCodingErrorCase errorCase);
};

// The links that open a timeline; the symmetric and the private key are sealed at rest.
template <>
struct RecordTable<Models::TimelineLink> : TableOperations<Models::TimelineLink, RecordTable<Models::TimelineLink>> {
    static constexpr std::string_view tableName = "timeline_links";

    static const std::string& getForTimelineIDSQL();
    static const std::string& getAllJoinedTimelinesSQL();
    static constexpr const char* getIDsForJoinedTimelinesSQL =
        "SELECT id FROM timeline_links WHERE is_local_only=0 AND is_joined=1;";
    static constexpr const char* getIDsForUnjoinedTimelinesSQL =
        "SELECT id FROM timeline_links WHERE is_local_only=1 OR is_joined=0;";

    static Arguments asArguments(const Models::TimelineLink& link);
    static Models::TimelineLink fromRow(const Row& row);

    static void createTableAndIndexes(DatabaseProtocol& database);
    static void insert(const Models::TimelineLink& link, DatabaseProtocol& database);
    // A stored link changes only for a higher generation, and keeps its local-only and joined flags and
    // interface version; a stored row that does not decode fails the call.
    static void upsert(const Models::TimelineLink& link, DatabaseProtocol& database);
    // Sets the flags given; giving neither is refused (SQLITE_MISUSE).
    static void update(std::optional<bool> isJoined, std::optional<bool> isLocalOnly, const Identifier& id,
                       DatabaseProtocol& database);
    static void updateExpiresAt(std::optional<Date> expiresAt, const Identifier& id, DatabaseProtocol& database);

    static std::optional<Models::TimelineLink> getForTimelineID(const Identifier& timelineID, DatabaseProtocol& database);
    static std::optional<Identifier> getIDForSpaceID(const Identifier& spaceID, DatabaseProtocol& database);
    static std::optional<Identifier> getSpaceIDForID(const Identifier& id, DatabaseProtocol& database);
    static std::vector<Models::TimelineLink> getAllJoinedTimelines(DatabaseProtocol& database);
    static std::vector<Identifier> getIDsForJoinedTimelines(DatabaseProtocol& database);
    static void deleteWithTimelineID(const Identifier& timelineID, DatabaseProtocol& database);
    // The links with these identifiers, in the engine's order; no read for an empty list.
    static std::vector<Models::TimelineLink> fetchByIDs(const std::vector<Identifier>& ids, DatabaseProtocol& database) {
        return getForIDs(ids, database);
    }
};

using TimelineLinkTable = RecordTable<Models::TimelineLink>;

}  // namespace quoril::Database
