#pragma once

#include "Platform/Foundation/ComparisonResult.hpp"
#include "SQLite/SQLiteValue.hpp"

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace quoril::SQLite {

using CollationSequences = std::map<std::string, std::function<ComparisonResult(std::string_view, std::string_view)>>;
using TableSet = std::set<std::string, std::less<>>;

// One open SQLite connection of the engine (internal to the module). Not synchronised: the pool hands
// each connection to one thread at a time. Keeps a bounded cache of prepared statements by SQL text, and
// the tables each statement reads and writes as the authorizer reported them while it was prepared.
// Changes are collected per savepoint level until the outermost level commits.
class Connection {
public:
    struct Options {
        std::string path;
        bool readOnly = false;
        bool inMemory = false;
        double busyTimeout = 5;
        const CollationSequences* collationSequences = nullptr;
        std::size_t statementCacheCapacity = 128;
    };

    explicit Connection(const Options& options);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The steps every statement goes through. read and write take the cached statement; executeRaw
    // prepares each statement of the text afresh. They log nothing and throw SQLiteError.
    Rows read(const std::string& sql, const Arguments& arguments);
    void write(const std::string& sql, const Arguments& arguments);
    Rows executeRaw(const std::string& sql);
    // A statement the engine itself runs (transaction control), not subject to suspension.
    void executeControl(const char* sql);

    // The tables the query reads, from a fresh preparation (not cached).
    TableSet region(const std::string& sql);
    std::int64_t schemaVersion();

    // Savepoint levels of the collected changes: the outermost is always present.
    void pushChangeLevel();
    void releaseChangeLevel();  // the innermost level's changes join the one around it
    void discardChangeLevel();  // the innermost level's changes are dropped
    // Takes the changes of a committed transaction when the connection is back in autocommit mode;
    // empty while a transaction stays open.
    TableSet takeCommittedChanges();
    void discardAllChanges();
    bool isAutocommit() const;

    // Safe from any thread, also while another thread closes the connection.
    void interrupt();
    void releaseMemory();
    // Finalizes every statement and closes; throws SQLiteError when SQLite refuses.
    void close();

    sqlite3* handle() const { return db_; }

private:
    struct Statement {
        sqlite3_stmt* statement = nullptr;
        TableSet reads;
        TableSet writes;
        bool changesSchema = false;
    };
    using Cache = std::list<std::pair<std::string, std::unique_ptr<Statement>>>;

    Statement& cachedStatement(const std::string& sql);
    std::unique_ptr<Statement> prepare(const char* sql, int length, const char** tail);
    // Runs a bound statement to its end, collecting rows when asked; records the tables it changed.
    void run(Statement& statement, Rows* rows);
    void bind(sqlite3_stmt* statement, const Arguments& arguments);
    void checkNotSuspended() const;
    [[noreturn]] void fail(int code) const;
    static int authorize(void* context, int action, const char* first, const char* second, const char* database,
                         const char* trigger);

    sqlite3* db_ = nullptr;
    // The handle as registered for suspension; interrupts from other threads go through the registry.
    sqlite3* registered_ = nullptr;
    long busyTimeoutMilliseconds_ = 0;
    std::size_t cacheCapacity_;
    Cache cache_;
    std::unordered_map<std::string_view, Cache::iterator> index_;
    // Where the authorizer records what it sees: the statement being prepared or run.
    Statement* capture_ = nullptr;
    std::vector<TableSet> changeLevels_{TableSet{}};
};

// ":memory:" in any letter case, or a "file::memory:" URI: a private database of one connection.
bool isInMemoryPath(std::string_view path);

// The process-wide suspension of every open connection.
namespace Suspension {
void suspend();
void resume();
bool isSuspended() noexcept;
}  // namespace Suspension

}  // namespace quoril::SQLite
