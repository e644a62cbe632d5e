#pragma once

#include "Platform/Log/Logger.hpp"
#include "SQLite/SQLiteDatabase.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quoril::Database {

using SQLite::Arguments;
using SQLite::DatabaseProtocol;
using SQLite::Rows;

// The process's one local database: it owns an SQLiteDatabase and forwards the SQL surface and the query
// publishers to it unchanged, so that record code reads, writes and observes alike through the database
// or a transaction. Shared by reference for the life of the process.
class Database final : public DatabaseProtocol {
public:
    // The schema version (SQLite's user_version) that migration brings every database to.
    static constexpr std::int64_t version = 63;
    // The connection's collation for ordering names as the file browser does, for COLLATE clauses.
    static const std::string& localizedStandardCollation();

    // The tables the record code names, with their names in the schema as raw values.
    enum class Table {
        activities,
        attachments,
        attachmentsNeedingProcessing,
        devices,
        downloads,
        files,
        inProgressDownloads,
        inProgressEncryptions,
        inProgressUploads,
        items,
        outgoingActivities,
        spaceKeyPairs,
        spaces,
        syncOffsets,
        timelines,
        timelineLinks,
        uploads,
    };
    static std::string_view rawValue(Table table);
    // Exactly the 17 names, case-sensitive; none for any other text.
    static std::optional<Table> table(std::string_view rawValue);

    // Wraps an opened connection and turns foreign-key enforcement on.
    static std::shared_ptr<Database> make(std::shared_ptr<SQLite::SQLiteDatabase> sqlite);

    // The SQL layer's database, for the record tables, streams and futures.
    const std::shared_ptr<SQLite::SQLiteDatabase>& sqlite() const { return sqlite_; }

    void vacuum();
    // A compacted copy of the whole database in the file at the path.
    void copy(const std::string& path);
    void releaseMemory();
    void releaseMemoryEventually();
    static void suspend();
    static void resume();
    void close();

    // Forwarded unchanged to the connection.
    template <typename Block>
    auto inTransactionAsync(Block block) {
        return sqlite_->inTransactionAsync(std::move(block));
    }
    Task<Rows> readAsync(std::string sql, Arguments arguments = {}) {
        return sqlite_->readAsync(std::move(sql), std::move(arguments));
    }
    template <SQLite::SQLiteTransformable T>
    Task<std::vector<T>> readAsync(std::string sql, Arguments arguments = {}) {
        return sqlite_->readAsync<T>(std::move(sql), std::move(arguments));
    }
    Task<void> writeAsync(std::string sql, Arguments arguments = {}) {
        return sqlite_->writeAsync(std::move(sql), std::move(arguments));
    }
    Task<Rows> executeAsync(std::string sql) { return sqlite_->executeAsync(std::move(sql)); }
    template <typename Block>
    auto inTransactionPublisher(Block block) {
        return sqlite_->inTransactionPublisher(std::move(block));
    }
    AnyPublisher<SQLite::Event> writePublisher(std::string sql, Arguments arguments = {}) {
        return sqlite_->writePublisher(std::move(sql), std::move(arguments));
    }
    AnyPublisher<Rows> publisher(const std::string& sql, const Arguments& arguments = {}) {
        return sqlite_->publisher(sql, arguments);
    }
    AnyPublisher<std::shared_ptr<const Rows>> sharedPublisher(const std::string& sql, const Arguments& arguments = {}) {
        return sqlite_->sharedPublisher(sql, arguments);
    }
    template <SQLite::SQLiteTransformable T>
    AnyPublisher<std::vector<T>> publisher(const std::string& sql, const Arguments& arguments = {}) {
        return sqlite_->publisher<T>(sql, arguments);
    }

protected:
    void transaction(const std::function<void(DatabaseProtocol&)>& block) override;
    Rows readRows(const std::string& sql, const Arguments& arguments) override;
    void writeStatement(const std::string& sql, const Arguments& arguments) override;
    Rows executeRaw(const std::string& sql) override;

private:
    explicit Database(std::shared_ptr<SQLite::SQLiteDatabase> sqlite) : sqlite_(std::move(sqlite)) {}

    const std::shared_ptr<SQLite::SQLiteDatabase> sqlite_;
};

// The module's log: subsystem "app.velmora.database", category "database".
const Logger& databaseLog();

}  // namespace quoril::Database
