#pragma once

#include "Database/Tables/DatabaseTable.hpp"
#include "Models/SmartDocuments/Routine.hpp"
#include "Platform/Error/Error.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"

// Saved prompts with the run bookkeeping of the routine runner, and the runs that each left as a
// conversation.
namespace quoril::Database {

class Database;

enum class RoutineValidationErrorCase { scratchpadTooLong };

class RoutineValidationError : public CaseError<RoutineValidationErrorCase> {
public:
    // Lengths in Unicode scalars.
    static RoutineValidationError scratchpadTooLong(std::int64_t maxLength, std::int64_t length);
    std::int64_t maxLength() const noexcept { return maxLength_; }
    std::int64_t length() const noexcept { return length_; }

private:
    RoutineValidationError(std::int64_t maxLength, std::int64_t length);
    std::int64_t maxLength_;
    std::int64_t length_;
};

enum class RoutineCodingErrorCase { couldNotEncodeProvider, couldNotEncodeSchedule };

class RoutineCodingError : public CaseError<RoutineCodingErrorCase> {
public:
    explicit RoutineCodingError(RoutineCodingErrorCase errorCase);
};

template <>
struct RecordTable<Models::Routine> : TableOperations<Models::Routine, RecordTable<Models::Routine>> {
    static constexpr std::string_view tableName = "routines";
    static constexpr const char* getAllNeedingRunCheckSQL =
        "SELECT * FROM routines\nWHERE is_enabled = 1\nAND schedule IS NOT NULL\nORDER BY created_at ASC, id ASC;";
    static constexpr const char* getAllOrderedByNameSQL = "SELECT * FROM routines ORDER BY name ASC, id ASC;";

    // Provider or schedule text that is not UTF-8 throws RoutineCodingError.
    static Arguments asArguments(const Models::Routine& routine);
    // Schedule text that does not decode fails the row (it is never read as no schedule); heartbeat and
    // last-run times that do not read are none.
    static Models::Routine fromRow(const Row& row);

    static void createTableAndIndexes(DatabaseProtocol& database);
    // Both refuse a scratchpad of more than maxScratchpadLength Unicode scalars before writing.
    static void insert(const Models::Routine& routine, DatabaseProtocol& database);
    // Changes what the user edits (not the heartbeat, last run or creation time).
    static void update(const Models::Routine& routine, DatabaseProtocol& database);

    static void updateHeartbeat(const Identifier& id, DatabaseProtocol& database);
    static void clearHeartbeat(const Identifier& id, DatabaseProtocol& database);
    // Clears the heartbeat and puts back the last-run time, only while the row still holds failedLastRunAt.
    static void clearHeartbeat(const Identifier& id, Date failedLastRunAt, std::optional<Date> lastRunAt,
                               DatabaseProtocol& database);
    // The heartbeat becomes `at`; the last-run time becomes lastRunAt when given.
    static void startRun(const Identifier& id, Date at, std::optional<Date> lastRunAt, DatabaseProtocol& database);
    static void completeRun(const Identifier& id, Date at, DatabaseProtocol& database);

    // Enabled routines with a schedule, oldest first.
    static std::vector<Models::Routine> getAllNeedingRunCheck(DatabaseProtocol& database);
    // By name in byte order ("Zeta" before "alpha"), then id.
    static std::vector<Models::Routine> getAllOrderedByName(DatabaseProtocol& database);
    // The routines by name after every change, a new array only when one differs.
    static AnyPublisher<std::vector<Models::Routine>> allRoutinesPublisher(Database& database);
};
using RoutineTable = RecordTable<Models::Routine>;

template <>
struct RecordTable<Models::RoutineRun> : TableOperations<Models::RoutineRun, RecordTable<Models::RoutineRun>> {
    static constexpr std::string_view tableName = "routine_runs";

    static Arguments asArguments(const Models::RoutineRun& run);
    static Models::RoutineRun fromRow(const Row& row);

    // Needs the routines and attachments tables: a run goes with its routine and with its conversation.
    static void createTableAndIndexes(DatabaseProtocol& database);
    static void insert(const Models::RoutineRun& run, DatabaseProtocol& database);
    // The routine's latest runs, newest first; a negative limit is refused (SQLITE_RANGE).
    static std::string getRecentRunsSQL(std::int64_t limit);
    static std::vector<Models::RoutineRun> getRecentRuns(const Identifier& routineID, std::int64_t limit,
                                                         DatabaseProtocol& database);
    static void deleteForRoutineID(const Identifier& routineID, DatabaseProtocol& database);
};
using RoutineRunTable = RecordTable<Models::RoutineRun>;

}  // namespace quoril::Database
