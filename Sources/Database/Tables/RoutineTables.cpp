#include "Database/Tables/RoutineTables.hpp"

#include "Database/Database.hpp"
#include "Database/DatabaseLimit.hpp"
#include "Models/Coding/JSONCoders.hpp"
#include "Models/SmartDocuments/SmartDocumentCoding.hpp"
#include "Platform/Reactive/RemoveDuplicates.hpp"
#include "Platform/Reactive/TryMap.hpp"
#include "SQLite/SQLiteError.hpp"

#include <algorithm>
#include <chrono>

namespace quoril::Database {

using Models::parseJSONText;
using SQLite::sqliteValue;
using SQLite::value;

RoutineValidationError::RoutineValidationError(std::int64_t maxLength, std::int64_t length)
    : CaseError("Database.RoutineValidationError", RoutineValidationErrorCase::scratchpadTooLong, "scratchpadTooLong",
                {{"maxLength", std::to_string(maxLength)}, {"length", std::to_string(length)}}),
      maxLength_(maxLength),
      length_(length) {}

RoutineValidationError RoutineValidationError::scratchpadTooLong(std::int64_t maxLength, std::int64_t length) {
    return RoutineValidationError(maxLength, length);
}

RoutineCodingError::RoutineCodingError(RoutineCodingErrorCase errorCase)
    : CaseError("Database.RoutineCodingError", errorCase,
                errorCase == RoutineCodingErrorCase::couldNotEncodeProvider ? "couldNotEncodeProvider"
                                                                            : "couldNotEncodeSchedule") {}

namespace {

// Unicode scalars, counted as the UTF-8 bytes that start one.
void checkScratchpad(const std::string& scratchpad) {
    const auto length = std::count_if(scratchpad.begin(), scratchpad.end(),
                                      [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; });
    const auto maxLength = static_cast<std::int64_t>(Models::Routine::maxScratchpadLength);
    if (length > maxLength) throw RoutineValidationError::scratchpadTooLong(maxLength, length);
}

Date now() {
    return Date(std::chrono::system_clock::now());
}

}  // namespace

// MARK: routines

Arguments RoutineTable::asArguments(const Models::Routine& routine) {
    auto provider =
        utf8JSONText(routine.provider.toJSON(), RoutineCodingError(RoutineCodingErrorCase::couldNotEncodeProvider));
    std::optional<std::string> schedule;
    if (routine.schedule) {
        schedule = utf8JSONText(routine.schedule->toJSON(),
                                RoutineCodingError(RoutineCodingErrorCase::couldNotEncodeSchedule));
    }
    return {{"id", sqliteValue(routine.id)},
            {"name", sqliteValue(routine.name)},
            {"prompt", sqliteValue(routine.prompt)},
            {"scratchpad", sqliteValue(routine.scratchpad)},
            {"provider", sqliteValue(std::move(provider))},
            {"schedule", sqliteValue(schedule)},
            {"is_enabled", sqliteValue(routine.isEnabled)},
            {"heartbeat_at", sqliteValue(routine.heartbeatAt)},
            {"last_run_at", sqliteValue(routine.lastRunAt)},
            {"created_at", sqliteValue(routine.createdAt)},
            {"updated_at", sqliteValue(routine.updatedAt)}};
}

Models::Routine RoutineTable::fromRow(const Row& row) {
    auto id = value<Identifier>(row, "id");
    auto name = value<std::string>(row, "name");
    auto prompt = value<std::string>(row, "prompt");
    auto scratchpad = value<std::string>(row, "scratchpad");
    auto provider = Models::SmartDocument::Provider::fromJSON(parseJSONText(value<std::string>(row, "provider")));
    std::optional<Models::RoutineSchedule> schedule;
    if (auto text = SQLite::optionalValue<std::string>(row, "schedule")) {
        schedule = Models::RoutineSchedule::fromJSON(parseJSONText(*text));
    }
    auto isEnabled = value<bool>(row, "is_enabled");
    auto heartbeatAt = SQLite::optionalValue<Date>(row, "heartbeat_at");
    auto lastRunAt = SQLite::optionalValue<Date>(row, "last_run_at");
    auto createdAt = value<Date>(row, "created_at");
    auto updatedAt = value<Date>(row, "updated_at");
    return Models::Routine{std::move(id),       std::move(name),     std::move(prompt), std::move(scratchpad),
                           std::move(provider), std::move(schedule), isEnabled,         heartbeatAt,
                           lastRunAt,           createdAt,           updatedAt};
}

void RoutineTable::createTableAndIndexes(DatabaseProtocol& database) {
    createInTransaction(database, {"CREATE TABLE routines (\n"
                                   "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'),\n"
                                   "name TEXT CHECK(typeof(name) = 'text'),\n"
                                   "prompt TEXT CHECK(typeof(prompt) = 'text'),\n"
                                   "scratchpad TEXT CHECK(typeof(scratchpad) = 'text') DEFAULT '',\n"
                                   "provider TEXT CHECK(typeof(provider) = 'text'),\n"
                                   "schedule TEXT,\n"
                                   "is_enabled INTEGER CHECK(typeof(is_enabled) = 'integer') DEFAULT 1,\n"
                                   "heartbeat_at TEXT,\n"
                                   "last_run_at TEXT,\n"
                                   "created_at TEXT CHECK(typeof(created_at) = 'text'),\n"
                                   "updated_at TEXT CHECK(typeof(updated_at) = 'text'));",
                                   "CREATE INDEX routines_is_enabled_index ON routines (is_enabled);"});
}

void RoutineTable::insert(const Models::Routine& routine, DatabaseProtocol& database) {
    checkScratchpad(routine.scratchpad);
    auto arguments = asArguments(routine);
    database.inTransaction([&](DatabaseProtocol& transaction) {
        transaction.write(
            "INSERT INTO routines (\nid, name, prompt, scratchpad, provider, schedule, is_enabled, "
            "heartbeat_at, last_run_at, created_at, updated_at\n) VALUES (\n:id, :name, :prompt, "
            ":scratchpad, :provider, :schedule, :is_enabled, :heartbeat_at, :last_run_at, :created_at, "
            ":updated_at\n);",
            arguments);
    });
}

void RoutineTable::update(const Models::Routine& routine, DatabaseProtocol& database) {
    checkScratchpad(routine.scratchpad);
    database.write(
        "UPDATE routines\n"
        "SET name=:name, prompt=:prompt, scratchpad=:scratchpad, provider=:provider,\n"
        "schedule=:schedule, is_enabled=:is_enabled,\n"
        "updated_at=:updated_at\n"
        "WHERE id=:id;",
        asArguments(routine));
}

void RoutineTable::updateHeartbeat(const Identifier& id, DatabaseProtocol& database) {
    database.write("UPDATE routines\nSET heartbeat_at=:heartbeat_at\nWHERE id=:id;",
                   {{"heartbeat_at", sqliteValue(now())}, {"id", sqliteValue(id)}});
}

void RoutineTable::clearHeartbeat(const Identifier& id, DatabaseProtocol& database) {
    database.write("UPDATE routines\nSET heartbeat_at=NULL\nWHERE id=:id;", {{"id", sqliteValue(id)}});
}

void RoutineTable::clearHeartbeat(const Identifier& id, Date failedLastRunAt, std::optional<Date> lastRunAt,
                                  DatabaseProtocol& database) {
    database.write(
        "UPDATE routines\nSET heartbeat_at=NULL,\nlast_run_at=:successful_last_run_at\n"
        "WHERE id=:id\nAND last_run_at=:failed_last_run_at;",
        {{"id", sqliteValue(id)},
         {"failed_last_run_at", sqliteValue(failedLastRunAt)},
         {"successful_last_run_at", sqliteValue(lastRunAt)}});
}

void RoutineTable::startRun(const Identifier& id, Date at, std::optional<Date> lastRunAt, DatabaseProtocol& database) {
    database.write(
        "UPDATE routines\nSET heartbeat_at=:heartbeat_at,\n"
        "last_run_at=COALESCE(:last_run_at, last_run_at)\nWHERE id=:id;",
        {{"id", sqliteValue(id)}, {"heartbeat_at", sqliteValue(at)}, {"last_run_at", sqliteValue(lastRunAt)}});
}

void RoutineTable::completeRun(const Identifier& id, Date at, DatabaseProtocol& database) {
    database.write("UPDATE routines\nSET last_run_at=:last_run_at, heartbeat_at=NULL\nWHERE id=:id;",
                   {{"id", sqliteValue(id)}, {"last_run_at", sqliteValue(at)}});
}

std::vector<Models::Routine> RoutineTable::getAllNeedingRunCheck(DatabaseProtocol& database) {
    return records(database.read(getAllNeedingRunCheckSQL));
}

std::vector<Models::Routine> RoutineTable::getAllOrderedByName(DatabaseProtocol& database) {
    return records(database.read(getAllOrderedByNameSQL));
}

AnyPublisher<std::vector<Models::Routine>> RoutineTable::allRoutinesPublisher(Database& database) {
    return database.publisher(getAllOrderedByNameSQL) | tryMap([](const Rows& rows) { return records(rows); }) |
           removeDuplicates();
}

// MARK: runs

Arguments RoutineRunTable::asArguments(const Models::RoutineRun& run) {
    return {{"id", sqliteValue(run.id)},
            {"routine_id", sqliteValue(run.routineID)},
            {"attachment_id", sqliteValue(run.attachmentID)},
            {"created_at", sqliteValue(run.createdAt)}};
}

Models::RoutineRun RoutineRunTable::fromRow(const Row& row) {
    auto id = value<Identifier>(row, "id");
    auto routineID = value<Identifier>(row, "routine_id");
    auto attachmentID = value<Identifier>(row, "attachment_id");
    auto createdAt = value<Date>(row, "created_at");
    return {std::move(id), std::move(routineID), std::move(attachmentID), createdAt};
}

void RoutineRunTable::createTableAndIndexes(DatabaseProtocol& database) {
    createInTransaction(database, {"CREATE TABLE routine_runs (\n"
                                   "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'),\n"
                                   "routine_id TEXT CHECK(typeof(routine_id) = 'text')\n"
                                   "REFERENCES routines(id)\nON DELETE CASCADE,\n"
                                   "attachment_id TEXT CHECK(typeof(attachment_id) = 'text')\n"
                                   "REFERENCES attachments(id)\nON DELETE CASCADE,\n"
                                   "created_at TEXT CHECK(typeof(created_at) = 'text'));",
                                   "CREATE INDEX routine_runs_routine_id_created_at_index\n"
                                   "ON routine_runs (routine_id, created_at);"});
}

void RoutineRunTable::insert(const Models::RoutineRun& run, DatabaseProtocol& database) {
    auto arguments = asArguments(run);
    database.inTransaction([&](DatabaseProtocol& transaction) {
        transaction.write(
            "INSERT INTO routine_runs (id, routine_id, attachment_id, created_at)\n"
            "VALUES (:id, :routine_id, :attachment_id, :created_at);",
            arguments);
    });
}

std::string RoutineRunTable::getRecentRunsSQL(std::int64_t limit) {
    return "SELECT * FROM routine_runs\nWHERE routine_id=:routine_id\nORDER BY created_at DESC\nLIMIT " +
           std::to_string(checkedLimit(limit)) + ";";
}

std::vector<Models::RoutineRun> RoutineRunTable::getRecentRuns(const Identifier& routineID, std::int64_t limit,
                                                               DatabaseProtocol& database) {
    return records(database.read(getRecentRunsSQL(limit), {{"routine_id", sqliteValue(routineID)}}));
}

void RoutineRunTable::deleteForRoutineID(const Identifier& routineID, DatabaseProtocol& database) {
    database.write("DELETE FROM routine_runs\nWHERE routine_id=:routine_id;", {{"routine_id", sqliteValue(routineID)}});
}

}  // namespace quoril::Database
