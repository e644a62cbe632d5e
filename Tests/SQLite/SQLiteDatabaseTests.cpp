#include "SQLiteTestSupport.hpp"
#include "Support/TemporaryDirectory.hpp"

#include "Platform/Log/Logger.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

namespace quoril::SQLite {
namespace {

using testing::openInMemory;

struct Person {
    std::int64_t id;
    std::string name;
    static Person fromRow(const Row& row) { return {value<std::int64_t>(row, "id"), value<std::string>(row, "name")}; }
};

Rows rowsOf(std::initializer_list<std::pair<const char*, SQLiteValue>> entries) {
    Row row;
    for (const auto& [key, value] : entries) row.emplace(key, value);
    return {row};
}

template <typename Body>
std::int32_t errorCodeOf(Body&& body) {
    try {
        body();
    } catch (const SQLiteError& error) {
        return error.rawValue();
    }
    return 0;
}

class SQLiteDatabaseTests : public ::testing::Test {
protected:
    void SetUp() override {
        database = openInMemory();
        database->execute("CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, photo BLOB);");
    }
    std::int64_t count() {
        return value<std::int64_t>(database->read("SELECT count(*) AS n FROM people;").front(), "n");
    }

    std::shared_ptr<SQLiteDatabase> database;
};

TEST_F(SQLiteDatabaseTests, NamedArgumentsBindByParameterAndIgnoreExtraKeys) {
    database->write("INSERT INTO people(id, name, photo) VALUES (:id, :name, :photo);",
                    {{"id", SQLiteValue::integer(1)},
                     {"name", SQLiteValue::text("Ada")},
                     {"photo", SQLiteValue::data({})},
                     {"unused", SQLiteValue::text("ignored")}});
    const auto rows = database->read("SELECT name AS who, photo, typeof(photo) AS kind FROM people WHERE id = :id;",
                                     {{"id", SQLiteValue::integer(1)}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("who"), SQLiteValue::text("Ada"));
    EXPECT_EQ(rows[0].at("kind"), SQLiteValue::text("blob"));  // an empty blob is not NULL
    EXPECT_EQ(database->read<Person>("SELECT id, name FROM people;").front().name, "Ada");

    // A misspelt key fails loudly rather than binding NULL; an empty dictionary binds nothing.
    EXPECT_EQ(errorCodeOf([&] {
                  database->read("SELECT * FROM people WHERE id = :id;", {{"ids", SQLiteValue::integer(1)}});
              }),
              SQLiteError::range.rawValue());
    EXPECT_TRUE(database->read("SELECT * FROM people WHERE id = :id;").empty());
    database->write(
        "INSERT INTO people(id, name, photo) VALUES (:id, :name, :photo);",
        {{"id", SQLiteValue::integer(2)}, {"name", SQLiteValue::text("Bo")}, {"photo", SQLiteValue::null()}});
    EXPECT_EQ(database->read("SELECT photo FROM people WHERE id = 2;").front().at("photo"), SQLiteValue::null());
}

TEST_F(SQLiteDatabaseTests, DuplicateColumnNamesKeepTheLaterValue) {
    EXPECT_EQ(database->read("SELECT 1 AS id, 2 AS id;"), rowsOf({{"id", SQLiteValue::integer(2)}}));
}

TEST_F(SQLiteDatabaseTests, RowsReadByNameInColumnOrderAndOutliveTheirStatement) {
    // Narrow and wide results (wide ones look names up by hash): every name found, absent ones not.
    for (const int width : {3, 20}) {
        SCOPED_TRACE(width);
        std::string sql = "SELECT ";
        for (int column = 0; column < width; ++column) {
            sql += (column ? ", " : "") + std::to_string(column) + " AS c" + std::to_string(column);
        }
        sql += ", 'last' AS c0 FROM (SELECT 1 UNION ALL SELECT 2);";
        const auto rows = database->read(sql);
        ASSERT_EQ(rows.size(), 2u);
        const auto& row = rows.front();
        EXPECT_EQ(row.size(), static_cast<std::size_t>(width));
        EXPECT_EQ(row.at("c0"), SQLiteValue::text("last"));
        for (int column = 1; column < width; ++column) {
            EXPECT_EQ(row.at("c" + std::to_string(column)), SQLiteValue::integer(column));
        }
        EXPECT_FALSE(row.contains("c" + std::to_string(width)));
        EXPECT_FALSE(row.contains("C1"));
        EXPECT_EQ(row.find("missing"), row.end());
        int position = 0;
        for (const auto& [name, value] : row) EXPECT_EQ(name, "c" + std::to_string(position++));
        EXPECT_EQ(rows[0], rows[1]);
    }

    // Each run reads the columns as the statement has them then; rows already read keep theirs.
    database->write("INSERT INTO people(id, name) VALUES (1, 'Ada');");
    const auto before = database->read("SELECT * FROM people;");
    database->execute("ALTER TABLE people ADD COLUMN age INTEGER DEFAULT 7;");
    const auto after = database->read("SELECT * FROM people;");
    database->close();
    database.reset();
    EXPECT_EQ(before, rowsOf({{"id", SQLiteValue::integer(1)},
                              {"name", SQLiteValue::text("Ada")},
                              {"photo", SQLiteValue::null()}}));
    EXPECT_EQ(after.front().at("age"), SQLiteValue::integer(7));
    EXPECT_EQ(after.front().size(), 4u);
}

TEST_F(SQLiteDatabaseTests, FailuresCarryExtendedCodesAndAreLogged) {
    LogCapture log;
    database->write("INSERT INTO people(name) VALUES ('Ada');");
    EXPECT_EQ(errorCodeOf([&] { database->write("INSERT INTO people(name) VALUES ('Ada');"); }), 2067);
    EXPECT_EQ(log.records().size(), 1u);
    EXPECT_TRUE(log.contains("write"));

    LogCapture rawLog;
    EXPECT_EQ(errorCodeOf([&] { database->execute("INSERT INTO missing VALUES (1);"); }),
              SQLiteError::error.rawValue());
    EXPECT_EQ(rawLog.records().size(), 2u);  // by the step and by the operation
}

TEST_F(SQLiteDatabaseTests, TransactionsCommitRollBackAndNestAsSavepoints) {
    // Two autocommitted writes: the first stays when the second fails.
    database->write("INSERT INTO people(name) VALUES ('Ada');");
    EXPECT_THROW(database->write("INSERT INTO people(name) VALUES ('Ada');"), SQLiteError);
    EXPECT_EQ(count(), 1);

    // The same inside one transaction leave nothing.
    EXPECT_THROW(database->inTransaction([](DatabaseProtocol& db) {
        db.write("INSERT INTO people(name) VALUES ('Bo');");
        db.write("INSERT INTO people(name) VALUES ('Bo');");
    }),
                 SQLiteError);
    EXPECT_EQ(count(), 1);

    // A failed nested transaction rolls back only its own work when the outer block catches.
    const auto result = database->inTransaction([](DatabaseProtocol& db) {
        db.write("INSERT INTO people(name) VALUES ('Cy');");
        try {
            db.inTransaction([](DatabaseProtocol& nested) {
                nested.write("INSERT INTO people(name) VALUES ('Di');");
                throw std::runtime_error("nested");
            });
        } catch (const std::runtime_error&) {
        }
        return db.inTransaction([](DatabaseProtocol& nested) {
            nested.write("INSERT INTO people(name) VALUES ('Ed');");
            return 42;
        });
    });
    EXPECT_EQ(result, 42);
    const auto names =
        database->read("SELECT group_concat(name, ',') AS names FROM (SELECT name FROM people ORDER BY id);");
    EXPECT_EQ(names.front().at("names"), SQLiteValue::text("Ada,Cy,Ed"));

    // The block's own error comes out unchanged.
    EXPECT_THROW(database->inTransaction([](DatabaseProtocol&) { throw std::logic_error("mine"); }), std::logic_error);
}

TEST_F(SQLiteDatabaseTests, SynchronousCallsFromInsideABlockFailInsteadOfDeadlocking) {
    database->inTransaction([&](DatabaseProtocol& db) {
        EXPECT_EQ(errorCodeOf([&] { database->read("SELECT 1;"); }), SQLiteError::misuse.rawValue());
        EXPECT_EQ(errorCodeOf([&] { database->inTransaction([](DatabaseProtocol&) {}); }),
                  SQLiteError::misuse.rawValue());
        db.write("INSERT INTO people(name) VALUES ('Ada');");  // the handle still works
    });
    EXPECT_EQ(count(), 1);

    quoril::testing::TemporaryDirectory directory;
    auto file = SQLiteDatabase::open((directory.path() / "pool.db").string(), 5, {});
    file->execute("CREATE TABLE t(x);");
    file->inTransaction([&](DatabaseProtocol&) {
        EXPECT_EQ(errorCodeOf([&] { file->read("SELECT * FROM t;"); }), SQLiteError::misuse.rawValue());
    });
    // Another thread is no caller from inside: it simply waits for the writer.
    file->inTransaction([&](DatabaseProtocol& db) {
        db.write("INSERT INTO t VALUES (1);");
        std::thread reader([&] { EXPECT_TRUE(file->read("SELECT * FROM t;").empty()); });
        reader.join();
    });
    EXPECT_EQ(file->read("SELECT * FROM t;").size(), 1u);
}

TEST_F(SQLiteDatabaseTests, SuspensionInterruptsRunningStatementsAndRefusesNewOnes) {
    testing::Inbox<bool> entered;
    testing::Inbox<bool> suspended;
    CollationSequences collations{{"waiting", [&](std::string_view left, std::string_view right) {
                                       entered.put(true);
                                       suspended.waitForCount(1);
                                       return left < right   ? ComparisonResult::orderedAscending
                                              : left > right ? ComparisonResult::orderedDescending
                                                             : ComparisonResult::orderedSame;
                                   }}};
    auto slow = SQLiteDatabase::open(":memory:", 5, collations);
    std::int32_t code = 0;
    std::thread running([&] {
        code = errorCodeOf([&] {
            slow->read(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                "SELECT max(CAST(i AS TEXT) COLLATE waiting) FROM n;");
        });
    });
    ASSERT_TRUE(entered.waitForCount(1));
    SQLiteDatabase::suspend();
    suspended.put(true);
    running.join();
    EXPECT_TRUE(SQLiteError(code).isInterrupt()) << code;

    EXPECT_EQ(errorCodeOf([&] { database->read("SELECT 1;"); }), SQLiteError::abort.rawValue());
    EXPECT_EQ(errorCodeOf([&] { database->inTransaction([](DatabaseProtocol&) {}); }), SQLiteError::abort.rawValue());
    SQLiteDatabase::resume();
    EXPECT_EQ(database->read("SELECT 1 AS one;").size(), 1u);
}

TEST_F(SQLiteDatabaseTests, PragmasAndIntrospection) {
    EXPECT_TRUE(database->enforcesForeignKeyConstraints());
    EXPECT_EQ(database->read("PRAGMA recursive_triggers;").front().at("recursive_triggers"), SQLiteValue::integer(0));
    database->setUserVersion(63);
    EXPECT_EQ(database->userVersion(), 63);
    database->setEnforcesForeignKeyConstraints(false);
    EXPECT_FALSE(database->enforcesForeignKeyConstraints());
    database->setEnforcesForeignKeyConstraints(true);
    database->setAutoVacuumMode(SQLiteDatabase::AutoVacuumMode::incremental);
    database->execute("VACUUM;");
    EXPECT_EQ(database->autoVacuumMode(), SQLiteDatabase::AutoVacuumMode::incremental);
    database->incrementalVacuum(5);
    database->incrementalVacuum(std::nullopt);
    EXPECT_EQ(database->tables(), std::vector<std::string>{"people"});
    EXPECT_EQ(database->columns("people"), (std::vector<std::string>{"id", "name", "photo"}));
    EXPECT_TRUE(database->columns("missing").empty());
    EXPECT_TRUE(database->columns("x' OR '1'='1").empty());  // a quote stays inside the literal
    EXPECT_TRUE(database->supportsJSON());
    EXPECT_EQ(database->sqliteVersion().substr(0, 2), "3.");
}

TEST(SQLiteVersionTests, ParsesAndChecksTheLibraryVersion) {
    const auto parse = [](const char* text) {
        return parseSQLiteVersion(rowsOf({{"version", SQLiteValue::text(text)}}));
    };
    EXPECT_EQ(parse(" 3.24.0\n").text(), "3.24.0");
    EXPECT_NO_THROW(checkSQLiteVersion(parse(" 3.24.0\n")));
    EXPECT_EQ(parse("3.45.x.1").text(), "3.45.1");
    EXPECT_EQ(parse("+3.45.-1").text(), "3.45.-1");
    EXPECT_THROW(checkSQLiteVersion(parse("3.23.9")), SQLiteError);
    EXPECT_THROW(checkSQLiteVersion(parse("4.0.0")), SQLiteError);
    LogCapture log;
    EXPECT_THROW(parse("3.45"), SQLiteError);
    EXPECT_TRUE(log.contains("incorrect number of components"));
    EXPECT_THROW(parseSQLiteVersion({}), SQLiteError);
    EXPECT_THROW(parseSQLiteVersion(rowsOf({{"version", SQLiteValue::integer(3)}})), SQLiteError);
}

TEST(SQLiteDatabaseOpeningTests, FilesAreSharedPrivatelyAndMemoryIsNot) {
    EXPECT_EQ(errorCodeOf([] { SQLiteDatabase::makeShared(":memory:", 1, {}); }), SQLiteError::ioerr.rawValue());
    auto memory = SQLiteDatabase::open(":MEMORY:", 5, {});
    EXPECT_TRUE(memory->isInMemory());

    quoril::testing::TemporaryDirectory directory;
    const auto path = (directory.path() / "shared.db").string();
    const auto oldMask = ::umask(0);
    auto shared = SQLiteDatabase::makeShared(path, 1, {});
    ::umask(oldMask);
    shared->execute("CREATE TABLE t(x); INSERT INTO t VALUES (1);");
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((path + "-wal").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(shared->read("PRAGMA journal_mode;").front().at("journal_mode"), SQLiteValue::text("wal"));
    ASSERT_TRUE(shared->changeNotifier()->changeTrackerURL());
    EXPECT_EQ(shared->changeNotifier()->changeTrackerURL()->string(), path + "-change-tracker");
    EXPECT_FALSE(memory->changeNotifier()->changeTrackerURL());

    // The copy is a whole database, whatever quotes its path holds.
    const auto copy = (directory.path() / "it's a copy.db").string();
    shared->vacuum(copy);
    shared->truncate();
    EXPECT_EQ(SQLiteDatabase::open(copy, 1, {})->read("SELECT x FROM t;").size(), 1u);

    shared->close();
    EXPECT_FALSE(shared->changeNotifier()->isStarted());
    EXPECT_TRUE(SQLiteError(errorCodeOf([&] { shared->read("SELECT 1;"); })).isDatabaseClosed());
}

TEST(SQLiteDatabaseOpeningTests, AClosedFileHoldsItsDataWithoutItsWAL) {
    // Closing interrupts what runs; an interrupt that found the writer idle (at close, or a suspension's) used
    // to stop the last close's checkpoint.
    for (const bool interruptedFirst : {false, true}) {
        SCOPED_TRACE(interruptedFirst);
        quoril::testing::TemporaryDirectory directory;
        const auto path = (directory.path() / "closed.db").string();
        auto database = SQLiteDatabase::makeShared(path, 1, {});
        database->execute("CREATE TABLE t(x INTEGER);");
        database->inTransaction([](DatabaseProtocol& transaction) {
            for (int x = 0; x < 100; ++x) transaction.write("INSERT INTO t VALUES (:x);", {{"x", SQLiteValue::integer(x)}});
        });
        database->read("SELECT count(*) AS n FROM t;");
        if (interruptedFirst) {
            SQLiteDatabase::suspend();
            SQLiteDatabase::resume();
        }
        database->close();

        struct stat status {};
        EXPECT_NE(::stat((path + "-wal").c_str(), &status), 0) << "the -wal file is left behind";
        auto reopened = SQLiteDatabase::open(path, 1, {});
        EXPECT_EQ(reopened->read("SELECT count(*) AS n FROM t;").front().at("n"), SQLiteValue::integer(100));
    }
}

TEST(SQLiteDatabaseOpeningTests, ReadersRunBesideTheWriterAndSeeCommittedState) {
    quoril::testing::TemporaryDirectory directory;
    auto database = SQLiteDatabase::makeShared((directory.path() / "pool.db").string(), 1, {});
    database->execute("CREATE TABLE t(x INTEGER);");
    std::vector<std::thread> threads;
    for (int writer = 0; writer < 4; ++writer) {
        threads.emplace_back([&, writer] {
            for (int i = 0; i < 50; ++i) {
                database->inTransaction([&](DatabaseProtocol& db) {
                    db.write("INSERT INTO t VALUES (:x);", {{"x", SQLiteValue::integer(writer * 1000 + i)}});
                });
                database->read("SELECT count(*) AS n FROM t;");
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(database->read("SELECT count(*) AS n FROM t;").front().at("n"), SQLiteValue::integer(200));
}

}  // namespace
}  // namespace quoril::SQLite
