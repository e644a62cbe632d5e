#include "SQLite/SQLiteDatabase.hpp"

#include "Platform/Log/Logger.hpp"
#include "Platform/Reactive/Map.hpp"
#include "SQLite/ConnectionPool.hpp"
#include "SQLite/CrossProcessChangeNotifier.hpp"
#include "SQLite/SQLitePublisher.hpp"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cxxabi.h>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace quoril::SQLite {

const std::string SQLiteDatabase::suspendNotification = "app.velmora.sqlite.suspend";
const std::string SQLiteDatabase::resumeNotification = "app.velmora.sqlite.resume";
const std::string SQLiteDatabase::unicodeCompare = "unicodeCompare";
const std::string SQLiteDatabase::caseInsensitiveCompare = "caseInsensitiveCompare";
const std::string SQLiteDatabase::localizedCaseInsensitiveCompare = "localizedCaseInsensitiveCompare";
const std::string SQLiteDatabase::localizedCompare = "localizedCompare";
const std::string SQLiteDatabase::localizedStandardCompare = "localizedStandardCompare";

namespace {

const Logger& sqliteLog() {
    static const Logger logger("app.velmora.sqlite", "sqlite");
    return logger;
}

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SQLiteError& sqliteError) {
        std::string text = sqliteError.description();
        if (const auto reason = sqliteError.userInfo().find("reason"); reason != sqliteError.userInfo().end()) {
            text += " (" + reason->second + ")";
        }
        return text;
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
        return "unknown error";
    }
}

// A new database file is made readable by its owner only, whatever the umask; SQLite gives its log and
// shared-memory files the same mode.
void createPrivateFile(const std::string& path) {
    if (path.starts_with("file:")) return;
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) return;  // it exists, or SQLite reports why it cannot be made
    ::fchmod(descriptor, 0600);
    ::close(descriptor);
}

std::filesystem::path parentDirectory(const std::string& path) {
    std::string filePath = path;
    if (filePath.starts_with("file://")) filePath.erase(0, 7);
    const auto parent = std::filesystem::path(filePath).parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

struct Observer {
    TableSet region;
    std::function<void()> onChange;
};

bool intersects(const TableSet& left, const TableSet& right) {
    auto a = left.begin();
    auto b = right.begin();
    while (a != left.end() && b != right.end()) {
        if (*a < *b) {
            ++a;
        } else if (*b < *a) {
            ++b;
        } else {
            return true;
        }
    }
    return false;
}

// The handle a transaction block receives: statements run on the writer inside the open transaction, and
// a nested transaction is a savepoint.
class DatabaseProxy final : public DatabaseProtocol {
public:
    explicit DatabaseProxy(Connection& connection, int depth = 0) : connection_(connection), depth_(depth) {}

protected:
    Rows readRows(const std::string& sql, const Arguments& arguments) override {
        try {
            return connection_.read(sql, arguments);
        } catch (...) {
            logStep("read", sql);
            throw;
        }
    }
    void writeStatement(const std::string& sql, const Arguments& arguments) override {
        try {
            connection_.write(sql, arguments);
        } catch (...) {
            logStep("write", sql);
            throw;
        }
    }
    Rows executeRaw(const std::string& sql) override {
        try {
            return connection_.executeRaw(sql);
        } catch (...) {
            logStep("execute", sql);
            throw;
        }
    }
    void transaction(const std::function<void(DatabaseProtocol&)>& block) override {
        // Named by depth, so that the three statements of each level are prepared once and then taken from the
        // statement cache. A name may repeat on SQLite's stack (a savepoint rolled back stays there until its
        // parent ends), and ROLLBACK TO and RELEASE take the newest of the name: always this level's own.
        const std::string name = "nested_" + std::to_string(depth_ + 1);
        writeStatement("SAVEPOINT " + name + ";", {});
        connection_.pushChangeLevel();
        // A failed rollback throws its own error in place of the block's.
        const auto rollBack = [&] {
            writeStatement("ROLLBACK TO SAVEPOINT " + name + ";", {});
            connection_.discardChangeLevel();
        };
        try {
            DatabaseProxy nested(connection_, depth_ + 1);
            block(nested);
        } catch (...) {
            rollBack();
            throw;
        }
        try {
            writeStatement("RELEASE SAVEPOINT " + name + ";", {});
        } catch (...) {
            rollBack();
            throw;
        }
        connection_.releaseChangeLevel();
    }

private:
    static void logStep(std::string_view event, const std::string& sql) {
        sqliteLog().error(event, {logPrivate("sql", sql), logPrivate("error", describe(std::current_exception()))});
    }

    Connection& connection_;
    const int depth_;
};

}  // namespace

std::string publisherTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? demangled.get() : type.name();
}

void logPublisherFailure(const std::string& sql, const std::string& typeName, const std::exception_ptr& error) {
    if (sql.empty()) {
        sqliteLog().error("publisher", {logPublic("type", typeName), logPrivate("error", describe(error))});
        return;
    }
    sqliteLog().error("publisher",
                      {logPrivate("sql", sql), logPublic("type", typeName), logPrivate("error", describe(error))});
}

SQLiteVersion parseSQLiteVersion(const Rows& rows) {
    const std::string* text = rows.empty() ? nullptr : [&]() -> const std::string* {
        const auto found = rows.front().find("version");
        return found == rows.front().end() ? nullptr : found->second.stringValue();
    }();
    if (!text) {
        sqliteLog().error("version", {logPublic("error", "missing version key")});
        throw SQLiteError(SQLiteError::error.rawValue(), "missing version");
    }
    std::string_view trimmed(*text);
    while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.front()))) trimmed.remove_prefix(1);
    while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back()))) trimmed.remove_suffix(1);
    std::vector<std::int64_t> numbers;
    for (std::size_t start = 0;;) {
        const auto dot = trimmed.find('.', start);
        auto piece = trimmed.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (piece.starts_with('+')) piece.remove_prefix(1);
        std::int64_t number = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
        if (!piece.empty() && error == std::errc() && end == piece.data() + piece.size()) numbers.push_back(number);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (numbers.size() != 3) {
        sqliteLog().error("version", {logPublic("error", "incorrect number of components")});
        throw SQLiteError(SQLiteError::error.rawValue(), "malformed version");
    }
    return SQLiteVersion{numbers[0], numbers[1], numbers[2]};
}

void checkSQLiteVersion(const SQLiteVersion& version) {
    const auto parts = std::tie(version.major, version.minor, version.patch);
    const std::int64_t lowest[] = {3, 24, 0};
    const std::int64_t beyond[] = {4, 0, 0};
    if (parts >= std::tie(lowest[0], lowest[1], lowest[2]) && parts < std::tie(beyond[0], beyond[1], beyond[2])) return;
    sqliteLog().error("version", {logPublic("error", "unsupported"), logPublic("major", version.major),
                                  logPublic("minor", version.minor), logPublic("patch", version.patch)});
    throw SQLiteError(SQLiteError::error.rawValue(), "unsupported SQLite version");
}

std::string SQLiteVersion::text() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

struct SQLiteDatabase::Private {
    CollationSequences collationSequences;
    std::shared_ptr<PassthroughSubject<Event, Never>> localChanges = PassthroughSubject<Event, Never>::make();

    std::mutex observersMutex;
    std::uint64_t lastObservation = 0;
    std::unordered_map<std::uint64_t, std::shared_ptr<const Observer>> observers;

    // The tables each query reads, by SQL text; bounded, and forgotten when the schema changes.
    std::mutex regionsMutex;
    std::int64_t regionsSchemaVersion = -1;
    std::unordered_map<std::string, TableSet> regions;
};

SQLiteDatabase::SQLiteDatabase()
    : triggerObservers_(PassthroughSubject<Event, Never>::make()),
      publisherQueue_(makeSerialQueue("app.velmora.sqlite.publisher-queue")),
      private_(std::make_unique<Private>()) {}

SQLiteDatabase::~SQLiteDatabase() {
    if (changeNotifier_) changeNotifier_->stop();
}

std::shared_ptr<SQLiteDatabase> SQLiteDatabase::makeShared(const std::string& path, double busyTimeout,
                                                           CollationSequences collationSequences,
                                                           std::shared_ptr<Scheduler> remoteChangeScheduler) {
    if (path == ":memory:") throw SQLiteError(SQLiteError::ioerr.rawValue(), "a shared database needs a file");
    DirectoryLock coordinated(parentDirectory(path));
    createPrivateFile(path);
    return openDatabase(path, busyTimeout, std::move(collationSequences), std::move(remoteChangeScheduler));
}

std::shared_ptr<SQLiteDatabase> SQLiteDatabase::open(const std::string& path, double busyTimeout,
                                                     CollationSequences collationSequences,
                                                     std::shared_ptr<Scheduler> remoteChangeScheduler) {
    if (!isInMemoryPath(path)) createPrivateFile(path);
    return openDatabase(path, busyTimeout, std::move(collationSequences), std::move(remoteChangeScheduler));
}

std::shared_ptr<SQLiteDatabase> SQLiteDatabase::openDatabase(const std::string& path, double busyTimeout,
                                                             CollationSequences collationSequences,
                                                             std::shared_ptr<Scheduler> remoteChangeScheduler) {
    auto database = std::shared_ptr<SQLiteDatabase>(new SQLiteDatabase());
    database->path_ = path;
    database->private_->collationSequences = std::move(collationSequences);
    const bool inMemory = isInMemoryPath(path);
    Connection::Options options;
    options.path = path;
    options.inMemory = inMemory;
    options.busyTimeout = busyTimeout;
    options.collationSequences = &database->private_->collationSequences;
    const auto readers = std::max<std::size_t>(6, std::thread::hardware_concurrency());
    database->pool_ = std::make_unique<ConnectionPool>(std::move(options), inMemory, readers);

    const auto version = parseSQLiteVersion(database->read("SELECT sqlite_version() AS version;"));
    database->sqliteVersion_ = version.text();
    std::weak_ptr<SQLiteDatabase> weak = database;
    database->changeNotifier_ = CrossProcessChangeNotifier::make(
        path, database->localChanges(),
        [weak] {
            if (auto self = weak.lock()) self->touch();
        },
        std::move(remoteChangeScheduler));
    checkSQLiteVersion(version);
    if (!database->enforcesForeignKeyConstraints()) {
        throw SQLiteError(SQLiteError::internal.rawValue(), "foreign keys are not enforced");
    }
    database->changeNotifier_->start();
    return database;
}

bool SQLiteDatabase::isInMemory() const {
    return pool_->isSerialized();
}

void SQLiteDatabase::logFailure(std::string_view event, const std::string& sql, const std::exception_ptr& error) {
    sqliteLog().error(event, {logPrivate("sql", sql), logPrivate("error", describe(error))});
}

// Statements.

Rows SQLiteDatabase::readRows(const std::string& sql, const Arguments& arguments) {
    Rows rows;
    try {
        pool_->read([&](Connection& connection) { rows = connection.read(sql, arguments); });
    } catch (...) {
        logFailure("read", sql, std::current_exception());
        throw;
    }
    return rows;
}

void SQLiteDatabase::writeStatement(const std::string& sql, const Arguments& arguments) {
    TableSet changes;
    try {
        pool_->write([&](Connection& connection) {
            try {
                connection.write(sql, arguments);
            } catch (...) {
                changes = connection.takeCommittedChanges();
                throw;
            }
            changes = connection.takeCommittedChanges();
        });
    } catch (...) {
        logFailure("write", sql, std::current_exception());
        committed(std::move(changes));
        throw;
    }
    committed(std::move(changes));
}

Rows SQLiteDatabase::executeRaw(const std::string& sql) {
    Rows rows;
    TableSet changes;
    try {
        pool_->write([&](Connection& connection) {
            try {
                rows = connection.executeRaw(sql);
            } catch (...) {
                // Statements before the failing one may have committed on their own.
                changes = connection.takeCommittedChanges();
                logFailure("execute", sql, std::current_exception());
                throw;
            }
            changes = connection.takeCommittedChanges();
        });
    } catch (...) {
        logFailure("execute", sql, std::current_exception());
        committed(std::move(changes));
        throw;
    }
    committed(std::move(changes));
    return rows;
}

void SQLiteDatabase::transaction(const std::function<void(DatabaseProtocol&)>& block) {
    try {
        inWriteTransaction(block);
    } catch (...) {
        sqliteLog().error("in-transaction", {logPrivate("error", describe(std::current_exception()))});
        throw;
    }
}

void SQLiteDatabase::inWriteTransaction(const std::function<void(DatabaseProtocol&)>& block) {
    TableSet changes;
    pool_->write([&](Connection& connection) {
        connection.executeRaw("BEGIN IMMEDIATE;");
        try {
            DatabaseProxy proxy(connection);
            block(proxy);
            connection.executeControl("COMMIT;");
        } catch (...) {
            if (!connection.isAutocommit()) {
                try {
                    connection.executeControl("ROLLBACK;");
                } catch (...) {
                    // The block's error is the one to report; SQLite ends the transaction on close at worst.
                }
            }
            connection.discardAllChanges();
            throw;
        }
        changes = connection.takeCommittedChanges();
    });
    committed(std::move(changes));
}

// Observation.

void SQLiteDatabase::committed(TableSet changes) {
    if (changes.empty()) return;
    std::vector<std::shared_ptr<const Observer>> affected;
    {
        std::lock_guard lock(private_->observersMutex);
        for (const auto& [id, observer] : private_->observers) {
            if (intersects(observer->region, changes)) affected.push_back(observer);
        }
    }
    for (const auto& observer : affected) observer->onChange();
    private_->localChanges->send(Event{});
}

TableSet SQLiteDatabase::region(const std::string& sql) {
    TableSet result;
    pool_->read([&](Connection& connection) {
        const auto version = connection.schemaVersion();
        {
            std::lock_guard lock(private_->regionsMutex);
            if (version != private_->regionsSchemaVersion) {
                private_->regions.clear();
                private_->regionsSchemaVersion = version;
            }
            if (const auto found = private_->regions.find(sql); found != private_->regions.end()) {
                result = found->second;
                return;
            }
        }
        result = connection.region(sql);
        std::lock_guard lock(private_->regionsMutex);
        // Texts with inlined values are endless: start over rather than grow for ever.
        if (private_->regions.size() >= 512) private_->regions.clear();
        private_->regions.emplace(sql, result);
    });
    return result;
}

std::uint64_t SQLiteDatabase::observe(TableSet region, std::function<void()> onChange) {
    auto observer = std::make_shared<const Observer>(Observer{std::move(region), std::move(onChange)});
    std::lock_guard lock(private_->observersMutex);
    const auto id = ++private_->lastObservation;
    private_->observers.emplace(id, std::move(observer));
    return id;
}

void SQLiteDatabase::stopObserving(std::uint64_t observation) {
    std::shared_ptr<const Observer> removed;
    std::lock_guard lock(private_->observersMutex);
    if (const auto found = private_->observers.find(observation); found != private_->observers.end()) {
        removed = std::move(found->second);
        private_->observers.erase(found);
    }
}

AnyPublisher<Event, Never> SQLiteDatabase::localChanges() const {
    return AnyPublisher<Event, Never>(private_->localChanges);
}

AnyPublisher<std::shared_ptr<const Rows>> SQLiteDatabase::sharedPublisher(const std::string& sql,
                                                                          const Arguments& arguments) {
    auto query = SQLitePublisher::make(shared_from_this(), sql, arguments);
    return loggingFailures(AnyPublisher<std::shared_ptr<const Rows>>(std::move(query)), sql,
                           publisherTypeName(typeid(SQLitePublisher)));
}

AnyPublisher<Rows> SQLiteDatabase::publisher(const std::string& sql, const Arguments& arguments) {
    return sharedPublisher(sql, arguments) | map([](const std::shared_ptr<const Rows>& rows) { return *rows; });
}

void SQLiteDatabase::touch() {
    triggerObservers_->send(Event{});
}

// Asynchronous forms and one-shot publishers.

Task<void> SQLiteDatabase::onBlockingThread(std::function<void()> work) {
    auto body = [work = std::move(work)](CheckedThrowingContinuation<void> continuation) mutable {
        globalPool()->post([work = std::move(work), continuation]() mutable {
            try {
                work();
            } catch (...) {
                continuation.resumeThrowing(std::current_exception());
                return;
            }
            continuation.resume();
        });
    };
    co_await withCheckedThrowingContinuation<void>(body);
}

Task<Rows> SQLiteDatabase::readAsync(std::string sql, Arguments arguments) {
    auto self = shared_from_this();
    auto rows = std::make_shared<Rows>();
    std::function<void()> work = [self, rows, sql, arguments = std::move(arguments)] {
        *rows = self->read(sql, arguments);
    };
    try {
        co_await onBlockingThread(std::move(work));
    } catch (...) {
        logFailure("read", sql, std::current_exception());
        throw;
    }
    co_return std::move(*rows);
}

Task<void> SQLiteDatabase::writeAsync(std::string sql, Arguments arguments) {
    auto self = shared_from_this();
    std::function<void()> work = [self, sql, arguments = std::move(arguments)] {
        self->inWriteTransaction([&](DatabaseProtocol& database) { database.write(sql, arguments); });
    };
    try {
        co_await onBlockingThread(std::move(work));
    } catch (...) {
        logFailure("write", sql, std::current_exception());
        throw;
    }
}

Task<Rows> SQLiteDatabase::executeAsync(std::string sql) {
    auto self = shared_from_this();
    auto rows = std::make_shared<Rows>();
    std::function<void()> work = [self, rows, sql] { *rows = self->execute(sql); };
    try {
        co_await onBlockingThread(std::move(work));
    } catch (...) {
        logFailure("execute", sql, std::current_exception());
        throw;
    }
    co_return std::move(*rows);
}

AnyPublisher<Rows> SQLiteDatabase::readPublisher(std::string sql, Arguments arguments) {
    auto self = shared_from_this();
    std::function<Rows()> work = [self, sql, arguments = std::move(arguments)] { return self->read(sql, arguments); };
    return loggingFailures(oneShot(std::move(work)), std::move(sql), publisherTypeName(typeid(OneShotPublisher<Rows>)));
}

AnyPublisher<Event> SQLiteDatabase::writePublisher(std::string sql, Arguments arguments) {
    auto self = shared_from_this();
    std::function<Event()> work = [self, sql, arguments = std::move(arguments)] {
        self->inWriteTransaction([&](DatabaseProtocol& database) { database.write(sql, arguments); });
        return Event{};
    };
    return loggingFailures(oneShot(std::move(work)), std::move(sql),
                           publisherTypeName(typeid(OneShotPublisher<Event>)));
}

// Introspection, pragmas and maintenance.

std::vector<std::string> SQLiteDatabase::tables() {
    std::vector<std::string> names;
    for (const auto& row : execute("SELECT * FROM sqlite_master WHERE type='table';")) {
        if (auto name = optionalValue<std::string>(row, "tbl_name")) names.push_back(std::move(*name));
    }
    return names;
}

std::vector<std::string> SQLiteDatabase::columns(const std::string& table) {
    const std::string sql =
        "SELECT DISTINCT ti.name AS name, ti.pk AS pk\n    FROM sqlite_master AS m, pragma_table_info(m.name) as ti\n"
        "    WHERE m.type='table'\n    AND m.name=" +
        sqlLiteral(table) + ";";
    std::vector<std::string> names;
    for (const auto& row : execute(sql)) {
        if (auto name = optionalValue<std::string>(row, "name")) names.push_back(std::move(*name));
    }
    return names;
}

bool SQLiteDatabase::isCompileOptionEnabled(const std::string& name) const {
    return sqlite3_compileoption_used(name.c_str()) != 0;
}

bool SQLiteDatabase::supportsPreupdateHook() const {
    return isCompileOptionEnabled("SQLITE_ENABLE_PREUPDATE_HOOK");
}

bool SQLiteDatabase::supportsJSON() {
    if (isCompileOptionEnabled("SQLITE_ENABLE_JSON1")) return true;
    try {
        const auto version = parseSQLiteVersion(execute("SELECT sqlite_version() AS version;"));
        return std::tie(version.major, version.minor) > std::make_tuple(3, 37);
    } catch (...) {
        return false;
    }
}

namespace {
std::optional<std::int64_t> firstInteger(const Rows& rows, std::string_view column) {
    if (rows.empty()) return std::nullopt;
    return optionalValue<std::int64_t>(rows.front(), column);
}
}  // namespace

std::int64_t SQLiteDatabase::userVersion() {
    try {
        return firstInteger(execute("PRAGMA user_version;"), "user_version").value_or(0);
    } catch (...) {
        return 0;
    }
}

void SQLiteDatabase::setUserVersion(std::int64_t version) {
    try {
        execute("PRAGMA user_version = " + std::to_string(version) + ";");
    } catch (...) {
    }
}

bool SQLiteDatabase::enforcesForeignKeyConstraints() {
    try {
        return firstInteger(execute("PRAGMA foreign_keys;"), "foreign_keys").value_or(0) != 0;
    } catch (...) {
        return false;
    }
}

void SQLiteDatabase::setEnforcesForeignKeyConstraints(bool enforces) {
    try {
        pool_->barrier([&](Connection& writer) {
            writer.executeControl(enforces ? "PRAGMA foreign_keys = ON;" : "PRAGMA foreign_keys = OFF;");
        });
    } catch (...) {
    }
}

SQLiteDatabase::AutoVacuumMode SQLiteDatabase::autoVacuumMode() {
    try {
        const auto mode = firstInteger(execute("PRAGMA auto_vacuum;"), "auto_vacuum");
        if (mode == 1) return AutoVacuumMode::full;
        if (mode == 2) return AutoVacuumMode::incremental;
    } catch (...) {
    }
    return AutoVacuumMode::none;
}

void SQLiteDatabase::setAutoVacuumMode(AutoVacuumMode mode) {
    try {
        execute("PRAGMA auto_vacuum = " + std::to_string(static_cast<int>(mode)) + ";");
    } catch (...) {
    }
}

void SQLiteDatabase::incrementalVacuum(std::optional<std::int64_t> pages) {
    execute(pages ? "PRAGMA incremental_vacuum(" + std::to_string(*pages) + ");" : "PRAGMA incremental_vacuum;");
}

void SQLiteDatabase::vacuum(const std::optional<std::string>& into) {
    const std::string sql = into ? "VACUUM INTO " + sqlLiteral(*into) + ";" : "VACUUM;";
    try {
        pool_->write([&](Connection& writer) { writer.executeRaw(sql); });
    } catch (...) {
        sqliteLog().error("vacuum", {logPrivate("error", describe(std::current_exception()))});
        throw;
    }
}

void SQLiteDatabase::truncate() {
    const auto checkpoint = [this] {
        const std::string sql = "PRAGMA wal_checkpoint(TRUNCATE);";
        const auto run = [&](Connection& writer) {
            try {
                writer.executeRaw(sql);
            } catch (...) {
                logFailure("execute", sql, std::current_exception());
                throw;
            }
        };
        if (pool_->isSerialized()) {
            pool_->write(run);
        } else {
            pool_->barrier(run);
        }
    };
    if (path_ == ":memory:") {
        checkpoint();
        return;
    }
    DirectoryLock coordinated(parentDirectory(path_));
    checkpoint();
}

void SQLiteDatabase::close() {
    if (changeNotifier_) changeNotifier_->stop();
    if (path_ == ":memory:") {
        pool_->close();
        return;
    }
    DirectoryLock coordinated(parentDirectory(path_));
    pool_->close();
}

void SQLiteDatabase::releaseMemory() {
    pool_->releaseMemory();
}

void SQLiteDatabase::releaseMemoryEventually() {
    globalPool()->post([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            try {
                self->releaseMemory();
            } catch (...) {
                // Closed in the meantime: nothing to release.
            }
        }
    });
}

void SQLiteDatabase::suspend() {
    Suspension::suspend();
}

void SQLiteDatabase::resume() {
    Suspension::resume();
}

}  // namespace quoril::SQLite
