// Opening the process's database: the shared file or a private one in memory, brought to the current schema.
#include "Database/ApplicationDatabase.hpp"

#include "Database/KeyMaterial.hpp"
#include "Database/Migrations/Migrator.hpp"
#include "Database/Tables/ItemMembershipTable.hpp"
#include "Platform/Async/TaskGroup.hpp"
#include "Platform/Error/Error.hpp"
#include "SQLite/CrossProcessChangeNotifier.hpp"

#include <chrono>

namespace quoril::Database::ApplicationDatabase {

namespace {

constexpr const char* fileName = "velmora.db";
constexpr double fileBusyTimeout = 1;
constexpr double inMemoryBusyTimeout = 5;
constexpr auto probeInterval = std::chrono::milliseconds(100);

// SQLITE_ABORT, SQLITE_BUSY, SQLITE_INTERRUPT and SQLITE_MISUSE exactly: not ready yet.
bool isNotReadyYet(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SQLite::SQLiteError& failure) {
        return failure.isBusy() || failure.isDatabaseClosed();
    } catch (...) {
        return false;
    }
}

Task<void> probeUntilWritable(std::shared_ptr<Database> database, std::shared_ptr<Clock> clock) {
    auto probe = [](DatabaseProtocol& transaction) {
        transaction.write("CREATE TABLE IF NOT EXISTS\n    velmora_database_open_sentinel (\n        id INTEGER PRIMARY "
                          "KEY\n    );");
        transaction.write("DROP TABLE IF EXISTS velmora_database_open_sentinel;");
    };
    for (;;) {
        if (Task<>::isCancelled()) co_return;
        std::exception_ptr failure;
        try {
            co_await database->inTransactionAsync(probe);
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!isNotReadyYet(failure)) std::rethrow_exception(failure);
        co_await Task<>::sleep(probeInterval, clock);
    }
}

// Brings the file to the current schema, with what every open adds to a file of the current version.
void prepare(SQLite::SQLiteDatabase& sqlite) {
    Migrator::migrateToCurrentVersion(sqlite);
    if (Migrator::storedVersion(sqlite) != Database::version) return;
    createItemMembershipsItemIDIndex(sqlite);
}

Task<void> timeOutAfter(Clock::Duration timeout, std::shared_ptr<Clock> clock) {
    co_await Task<>::sleep(timeout, clock);
    throw TimeoutError();
}

}  // namespace

std::shared_ptr<Database> open(const std::filesystem::path& databaseDirectory,
                               const LocalEnvironment::SecureStore& store,
                               std::shared_ptr<Scheduler> remoteChangeScheduler) {
    // One lock from the open to the loaded key: a second process waits here, then reads the version this
    // one wrote and finds nothing left to migrate.
    SQLite::DirectoryLock lock(databaseDirectory);
    if (!lock.isHeld()) {
        throw SQLite::SQLiteError(SQLite::SQLiteError::cantopen.rawValue(), "the database directory cannot be locked");
    }
    auto sqlite = SQLite::SQLiteDatabase::makeShared((databaseDirectory / fileName).string(), fileBusyTimeout, {},
                                                     std::move(remoteChangeScheduler));
    auto database = Database::make(std::move(sqlite));
    prepare(*database->sqlite());
    KeyMaterial::loadStorageKey(*database, databaseDirectory, store);
    return database;
}

std::shared_ptr<Database> inMemory() {
    auto database = Database::make(SQLite::SQLiteDatabase::open(":memory:", inMemoryBusyTimeout, {}));
    prepare(*database->sqlite());
    return database;
}

void deleteEverything(Database& database) {
    auto& sqlite = *database.sqlite();
    const auto tables = sqlite.tables();
    sqlite.inTransaction([&](DatabaseProtocol& transaction) {
        for (const auto& table : tables) transaction.execute("DELETE FROM " + table + ";");
    });
    sqlite.touch();
}

Task<void> isOpen(std::shared_ptr<Database> database, Clock::Duration timeout, std::shared_ptr<Clock> clock) {
    if (!clock) clock = Clock::continuous();
    auto race = [database, timeout, clock](TaskGroup<void>& group) -> Task<void> {
        group.addTask(timeOutAfter, timeout, clock);
        group.addTask(probeUntilWritable, database, clock);
        // The first to end decides: the probe's success, or the time-out's or the probe's error.
        co_await group.next();
        group.cancelAll();
    };
    co_await withTaskGroup<void>(race);
}

}  // namespace quoril::Database::ApplicationDatabase
