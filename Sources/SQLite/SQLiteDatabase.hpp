#pragma once

#include "Platform/Async/Continuation.hpp"
#include "Platform/Async/Executor.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Foundation/ComparisonResult.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"
#include "Platform/Reactive/Fail.hpp"
#include "Platform/Reactive/FlatMap.hpp"
#include "Platform/Reactive/HandleEvents.hpp"
#include "Platform/Reactive/Just.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"
#include "Platform/Reactive/Scheduler.hpp"
#include "SQLite/CrossProcessChangeNotifier.hpp"
#include "SQLite/DatabaseProtocol.hpp"
#include "SQLite/OneShotPublisher.hpp"
#include "SQLite/SQLiteError.hpp"
#include "SQLite/SQLiteValue.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeinfo>
#include <variant>
#include <vector>

namespace quoril::SQLite {

class ConnectionPool;

using CollationSequences = std::map<std::string, std::function<ComparisonResult(std::string_view, std::string_view)>>;
using TableSet = std::set<std::string, std::less<>>;
// The value of publishers whose events carry nothing.
using Event = std::monostate;

// One opened SQLite database: a pool of one writer and on-demand readers on a file in write-ahead-log
// mode, or one serialized connection in memory. Runs named-argument SQL in transactions and savepoints,
// re-runs observed queries after the commits that touch what they read, and tells other processes of its
// commits through the tracker file beside the database. Made by open() or makeShared(); shared by reference.
class SQLiteDatabase final : public DatabaseProtocol, public std::enable_shared_from_this<SQLiteDatabase> {
public:
    enum class AutoVacuumMode { none = 0, incremental = 2, full = 1 };

    static const std::string suspendNotification;
    static const std::string resumeNotification;
    // The built-in collations, registered on every connection.
    static const std::string unicodeCompare;
    static const std::string caseInsensitiveCompare;
    static const std::string localizedCaseInsensitiveCompare;
    static const std::string localizedCompare;
    static const std::string localizedStandardCompare;

    // Opens a file that other processes share, inside a write coordinated with them. Refuses ":memory:"
    // with SQLITE_IOERR. A new file is made 0600. The remote-change throttle runs on the scheduler (the
    // main loop's when none is given).
    static std::shared_ptr<SQLiteDatabase> makeShared(const std::string& path, double busyTimeout,
                                                      CollationSequences collationSequences,
                                                      std::shared_ptr<Scheduler> remoteChangeScheduler = nullptr);
    // Opens without coordination; ":memory:" (in any letter case) or "file::memory:..." opens one serialized
    // in-memory connection.
    static std::shared_ptr<SQLiteDatabase> open(const std::string& path, double busyTimeout,
                                                CollationSequences collationSequences,
                                                std::shared_ptr<Scheduler> remoteChangeScheduler = nullptr);
    ~SQLiteDatabase() override;
    SQLiteDatabase(const SQLiteDatabase&) = delete;
    SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

    const std::string& path() const { return path_; }
    const std::string& sqliteVersion() const { return sqliteVersion_; }
    bool isInMemory() const;
    // Fires every query publisher of this database: touch() and remote changes.
    const std::shared_ptr<PassthroughSubject<Event, Never>>& triggerObservers() const { return triggerObservers_; }
    const std::shared_ptr<CrossProcessChangeNotifier>& changeNotifier() const { return changeNotifier_; }
    // "app.velmora.sqlite.publisher-queue": every publisher of this database delivers on it.
    const std::shared_ptr<Executor>& publisherQueue() const { return publisherQueue_; }

    // Introspection.
    std::vector<std::string> tables();
    std::vector<std::string> columns(const std::string& table);
    bool supportsJSON();
    bool supportsPreupdateHook() const;
    bool isCompileOptionEnabled(const std::string& name) const;

    // Pragmas: getters fall back to 0, false or none; setters drop errors.
    std::int64_t userVersion();
    void setUserVersion(std::int64_t version);
    bool enforcesForeignKeyConstraints();
    void setEnforcesForeignKeyConstraints(bool enforces);
    AutoVacuumMode autoVacuumMode();
    void setAutoVacuumMode(AutoVacuumMode mode);

    // Maintenance.
    void incrementalVacuum(std::optional<std::int64_t> pages);
    void vacuum(const std::optional<std::string>& into);
    // Checkpoints the write-ahead log and truncates it.
    void truncate();
    void close();
    void releaseMemory();
    void releaseMemoryEventually();

    // Process-wide: interrupts every open connection and makes new statements fail with SQLITE_ABORT until
    // resume().
    static void suspend();
    static void resume();

    // Asynchronous forms: the synchronous work on a blocking thread. writeAsync runs in a write
    // transaction.
    Task<Rows> readAsync(std::string sql, Arguments arguments = {});
    template <SQLiteTransformable T>
    Task<std::vector<T>> readAsync(std::string sql, Arguments arguments = {});
    Task<void> writeAsync(std::string sql, Arguments arguments = {});
    Task<Rows> executeAsync(std::string sql);
    template <typename Block>
    Task<std::invoke_result_t<Block&, DatabaseProtocol&>> inTransactionAsync(Block block);

    // One-shot publishers: the work runs once per subscription, on its first demand; one value is
    // delivered on the publisher queue, then the end.
    AnyPublisher<Rows> readPublisher(std::string sql, Arguments arguments = {});
    template <SQLiteTransformable T>
    AnyPublisher<std::vector<T>> readPublisher(std::string sql, Arguments arguments = {});
    AnyPublisher<Event> writePublisher(std::string sql, Arguments arguments = {});
    template <typename Block>
    auto inTransactionPublisher(Block block);

    // The rows of the query now, and again after every commit of this process that changes a table it
    // reads, after touch() and after another process's commit. The first rows are fetched before this
    // returns; re-runs are fetched and delivered on the publisher queue.
    AnyPublisher<Rows> publisher(const std::string& sql, const Arguments& arguments = {});
    template <SQLiteTransformable T>
    AnyPublisher<std::vector<T>> publisher(const std::string& sql, const Arguments& arguments = {});
    // As publisher(), for readers that only look at the rows: every subscriber gets the same rows of a run,
    // which nobody may change, instead of a copy of its own.
    AnyPublisher<std::shared_ptr<const Rows>> sharedPublisher(const std::string& sql, const Arguments& arguments = {});
    void touch();

    // Observation, for the query publishers: the tables a query reads, and a callback after each commit of
    // this process that changed one of the tables (on the committing thread).
    TableSet region(const std::string& sql);
    std::uint64_t observe(TableSet region, std::function<void()> onChange);
    void stopObserving(std::uint64_t observation);
    // Every commit of this process that changed anything.
    AnyPublisher<Event, Never> localChanges() const;

    // The publisher error step: logs the failure with the SQL text and the type's name.
    template <typename Output>
    static AnyPublisher<Output> loggingFailures(AnyPublisher<Output> upstream, std::string sql,
                                                std::string_view typeName);

protected:
    void transaction(const std::function<void(DatabaseProtocol&)>& block) override;
    Rows readRows(const std::string& sql, const Arguments& arguments) override;
    void writeStatement(const std::string& sql, const Arguments& arguments) override;
    Rows executeRaw(const std::string& sql) override;

private:
    struct Private;
    SQLiteDatabase();
    static std::shared_ptr<SQLiteDatabase> openDatabase(const std::string& path, double busyTimeout,
                                                        CollationSequences collationSequences,
                                                        std::shared_ptr<Scheduler> remoteChangeScheduler);
    void committed(TableSet changes);
    void inWriteTransaction(const std::function<void(DatabaseProtocol&)>& block);
    // Runs the work on a blocking thread and resumes the task with its outcome.
    static Task<void> onBlockingThread(std::function<void()> work);
    static void logFailure(std::string_view event, const std::string& sql, const std::exception_ptr& error);
    template <typename Output>
    AnyPublisher<Output> oneShot(std::function<Output()> work);

    std::string path_;
    std::string sqliteVersion_;
    std::unique_ptr<ConnectionPool> pool_;
    std::shared_ptr<PassthroughSubject<Event, Never>> triggerObservers_;
    std::shared_ptr<CrossProcessChangeNotifier> changeNotifier_;
    std::shared_ptr<Executor> publisherQueue_;
    std::unique_ptr<Private> private_;
};

// The library version as opening reads it ("SELECT sqlite_version() AS version;").
struct SQLiteVersion {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;
    std::string text() const;
};
// The first row's "version" text: trimmed, split at ".", the pieces that are decimal integers kept; exactly
// three must remain. Logs and throws SQLITE_ERROR otherwise.
SQLiteVersion parseSQLiteVersion(const Rows& rows);
// Supported from 3.24.0 up to, not including, 4.0.0; logs and throws SQLITE_ERROR otherwise.
void checkSQLiteVersion(const SQLiteVersion& version);

// The type name the publisher error step logs.
std::string publisherTypeName(const std::type_info& type);
// Logs "publisher: sql=%s type=%s error=%s" (without the SQL when there is none).
void logPublisherFailure(const std::string& sql, const std::string& typeName, const std::exception_ptr& error);

template <typename Output>
AnyPublisher<Output> SQLiteDatabase::oneShot(std::function<Output()> work) {
    return AnyPublisher<Output>(std::make_shared<OneShotPublisher<Output>>(std::move(work), publisherQueue_));
}

template <SQLiteTransformable T>
Task<std::vector<T>> SQLiteDatabase::readAsync(std::string sql, Arguments arguments) {
    auto rows = co_await readAsync(sql, std::move(arguments));
    try {
        co_return transformed<T>(rows);
    } catch (...) {
        logFailure("read", sql, std::current_exception());
        throw;
    }
}

template <typename Block>
Task<std::invoke_result_t<Block&, DatabaseProtocol&>> SQLiteDatabase::inTransactionAsync(Block block) {
    using Result = std::invoke_result_t<Block&, DatabaseProtocol&>;
    auto self = shared_from_this();
    if constexpr (std::is_void_v<Result>) {
        std::function<void()> work = [self, block = std::move(block)]() mutable { self->inTransaction(block); };
        co_await onBlockingThread(std::move(work));
    } else {
        auto result = std::make_shared<std::optional<Result>>();
        std::function<void()> work = [self, result, block = std::move(block)]() mutable {
            result->emplace(self->inTransaction(block));
        };
        co_await onBlockingThread(std::move(work));
        co_return std::move(**result);
    }
}

template <SQLiteTransformable T>
AnyPublisher<std::vector<T>> SQLiteDatabase::readPublisher(std::string sql, Arguments arguments) {
    auto self = shared_from_this();
    std::function<std::vector<T>()> work = [self, sql, arguments = std::move(arguments)] {
        return transformed<T>(self->read(sql, arguments));
    };
    return loggingFailures(oneShot(std::move(work)), std::move(sql), publisherTypeName(typeid(OneShotPublisher<T>)));
}

template <typename Block>
auto SQLiteDatabase::inTransactionPublisher(Block block) {
    using Result = std::invoke_result_t<Block&, DatabaseProtocol&>;
    using Output = std::conditional_t<std::is_void_v<Result>, Event, Result>;
    auto self = shared_from_this();
    std::function<Output()> work = [self, block = std::move(block)]() mutable {
        if constexpr (std::is_void_v<Result>) {
            self->inTransaction(block);
            return Event{};
        } else {
            return self->inTransaction(block);
        }
    };
    return loggingFailures(oneShot(std::move(work)), {}, publisherTypeName(typeid(OneShotPublisher<Output>)));
}

template <SQLiteTransformable T>
AnyPublisher<std::vector<T>> SQLiteDatabase::publisher(const std::string& sql, const Arguments& arguments) {
    using SharedRows = std::shared_ptr<const Rows>;
    std::function<AnyPublisher<std::vector<T>>(SharedRows)> transform =
        [](const SharedRows& rows) -> AnyPublisher<std::vector<T>> {
        try {
            return Just<std::vector<T>>(transformed<T>(*rows));
        } catch (...) {
            return Fail<std::vector<T>>(std::current_exception());
        }
    };
    return loggingFailures(sharedPublisher(sql, arguments) | flatMap(std::move(transform)), sql,
                           publisherTypeName(typeid(AnyPublisher<std::vector<T>>)));
}

template <typename Output>
AnyPublisher<Output> SQLiteDatabase::loggingFailures(AnyPublisher<Output> upstream, std::string sql,
                                                     std::string_view typeName) {
    EventHandlers<Output> handlers;
    handlers.receiveCompletion = [sql = std::move(sql),
                                  typeName = std::string(typeName)](const Completion<std::exception_ptr>& completion) {
        if (completion.error) logPublisherFailure(sql, typeName, *completion.error);
    };
    return std::move(upstream) | handleEvents<Output>(std::move(handlers));
}

}  // namespace quoril::SQLite
