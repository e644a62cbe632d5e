// Opening the process's database: the shared file or a private one in memory, brought to the current schema.
#include "Database/ApplicationDatabase.hpp"

#include "Database/KeyMaterial.hpp"
#include "Database/Migrator.hpp"
#include "SQLite/CrossProcessChangeNotifier.hpp"

namespace quoril::Database::ApplicationDatabase {

namespace {

constexpr const char* fileName = "velmora.db";
constexpr double fileBusyTimeout = 1;
constexpr double inMemoryBusyTimeout = 5;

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
    Migrator::migrateToCurrentVersion(*database->sqlite());
    KeyMaterial::loadStorageKey(*database, databaseDirectory, store);
    return database;
}

std::shared_ptr<Database> inMemory() {
    auto database = Database::make(SQLite::SQLiteDatabase::open(":memory:", inMemoryBusyTimeout, {}));
    Migrator::migrateToCurrentVersion(*database->sqlite());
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

}  // namespace quoril::Database::ApplicationDatabase
