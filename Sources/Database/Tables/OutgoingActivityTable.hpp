#pragma once

#include "Database/Tables/DatabaseTable.hpp"
#include "Models/OutgoingActivities/OutgoingActivity.hpp"

namespace quoril::Database {

enum class OutgoingActivityErrorCase { invalidJSON, missingDeviceAndTimelineIDs };

class OutgoingActivityError : public CaseError<OutgoingActivityErrorCase> {
public:
    explicit OutgoingActivityError(OutgoingActivityErrorCase errorCase);
};

// The queue of changes this device must still send, oldest first.
template <>
struct RecordTable<Models::OutgoingActivity>
    : TableOperations<Models::OutgoingActivity, RecordTable<Models::OutgoingActivity>> {
    static constexpr std::string_view tableName = "outgoing_activities";

    static constexpr const char* getAllSQL = "SELECT * FROM outgoing_activities ORDER BY created_at, id;";
    static constexpr const char* getAllFailedSQL =
        "SELECT * FROM outgoing_activities\nWHERE is_failed=1\nORDER BY created_at, id;";
    static constexpr const char* getAllPendingSQL =
        "SELECT * FROM outgoing_activities\nWHERE is_failed=0\nORDER BY created_at, id;";
    static constexpr const char* getAllPendingIDsSQL =
        "SELECT id FROM outgoing_activities\nWHERE is_failed=0\nORDER BY created_at, id;";

    static Arguments asArguments(const Models::OutgoingActivity& activity);
    static Models::OutgoingActivity fromRow(const Row& row);

    static void createTableAndIndexes(DatabaseProtocol& database);
    static void insert(const Models::OutgoingActivity& activity, DatabaseProtocol& database);
    // Deletes the queued rows the activity supersedes, then inserts it, in one transaction.
    static void insertAndCompact(const Models::OutgoingActivity& activity, DatabaseProtocol& database);

    static std::vector<Models::OutgoingActivity> getAll(DatabaseProtocol& database);
    static std::vector<Models::OutgoingActivity> getAllFailed(DatabaseProtocol& database);
    // The queue: a row that does not decode is logged and skipped, so it never holds back the others.
    static std::vector<Models::OutgoingActivity> getAllPending(DatabaseProtocol& database);
    static std::vector<Identifier> getAllPendingIDs(DatabaseProtocol& database);

    static void update(std::int64_t attemptCount, std::optional<bool> isFailed, const Identifier& id,
                       DatabaseProtocol& database);
    static void deletePendingUpdateAttachment(const Identifier& attachmentID, const Identifier& deviceID,
                                              DatabaseProtocol& database);
    static void deletePendingUpdateItem(const Identifier& itemID, const Identifier& deviceID, DatabaseProtocol& database);
    static void deletePendingUpdateItemInSpaceMetadata(const Identifier& itemID, const Identifier& spaceID,
                                                       const Identifier& timelineID, DatabaseProtocol& database);
    static void deletePendingUpdateSpace(const Identifier& spaceID, const Identifier& timelineID,
                                         DatabaseProtocol& database);
    static bool isReadyToSend(const Models::OutgoingActivity& activity, DatabaseProtocol& database);
    // The local follow-up of a successful send; the caller deletes the row.
    static void onSuccess(const Models::OutgoingActivity& activity, DatabaseProtocol& database);
};

using OutgoingActivityTable = RecordTable<Models::OutgoingActivity>;

}  // namespace quoril::Database
