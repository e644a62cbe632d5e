#pragma once

#include "Platform/Error/Error.hpp"
#include "Platform/Foundation/Date.hpp"
#include "SQLite/DatabaseProtocol.hpp"

#include <cstdint>
#include <functional>

// The numbered steps that bring an older database file forward one version each: step n takes version n
// to n + 1. They are part of the file format: a file at any older version must end with exactly the
// tables, columns, indexes, triggers and data that these statements give it.
namespace quoril::Database::MigrationSteps {

using Clock = std::function<Date()>;

enum class Kind {
    // The statements commit together or not at all.
    transaction,
    // As a transaction, with foreign-key enforcement off around it (a table is dropped and replaced).
    rebuild,
    // Each statement commits by itself.
    direct,
};

struct Step {
    Kind kind;
    // Whether "migrate: old=n new=n+1" is logged once the step has completed.
    bool logs;
    void (*run)(SQLite::DatabaseProtocol& database, const Clock& now);
};

inline constexpr std::int64_t first = 1;
inline constexpr std::int64_t last = 62;

// Step n, for n from first to last.
const Step& step(std::int64_t n);

// Bodies of the steps that rebuild tables or compute data, each run inside its step's transaction.
void rebuildFiles(SQLite::DatabaseProtocol& database, const Clock& now);                      // 1
void rebuildTimelinesAndSeedSyncOffsets(SQLite::DatabaseProtocol& database, const Clock& now);  // 2
void rebuildTimelineLinksWithExpiry(SQLite::DatabaseProtocol& database, const Clock& now);      // 3
void rebuildItems(SQLite::DatabaseProtocol& database, const Clock& now);                      // 4
void rebuildSpaces(SQLite::DatabaseProtocol& database, const Clock& now);                     // 7
void rebuildOutgoingActivities(SQLite::DatabaseProtocol& database, const Clock& now);         // 12
void moveMembershipsOutOfSpaces(SQLite::DatabaseProtocol& database, const Clock& now);        // 19
void rebuildItemMemberships(SQLite::DatabaseProtocol& database, const Clock& now);            // 49
void rebuildLinksToAttachments(SQLite::DatabaseProtocol& database, const Clock& now);         // 62
void seedSyncOffsets(SQLite::DatabaseProtocol& database);
void fillOutgoingActivitiesCopy(SQLite::DatabaseProtocol& database, Date now);
void queueFilesNeedingDownload(SQLite::DatabaseProtocol& database, const Clock& now);         // 27
void markPeriodicUpdates(SQLite::DatabaseProtocol& database, const Clock& now);               // 40
void queueSearchIndexing(SQLite::DatabaseProtocol& database, const Clock& now);               // 45
void fillItemMembershipDates(SQLite::DatabaseProtocol& database, Date now);
void queueAdvancedTextExtraction(SQLite::DatabaseProtocol& database, const Clock& now);       // 50
void copyLastProviders(SQLite::DatabaseProtocol& database, const Clock& now);                 // 56

// Throws foreignKeyViolation(n, n + 1) when "PRAGMA foreign_key_check(table);" returns a row.
void checkForeignKeys(SQLite::DatabaseProtocol& database, const char* table, std::int64_t n);

enum class MigrationErrorCase { unhandledMigration = 0, foreignKeyViolation = 1 };

// The two versions are the stored one and the current one (unhandledMigration), or the failing step's
// n and n + 1 (foreignKeyViolation).
class MigrationError : public CaseError<MigrationErrorCase> {
public:
    MigrationError(MigrationErrorCase errorCase, std::int64_t from, std::int64_t to);
    std::int64_t from() const noexcept { return from_; }
    std::int64_t to() const noexcept { return to_; }

private:
    std::int64_t from_;
    std::int64_t to_;
};

}  // namespace quoril::Database::MigrationSteps
