#pragma once

#include "Database/Migrations/MigrationSteps.hpp"
#include "SQLite/SQLiteDatabase.hpp"

#include <cstdint>

// Brings whatever database file it finds to the current schema version before anyone else uses it. An
// empty database (version 0) is built at the current version from the tables' own creators; an older one
// replays every step from its version on. Each step writes its own version n + 1 in the same commit as its
// work, so a failure leaves the file at the last version it fully reached and the next open goes on
// from there.
namespace quoril::Database::Migrator {

using MigrationSteps::MigrationError;
using MigrationSteps::MigrationErrorCase;

// The caller holds the database directory's lock (or the database is in memory), so that two processes
// never migrate one file at once; the version is read here, under that lock.
void migrateToCurrentVersion(SQLite::SQLiteDatabase& database,
                             const MigrationSteps::Clock& now = MigrationSteps::Clock());

// SQLite's user_version. Unlike SQLiteDatabase::userVersion, a failing read throws: a file that cannot be
// read must never be taken for an empty one and built over.
std::int64_t storedVersion(SQLite::DatabaseProtocol& database);

// Every table, index and trigger of the current schema, by the tables' creators in catalogue order, each in
// a savepoint of the handle.
void createCurrentSchema(SQLite::DatabaseProtocol& database);

// Step n in its kind, with the version n + 1 written in the step's own commit (after a direct step's last
// statement), then its log line.
void runStep(SQLite::SQLiteDatabase& database, std::int64_t n, const MigrationSteps::Clock& now);

}  // namespace quoril::Database::Migrator
