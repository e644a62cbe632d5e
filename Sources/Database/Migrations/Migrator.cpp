#include "Database/Migrations/Migrator.hpp"

#include "Database/Tables/AccountTable.hpp"
#include "Database/Tables/ActivityTable.hpp"
#include "Database/Tables/ApplicationStateTable.hpp"
#include "Database/Tables/AttachmentFileNeedingDownloadTable.hpp"
#include "Database/Tables/AttachmentNeedingProcessingTable.hpp"
#include "Database/Tables/AttachmentFileTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/CurrentUserTable.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/DeviceTable.hpp"
#include "Database/Tables/ItemMembershipTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/LinkToAttachment.hpp"
#include "Database/Tables/NotificationTable.hpp"
#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Database/Tables/RoutineTables.hpp"
#include "Database/Tables/SmartDocumentQueueTables.hpp"
#include "Database/Tables/SmartDocumentUploadTables.hpp"
#include "Database/Tables/SpaceKeyPairTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/StreamingRemoteTurnTable.hpp"
#include "Database/Tables/SyncOffset.hpp"
#include "Database/Tables/TimelineLinkTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Database/Tables/TransferTables.hpp"
#include "Database/Tables/UsageData.hpp"

#include <chrono>
#include <string>

namespace quoril::Database::Migrator {

namespace {

using Creator = void (*)(SQLite::DatabaseProtocol&);

// The catalogue of the current schema, in creation order.
constexpr Creator creators[] = {
    AccountTable::createTableAndIndexes,
    AccountTable::createAccountMembershipsTable,
    ActivityTable::createTableAndIndexes,
    ApplicationStateTable::createTableAndIndexes,
    AttachmentTable::createTableAndIndexes,
    AttachmentFileTable::createTableAndIndexes,
    AttachmentFileNeedingDownloadTable::createTableAndIndexes,
    AttachmentNeedingProcessingTable::createTableAndIndexes,
    CurrentUserTable::createTableAndIndexes,
    DeviceTable::createTableAndIndexes,
    DeviceTable::createDeviceMembershipsTable,
    DownloadTable::createTableAndIndexes,
    InProgressDownloadTable::createTableAndIndexes,
    InProgressEncryptionTable::createTableAndIndexes,
    InProgressSmartDocumentUploadTable::createTableAndIndexes,
    InProgressUploadTable::createTableAndIndexes,
    ItemTable::createTableAndIndexes,
    createItemsInDaysTable,
    createItemMembershipsTable,
    createLinksToAttachmentsTable,
    NotificationTable::createTableAndIndexes,
    OutgoingActivityTable::createTableAndIndexes,
    SmartDocumentNeedingLocalLLMTable::createTableAndIndexes,
    SmartDocumentNeedingRemoteProcessingTable::createTableAndIndexes,
    SmartDocumentUploadTable::createTableAndIndexes,
    StreamingRemoteTurnTable::createTableAndIndexes,
    SpaceTable::createTableAndIndexes,
    SpaceKeyPairTable::createTableAndIndexes,
    SyncOffsetTable::createSyncOffsetsTable,
    TimelineTable::createTableAndIndexes,
    TimelineLinkTable::createTableAndIndexes,
    RoutineTable::createTableAndIndexes,
    RoutineRunTable::createTableAndIndexes,
    UploadTable::createTableAndIndexes,
    UsageData::createTableAndIndexes,
    DownloadTable::createTrigger,
    LinkToAttachment::createTrigger,
};

void writeVersion(SQLite::DatabaseProtocol& database, std::int64_t version) {
    std::string sql = "PRAGMA user_version = ";
    sql += std::to_string(version);
    sql += ";";
    database.execute(sql);
}

void logMigration(std::int64_t from, std::int64_t to) {
    databaseLog().info("migrate", {logPublic("old", from), logPublic("new", to)});
}

Date systemNow() {
    return std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now());
}

// Foreign keys back on however the rebuild ended.
class ForeignKeysOff {
public:
    explicit ForeignKeysOff(SQLite::SQLiteDatabase& database) : database_(database) {
        database_.setEnforcesForeignKeyConstraints(false);
    }
    ~ForeignKeysOff() { database_.setEnforcesForeignKeyConstraints(true); }
    ForeignKeysOff(const ForeignKeysOff&) = delete;
    ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;

private:
    SQLite::SQLiteDatabase& database_;
};

}  // namespace

std::int64_t storedVersion(SQLite::DatabaseProtocol& database) {
    const auto rows = database.execute("PRAGMA user_version;");
    if (rows.empty()) throw SQLite::SQLiteError(SQLite::SQLiteError::error.rawValue(), "user_version gave no row");
    return SQLite::value<std::int64_t>(rows.front(), "user_version");
}

void createCurrentSchema(SQLite::DatabaseProtocol& database) {
    for (const Creator creator : creators) {
        database.inTransaction([creator](SQLite::DatabaseProtocol& savepoint) { creator(savepoint); });
    }
}

void runStep(SQLite::SQLiteDatabase& database, std::int64_t n, const MigrationSteps::Clock& now) {
    const auto& step = MigrationSteps::step(n);
    switch (step.kind) {
        case MigrationSteps::Kind::direct:
            step.run(database, now);
            writeVersion(database, n + 1);
            break;
        case MigrationSteps::Kind::transaction:
            database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
                step.run(transaction, now);
                writeVersion(transaction, n + 1);
            });
            break;
        case MigrationSteps::Kind::rebuild: {
            ForeignKeysOff foreignKeysOff(database);
            database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
                // Dropping a parent table with enforcement still on would delete every row that refers to it.
                if (SQLite::value<std::int64_t>(transaction.execute("PRAGMA foreign_keys;").at(0), "foreign_keys")) {
                    throw SQLite::SQLiteError(SQLite::SQLiteError::error.rawValue(), "foreign keys could not be switched off for a rebuild");
                }
                step.run(transaction, now);
                writeVersion(transaction, n + 1);
            });
            break;
        }
    }
    if (step.logs) logMigration(n, n + 1);
}

void migrateToCurrentVersion(SQLite::SQLiteDatabase& database, const MigrationSteps::Clock& now) {
    const MigrationSteps::Clock clock = now ? now : MigrationSteps::Clock(systemNow);
    const auto version = storedVersion(database);
    if (version > MigrationSteps::last) return;
    if (version < 0) throw MigrationError(MigrationErrorCase::unhandledMigration, version, Database::version);
    if (version == 0) {
        database.inTransaction([](SQLite::DatabaseProtocol& transaction) {
            createCurrentSchema(transaction);
            writeVersion(transaction, Database::version);
        });
        logMigration(0, Database::version);
        return;
    }
    for (auto n = version; n <= MigrationSteps::last; ++n) runStep(database, n, clock);
}

}  // namespace quoril::Database::Migrator
