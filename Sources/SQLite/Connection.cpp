#include "SQLite/Connection.hpp"

#include "SQLite/Collations.hpp"
#include "SQLite/SQLiteError.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <utility>

namespace quoril::SQLite {

namespace {

std::atomic<bool> suspended{false};

// Every open connection, so that suspension can interrupt them all. A connection leaves before it closes,
// under the same lock, so an interrupt never reaches a closed handle.
struct Registry {
    std::mutex mutex;
    std::unordered_set<sqlite3*> connections;
};
Registry& registry() {
    static auto* shared = new Registry();
    return *shared;
}

// Waits for a lock held elsewhere up to the busy timeout, but not at all while suspended.
int waitWhileBusy(void* context, int count) {
    if (suspended.load(std::memory_order_acquire)) return 0;
    static constexpr int delays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    static constexpr int delayCount = sizeof(delays) / sizeof(delays[0]);
    const auto timeoutMilliseconds = *static_cast<const long*>(context);
    long waited = 0;
    for (int i = 0; i < count; ++i) waited += delays[std::min(i, delayCount - 1)];
    if (waited >= timeoutMilliseconds) return 0;
    const long delay = std::min<long>(delays[std::min(count, delayCount - 1)], timeoutMilliseconds - waited);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return 1;
}

bool isOnlySpace(const char* text) {
    if (!text) return true;
    for (; *text; ++text) {
        if (!std::isspace(static_cast<unsigned char>(*text)) && *text != ';') return false;
    }
    return true;
}

// How the columns of a running statement become rows: the names all its rows share, and for each column
// the position of its value (npos for a column without a name).
struct ResultShape {
    std::shared_ptr<const RowColumns> columns;
    std::vector<std::size_t> positions;

    explicit ResultShape(sqlite3_stmt* statement) {
        const int count = sqlite3_column_count(statement);
        std::vector<std::string> names;
        names.reserve(static_cast<std::size_t>(count));
        positions.reserve(static_cast<std::size_t>(count));
        for (int column = 0; column < count; ++column) {
            const char* name = sqlite3_column_name(statement, column);
            if (!name) {
                positions.push_back(RowColumns::npos);
                continue;
            }
            // Columns of one name share one value.
            const auto existing = std::find(names.begin(), names.end(), name);
            positions.push_back(static_cast<std::size_t>(existing - names.begin()));
            if (existing == names.end()) names.emplace_back(name);
        }
        columns = std::make_shared<const RowColumns>(std::move(names));
    }
};

Row rowOf(sqlite3_stmt* statement, const ResultShape& shape) {
    std::vector<SQLiteValue> values(shape.columns->size());
    const int count = static_cast<int>(shape.positions.size());
    for (int column = 0; column < count; ++column) {
        const auto position = shape.positions[static_cast<std::size_t>(column)];
        if (position == RowColumns::npos) continue;
        // A later column of the same name replaces the earlier one.
        auto& value = values[position];
        switch (sqlite3_column_type(statement, column)) {
            case SQLITE_INTEGER: value = SQLiteValue::integer(sqlite3_column_int64(statement, column)); break;
            case SQLITE_FLOAT: value = SQLiteValue::real(sqlite3_column_double(statement, column)); break;
            case SQLITE_TEXT: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                value = SQLiteValue::text(std::string(text ? text : "", sqlite3_column_bytes(statement, column)));
                break;
            }
            case SQLITE_BLOB: {
                const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
                value = SQLiteValue::data(Data(bytes, bytes + sqlite3_column_bytes(statement, column)));
                break;
            }
            default: value = SQLiteValue::null(); break;
        }
    }
    return Row(shape.columns, std::move(values));
}

}  // namespace

bool isInMemoryPath(std::string_view path) {
    std::string lower(path);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower == ":memory:" || lower.starts_with("file::memory:");
}

namespace Suspension {
void suspend() {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    suspended.store(true, std::memory_order_release);
    for (auto* connection : shared.connections) sqlite3_interrupt(connection);
}
void resume() {
    suspended.store(false, std::memory_order_release);
}
bool isSuspended() noexcept {
    return suspended.load(std::memory_order_acquire);
}
}  // namespace Suspension

Connection::Connection(const Options& options)
    : cacheCapacity_(std::max<std::size_t>(options.statementCacheCapacity, 1)) {
    const int flags = (options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                      SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    const int opened = sqlite3_open_v2(options.path.c_str(), &db_, flags, nullptr);
    if (opened != SQLITE_OK) {
        const int code = db_ ? sqlite3_extended_errcode(db_) : opened;
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw SQLiteError(code, "cannot open the database");
    }
    sqlite3_extended_result_codes(db_, 1);
    const double timeout = std::isfinite(options.busyTimeout) ? std::clamp(options.busyTimeout, 0.0, 86400.0) : 0.0;
    busyTimeoutMilliseconds_ = static_cast<long>(timeout * 1000);
    sqlite3_busy_handler(db_, waitWhileBusy, &busyTimeoutMilliseconds_);
    sqlite3_set_authorizer(db_, authorize, this);
    try {
        registerCollations(db_, options.collationSequences);
        // Debian's library turns recursive triggers on by default; the schema's triggers expect them off.
        executeControl("PRAGMA foreign_keys = ON; PRAGMA recursive_triggers = OFF;");
        if (!options.readOnly && !options.inMemory) executeControl("PRAGMA journal_mode = WAL;");
    } catch (...) {
        sqlite3_close_v2(db_);
        throw;
    }
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    shared.connections.insert(db_);
    registered_ = db_;
}

Connection::~Connection() {
    try {
        close();
    } catch (...) {
        // close() already fell back to a deferred close.
    }
}

void Connection::close() {
    if (!db_) return;
    {
        auto& shared = registry();
        std::lock_guard lock(shared.mutex);
        shared.connections.erase(db_);
    }
    index_.clear();
    for (auto& entry : cache_) sqlite3_finalize(entry.second->statement);
    cache_.clear();
    // An interrupt that came as the last statement ended stays set until a statement starts: one that
    // starts with nothing running clears it, so that the checkpoint of the last close runs to the end and
    // removes the -wal file.
    sqlite3_exec(db_, "SELECT 1;", nullptr, nullptr, nullptr);
    const int closed = sqlite3_close(db_);
    if (closed != SQLITE_OK) {
        // Something still holds a statement: the handle goes once that is finalized.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw SQLiteError(closed, "cannot close the connection");
    }
    db_ = nullptr;
}

void Connection::fail(int code) const {
    throw SQLiteError(code, db_ ? sqlite3_errmsg(db_) : "");
}

void Connection::checkNotSuspended() const {
    if (!db_) throw SQLiteError(SQLITE_MISUSE, "the database is closed");
    if (Suspension::isSuspended()) throw SQLiteError(SQLITE_ABORT, "the database is suspended");
}

int Connection::authorize(void* context, int action, const char* first, const char* second, const char*, const char*) {
    auto* statement = static_cast<Connection*>(context)->capture_;
    if (!statement) return SQLITE_OK;
    const auto changeSchema = [&](const char* table) {
        statement->changesSchema = true;
        if (table) statement->writes.emplace(table);
    };
    switch (action) {
        case SQLITE_READ:
            if (first) statement->reads.emplace(first);
            break;
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
            if (first) statement->writes.emplace(first);
            break;
        case SQLITE_CREATE_TABLE:
        case SQLITE_CREATE_TEMP_TABLE:
        case SQLITE_DROP_TABLE:
        case SQLITE_DROP_TEMP_TABLE:
        case SQLITE_CREATE_VIEW:
        case SQLITE_CREATE_TEMP_VIEW:
        case SQLITE_DROP_VIEW:
        case SQLITE_DROP_TEMP_VIEW: changeSchema(first); break;
        case SQLITE_CREATE_INDEX:
        case SQLITE_CREATE_TEMP_INDEX:
        case SQLITE_DROP_INDEX:
        case SQLITE_DROP_TEMP_INDEX:
        case SQLITE_CREATE_TRIGGER:
        case SQLITE_CREATE_TEMP_TRIGGER:
        case SQLITE_DROP_TRIGGER:
        case SQLITE_DROP_TEMP_TRIGGER:
        case SQLITE_ALTER_TABLE: changeSchema(second); break;
        default: break;
    }
    return SQLITE_OK;
}

std::unique_ptr<Connection::Statement> Connection::prepare(const char* sql, int length, const char** tail) {
    auto statement = std::make_unique<Statement>();
    capture_ = statement.get();
    const int prepared = sqlite3_prepare_v2(db_, sql, length, &statement->statement, tail);
    capture_ = nullptr;
    if (prepared != SQLITE_OK) fail(prepared);
    return statement;
}

Connection::Statement& Connection::cachedStatement(const std::string& sql) {
    if (const auto found = index_.find(sql); found != index_.end()) {
        cache_.splice(cache_.begin(), cache_, found->second);
        return *found->second->second;
    }
    const char* tail = nullptr;
    auto statement = prepare(sql.c_str(), static_cast<int>(sql.size()), &tail);
    if (!statement->statement) throw SQLiteError(SQLITE_MISUSE, "empty statement");
    if (!isOnlySpace(tail)) {
        sqlite3_finalize(statement->statement);
        throw SQLiteError(SQLITE_MISUSE, "more than one statement in a cached statement");
    }
    cache_.emplace_front(sql, std::move(statement));
    index_.emplace(cache_.front().first, cache_.begin());
    // Least recently used goes first: texts built from values would otherwise grow the cache for ever.
    while (cache_.size() > cacheCapacity_) {
        auto& last = cache_.back();
        index_.erase(last.first);
        sqlite3_finalize(last.second->statement);
        cache_.pop_back();
    }
    return *cache_.front().second;
}

void Connection::bind(sqlite3_stmt* statement, const Arguments& arguments) {
    // An empty dictionary binds nothing; otherwise every parameter needs its argument, so a misspelt key
    // fails instead of binding NULL. Extra keys are ignored.
    if (arguments.empty()) return;
    const int count = sqlite3_bind_parameter_count(statement);
    for (int index = 1; index <= count; ++index) {
        const char* name = sqlite3_bind_parameter_name(statement, index);
        const auto found = name && name[0] ? arguments.find(std::string(name + 1)) : arguments.end();
        if (found == arguments.end()) {
            throw SQLiteError(SQLITE_RANGE, std::string("no argument for parameter ") + (name ? name : "?"));
        }
        const SQLiteValue& value = found->second;
        int bound = SQLITE_OK;
        switch (value.kind()) {
            case SQLiteValue::Kind::data: {
                const Data& bytes = *value.dataValue();
                // An empty blob stays a blob: a null pointer would bind NULL.
                bound = bytes.empty()
                            ? sqlite3_bind_zeroblob(statement, index, 0)
                            : sqlite3_bind_blob64(statement, index, bytes.data(), bytes.size(), SQLITE_STATIC);
                break;
            }
            case SQLiteValue::Kind::real: bound = sqlite3_bind_double(statement, index, *value.doubleValue()); break;
            case SQLiteValue::Kind::integer: bound = sqlite3_bind_int64(statement, index, *value.int64Value()); break;
            case SQLiteValue::Kind::null: bound = sqlite3_bind_null(statement, index); break;
            case SQLiteValue::Kind::text: {
                const std::string& text = *value.stringValue();
                bound = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
                break;
            }
        }
        if (bound != SQLITE_OK) fail(bound);
    }
}

void Connection::run(Statement& statement, Rows* rows) {
    struct Reset {
        Connection& connection;
        sqlite3_stmt* statement;
        ~Reset() {
            connection.capture_ = nullptr;
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    } reset{*this, statement.statement};
    // A schema change makes SQLite prepare the statement again inside step: record what it sees then too.
    capture_ = &statement;
    const auto before = sqlite3_total_changes64(db_);
    // Made at the first row, once the statement is prepared as it runs.
    std::optional<ResultShape> shape;
    for (;;) {
        const int stepped = sqlite3_step(statement.statement);
        if (stepped == SQLITE_ROW) {
            if (rows) {
                if (!shape) shape.emplace(statement.statement);
                rows->push_back(rowOf(statement.statement, *shape));
            }
            continue;
        }
        if (stepped == SQLITE_DONE) break;
        fail(stepped);
    }
    if (statement.changesSchema || sqlite3_total_changes64(db_) != before) {
        changeLevels_.back().insert(statement.writes.begin(), statement.writes.end());
    }
}

Rows Connection::read(const std::string& sql, const Arguments& arguments) {
    checkNotSuspended();
    auto& statement = cachedStatement(sql);
    Rows rows;
    try {
        bind(statement.statement, arguments);
    } catch (...) {
        sqlite3_clear_bindings(statement.statement);
        throw;
    }
    run(statement, &rows);
    return rows;
}

void Connection::write(const std::string& sql, const Arguments& arguments) {
    checkNotSuspended();
    auto& statement = cachedStatement(sql);
    try {
        bind(statement.statement, arguments);
    } catch (...) {
        sqlite3_clear_bindings(statement.statement);
        throw;
    }
    run(statement, nullptr);
}

Rows Connection::executeRaw(const std::string& sql) {
    checkNotSuspended();
    Rows rows;
    const char* next = sql.c_str();
    const char* end = next + sql.size();
    while (next < end) {
        const char* tail = nullptr;
        auto statement = prepare(next, static_cast<int>(end - next), &tail);
        next = tail;
        if (!statement->statement) continue;  // white space or a comment
        struct Finalize {
            sqlite3_stmt* statement;
            ~Finalize() { sqlite3_finalize(statement); }
        } finalize{statement->statement};
        run(*statement, &rows);
    }
    return rows;
}

void Connection::executeControl(const char* sql) {
    if (!db_) throw SQLiteError(SQLITE_MISUSE, "the database is closed");
    const int executed = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (executed != SQLITE_OK) fail(executed);
}

TableSet Connection::region(const std::string& sql) {
    checkNotSuspended();
    TableSet reads;
    const char* next = sql.c_str();
    const char* end = next + sql.size();
    while (next < end) {
        const char* tail = nullptr;
        auto statement = prepare(next, static_cast<int>(end - next), &tail);
        next = tail;
        if (!statement->statement) continue;
        sqlite3_finalize(statement->statement);
        reads.merge(statement->reads);
    }
    return reads;
}

std::int64_t Connection::schemaVersion() {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA schema_version;", -1, &statement, nullptr) != SQLITE_OK) {
        fail(sqlite3_extended_errcode(db_));
    }
    const int stepped = sqlite3_step(statement);
    const std::int64_t version = stepped == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    if (stepped != SQLITE_ROW) fail(stepped);
    return version;
}

void Connection::pushChangeLevel() {
    changeLevels_.emplace_back();
}

void Connection::releaseChangeLevel() {
    if (changeLevels_.size() < 2) return;
    auto innermost = std::move(changeLevels_.back());
    changeLevels_.pop_back();
    changeLevels_.back().merge(innermost);
}

void Connection::discardChangeLevel() {
    if (changeLevels_.size() < 2) {
        changeLevels_.back().clear();
        return;
    }
    changeLevels_.pop_back();
}

TableSet Connection::takeCommittedChanges() {
    if (!isAutocommit()) return {};
    while (changeLevels_.size() > 1) releaseChangeLevel();
    return std::exchange(changeLevels_.back(), {});
}

void Connection::discardAllChanges() {
    changeLevels_.assign(1, TableSet{});
}

bool Connection::isAutocommit() const {
    return db_ && sqlite3_get_autocommit(db_) != 0;
}

void Connection::interrupt() {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    if (registered_ && shared.connections.contains(registered_)) sqlite3_interrupt(registered_);
}

void Connection::releaseMemory() {
    if (db_) sqlite3_db_release_memory(db_);
}

}  // namespace quoril::SQLite
