#pragma once

#include "Database/Tables/DatabaseTable.hpp"
#include "Models/IncomingActivities/Activity.hpp"

#include <map>

namespace quoril::Database {

enum class ActivityDecodingErrorCase { invalidType, invalidSubtype, missingIDColumnOrOffset };

// A stored activity that cannot be read back; carries the text the Part names.
class ActivityDecodingError : public CaseError<ActivityDecodingErrorCase> {
public:
    ActivityDecodingError(ActivityDecodingErrorCase errorCase, std::string text);
    const std::string& text() const noexcept { return text_; }

private:
    std::string text_;
};

// The device's copy of the server's account, device and timeline logs, each row applied exactly once.
template <>
struct RecordTable<Models::Activity> : TableOperations<Models::Activity, RecordTable<Models::Activity>> {
    static constexpr std::string_view tableName = "activities";

    static constexpr const char* getAllUnprocessedSQL =
        "SELECT * FROM activities\nWHERE is_processed=0 AND deleted_at IS NULL AND type!='unknown'\n"
        "ORDER BY offset ASC;";
    // COUNT(*), the same as COUNT(id) since id is never null, is read from the pending index alone.
    static constexpr const char* getUnprocessedCountSQL =
        "SELECT COUNT(*) as 'count' FROM activities\nWHERE is_processed=0 AND deleted_at IS NULL AND type!='unknown';";
    static constexpr const char* getMaxTimelineActivityOffsetsSQL =
        "SELECT timelines.id AS timeline_id, coalesce(max(activities.offset), 0) AS offset\nFROM timelines\n"
        "LEFT JOIN activities ON timelines.id=activities.timeline_id\nGROUP BY timelines.id;";

    static Arguments asArguments(const Models::Activity& activity);
    static Models::Activity fromRow(const Row& row);

    static void executeCreateTableAndIndexes(DatabaseProtocol& database);
    static void createTableAndIndexes(DatabaseProtocol& database);
    static void insert(const Models::Activity& activity, DatabaseProtocol& database);
    static void insertOrIgnore(const Models::Activity& activity, DatabaseProtocol& database);
    // Stores the activity only when it directly follows its stream's stored maximum offset.
    static bool insertFromRealtime(const Models::Activity& activity, DatabaseProtocol& database);
    static void replaceUnknownActivity(const Models::Activity& activity, DatabaseProtocol& database);
    static void updateIsProcessed(bool isProcessed, const Identifier& id, DatabaseProtocol& database);
    static void updateIsProcessedForActivityIDs(bool isProcessed, const std::vector<Identifier>& ids,
                                                DatabaseProtocol& database);
    static void deleteAllWithAccountID(const Identifier& id, DatabaseProtocol& database);
    static void deleteAllWithDeviceID(const Identifier& id, DatabaseProtocol& database);
    static void deleteAllWithTimelineID(const Identifier& id, DatabaseProtocol& database);
    // Prunes processed rows, never a stream's newest; returns the number of candidates.
    static std::int64_t deleteProcessedActivities(std::int64_t limit, DatabaseProtocol& database);
    static bool hasProcessedActivitiesNeedingDeletion(DatabaseProtocol& database);

    // Runs the block and marks the activity processed in one transaction; an activity already processed
    // runs nothing and gives none.
    template <typename Block>
    static auto process(const Models::Activity& activity, DatabaseProtocol& database, Block&& block)
        -> std::optional<std::invoke_result_t<Block&, DatabaseProtocol&>> {
        return process(activity.id(), database, std::forward<Block>(block));
    }
    // The same by the activity's identifier, for a caller that holds the activity in another form.
    template <typename Block>
    static auto process(const Identifier& activityID, DatabaseProtocol& database, Block&& block)
        -> std::optional<std::invoke_result_t<Block&, DatabaseProtocol&>> {
        using Result = std::invoke_result_t<Block&, DatabaseProtocol&>;
        return database.inTransaction([&](DatabaseProtocol& transaction) -> std::optional<Result> {
            if (getIsProcessedForID(activityID, transaction)) return std::nullopt;
            auto result = block(transaction);
            updateIsProcessed(true, activityID, transaction);
            return result;
        });
    }

    static std::vector<Models::Activity> getAll(DatabaseProtocol& database);
    // The processing queue: a row that does not decode is logged and skipped.
    static std::vector<Models::Activity> getAllUnprocessed(DatabaseProtocol& database);
    static std::vector<Models::Activity> getAllUnprocessedForAccountID(const Identifier& id, DatabaseProtocol& database);
    static std::vector<Models::Activity> getAllUnprocessedForDeviceID(const Identifier& id, DatabaseProtocol& database);
    static std::vector<Models::Activity> getAllUnprocessedThroughRowID(std::int64_t rowID, DatabaseProtocol& database);
    // A row without a text id fails with SQLITE_MISMATCH, bad identifier text with Identifier::Error.
    static std::vector<Identifier> getUnprocessedIDsThroughRowID(std::int64_t rowID, DatabaseProtocol& database);
    static std::vector<Models::Activity> getAllUnknown(DatabaseProtocol& database);
    static std::int64_t getUnprocessedCountForAccountID(const Identifier& id, DatabaseProtocol& database);
    static std::int64_t getUnprocessedCountForDeviceID(const Identifier& id, DatabaseProtocol& database);
    static std::int64_t getUnprocessedCountThroughRowID(std::int64_t rowID, DatabaseProtocol& database);
    static std::int64_t getUnprocessedCount(DatabaseProtocol& database);
    static std::optional<std::int64_t> getMaxRowID(DatabaseProtocol& database);
    static bool getIsProcessedForID(const Identifier& id, DatabaseProtocol& database);
    static std::optional<std::int64_t> getMaxOffsetForAccountID(const Identifier& id, DatabaseProtocol& database);
    static std::optional<std::int64_t> getMaxOffsetForDeviceID(const Identifier& id, DatabaseProtocol& database);
    static std::optional<std::int64_t> getMaxOffsetForTimelineID(const Identifier& id, DatabaseProtocol& database);
    // Every timeline's largest stored offset, 0 without activities, keyed by its identifier text.
    static std::map<std::string, std::int64_t> getMaxTimelineActivityOffsets(DatabaseProtocol& database);
};

using ActivityTable = RecordTable<Models::Activity>;

}  // namespace quoril::Database
