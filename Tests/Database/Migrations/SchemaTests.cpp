// The assembled database: a new one holds exactly the written-down schema, its CHECK constraints refuse
// what they must, and the shared file opens once per process under one lock.
#include "Database/Migrations/SchemaFixture.hpp"

#include "Database/ApplicationDatabase.hpp"
#include "Database/KeyMaterial.hpp"
#include "Database/Migrations/Migrator.hpp"
#include "LocalEnvironment/SecureStore.hpp"
#include "Platform/Async/AsyncTestSupport.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/TaskHandle.hpp"
#include "Platform/Async/VirtualClock.hpp"
#include "SQLite/SQLiteError.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <map>
#include <thread>

namespace quoril::Database {
namespace {

using SQLite::SQLiteError;

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += "\n  " + line;
    return text;
}

class GoldenSchema : public ::testing::TestWithParam<schema::Table> {
protected:
    static std::shared_ptr<Database> database() {
        static const auto shared = ApplicationDatabase::inMemory();
        return shared;
    }
};

TEST_P(GoldenSchema, TableMatchesItsDefinition) {
    const auto found = schema::differences(*database(), GetParam());
    EXPECT_TRUE(found.empty()) << joined(found);
}

INSTANTIATE_TEST_SUITE_P(Database, GoldenSchema, ::testing::ValuesIn(schema::tables()),
                         [](const auto& info) { return info.param.name; });

TEST(GoldenSchemaTests, NewDatabaseIsAtTheCurrentVersionWithTheTwoTriggersAndNothingElse) {
    auto database = ApplicationDatabase::inMemory();
    EXPECT_EQ(Migrator::storedVersion(*database), 63);
    const auto triggers = schema::triggerDifferences(*database);
    EXPECT_TRUE(triggers.empty()) << joined(triggers);
    const auto extra = schema::unexpectedObjects(*database);
    EXPECT_TRUE(extra.empty()) << joined(extra);
    EXPECT_TRUE(database->read("PRAGMA foreign_key_check;").empty());
    EXPECT_EQ(SQLite::value<std::string>(database->read("PRAGMA integrity_check;").at(0), "integrity_check"), "ok");
}

TEST(GoldenSchemaTests, TwoInMemoryDatabasesAreIndependent) {
    auto first = ApplicationDatabase::inMemory();
    auto second = ApplicationDatabase::inMemory();
    first->write("INSERT INTO usage_data (id, data, updated_at) VALUES ('a', '{}', 't');");
    EXPECT_EQ(first->read("SELECT id FROM usage_data;").size(), 1u);
    EXPECT_TRUE(second->read("SELECT id FROM usage_data;").empty());
}

// A value of each storage class that the column's typeof CHECK accepts, and one it must refuse. Affinity
// turns numbers into text for TEXT columns and numeric text into numbers for INTEGER ones, so the refused
// values are of classes that affinity leaves alone.
struct StorageClass {
    const char* accepted;
    const char* refused;
};

const std::map<std::string, StorageClass> storageClasses{
    {"TEXT", {"'{}'", "x'00'"}},
    {"INTEGER", {"1", "'x'"}},
    {"BLOB", {"x'00'", "1"}},
};

TEST(GoldenSchemaTests, RequiredColumnsRefuseNullAndOtherStorageClasses) {
    auto database = ApplicationDatabase::inMemory();
    // Tables without foreign keys, so that a row of accepted values is valid as a whole.
    for (const char* name : {"accounts", "activities", "attachments", "devices", "items", "spaces", "timelines",
                             "timeline_links", "uploads", "outgoing_activities", "in_progress_uploads"}) {
        const auto& table = *std::find_if(schema::tables().begin(), schema::tables().end(),
                                          [&](const schema::Table& table) { return table.name == name; });
        std::vector<schema::ColumnSpec> columns;
        for (const auto& column : table.columns) columns.push_back(schema::parseColumn(column));
        const auto insert = [&](const std::string& column, const char* value) {
            std::string names;
            std::string values;
            for (const auto& each : columns) {
                names += (names.empty() ? "" : ", ") + each.name;
                values += (values.empty() ? "" : ", ");
                values += each.name == column ? value : storageClasses.at(each.type).accepted;
            }
            database->execute("INSERT INTO " + table.name + " (" + names + ") VALUES (" + values + ");");
        };
        const auto refused = [&](const std::string& column, const char* value) {
            try {
                insert(column, value);
            } catch (const SQLiteError& error) {
                return error == SQLiteError::constraintCheck || error == SQLiteError::constraintNotnull;
            }
            return false;
        };
        insert("", nullptr);  // the whole row of accepted values goes in
        database->execute("DELETE FROM " + table.name + ";");
        for (const auto& column : columns) {
            if (column.check.empty() || column.check.find("IS NULL") != std::string::npos) continue;
            EXPECT_TRUE(refused(column.name, "NULL")) << table.name << "." << column.name << " took NULL";
            EXPECT_TRUE(refused(column.name, storageClasses.at(column.type).refused))
                << table.name << "." << column.name << " took " << storageClasses.at(column.type).refused;
        }
        EXPECT_TRUE(database->read("SELECT * FROM " + table.name + ";").empty()) << table.name;
    }
}

TEST(GoldenSchemaTests, DeleteEverythingEmptiesEveryTableAndKeepsTheSchema) {
    auto database = ApplicationDatabase::inMemory();
    database->write("INSERT INTO usage_data (id, data, updated_at) VALUES ('a', '{}', 't');");
    database->write("INSERT INTO spaces (id, generation, name, theme, is_pinned, is_moodboard, is_account_space, "
                    "is_grouped_by_day, metadata, encrypted_metadata, sort_items_by) "
                    "VALUES ('s', 1, 'n', 't', 0, 0, 0, 0, '{}', '{}', 'name');");
    ApplicationDatabase::deleteEverything(*database);
    ApplicationDatabase::deleteEverything(*database);  // on empty tables too
    for (const auto& table : schema::tables()) {
        EXPECT_TRUE(database->read("SELECT * FROM " + table.name + ";").empty()) << table.name;
    }
    EXPECT_EQ(Migrator::storedVersion(*database), 63);
}

TEST(OpenCheckTests, AnIdleDatabaseIsOpenAfterOneProbe) {
    auto clock = std::make_shared<VirtualClock>();
    auto database = ApplicationDatabase::inMemory();
    auto check = startTask(ApplicationDatabase::isOpen, database, Clock::Duration(std::chrono::seconds(1)),
                           std::shared_ptr<Clock>(clock));
    EXPECT_NO_THROW(MainLoop::runUntilComplete(valueOf(check)));
    EXPECT_TRUE(database->read("SELECT name FROM sqlite_master WHERE name LIKE 'velmora_%';").empty());
}

TEST(OpenCheckTests, AClosedDatabaseIsProbedUntilTheTimeOut) {
    auto clock = std::make_shared<VirtualClock>();
    auto database = ApplicationDatabase::inMemory();
    database->close();
    auto check = startTask(ApplicationDatabase::isOpen, database, Clock::Duration(std::chrono::seconds(1)),
                           std::shared_ptr<Clock>(clock));
    // The time-out and the probe's pause between attempts are both waiting.
    ASSERT_TRUE(clock->waitForPending(2));
    clock->advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(clock->waitForPending(2));  // probed again after its pause
    clock->advance(std::chrono::milliseconds(500));
    EXPECT_THROW(MainLoop::runUntilComplete(valueOf(check)), TimeoutError);
}

class SharedFile : public ::testing::Test {
protected:
    ~SharedFile() override { KeyMaterial::unloadStorageKey(); }

    quoril::testing::TemporaryDirectory directory;
    LocalEnvironment::SecureStore store = LocalEnvironment::SecureStore::inMemory();
};

TEST_F(SharedFile, OpensVelmoraDBAtTheCurrentVersionWithTheStorageKeyLoaded) {
    auto database = ApplicationDatabase::open(directory.path(), store);
    EXPECT_TRUE(std::filesystem::is_regular_file(directory.path() / "velmora.db"));
    EXPECT_EQ(Migrator::storedVersion(*database), 63);
    EXPECT_TRUE(KeyMaterial::isStorageKeyLoaded());
    database->write("INSERT INTO usage_data (id, data, updated_at) VALUES ('a', '{}', 't');");

    // A second opening (another process's) shares the file and migrates nothing.
    auto again = ApplicationDatabase::open(directory.path(), store);
    EXPECT_EQ(again->read("SELECT id FROM usage_data;").size(), 1u);
    EXPECT_EQ(Migrator::storedVersion(*again), 63);
}

TEST_F(SharedFile, EveryOpenGivesAFileOfTheCurrentVersionTheMembershipItemIndex) {
    // A file written before the index existed: the same version, without it.
    auto before = ApplicationDatabase::open(directory.path(), store);
    before->execute("DROP INDEX item_memberships_item_id_index;");
    before->close();

    auto database = ApplicationDatabase::open(directory.path(), store);
    EXPECT_EQ(Migrator::storedVersion(*database), 63);
    const auto plan = database->read("EXPLAIN QUERY PLAN SELECT space_id FROM item_memberships WHERE item_id = 'aQ';");
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_NE(SQLite::value<std::string>(plan.front(), "detail").find("item_memberships_item_id_index"),
              std::string::npos);
}

TEST_F(SharedFile, ConcurrentFirstOpensBuildTheSchemaOnce) {
    // Without one lock around open and migration, both would read version 0 and the second build would fail
    // on the tables the first made.
    constexpr int openers = 4;
    std::vector<std::future<std::int64_t>> opened;
    for (int index = 0; index < openers; ++index) {
        opened.push_back(std::async(std::launch::async, [&] {
            auto database = ApplicationDatabase::open(directory.path(), store);
            return Migrator::storedVersion(*database);
        }));
    }
    for (auto& version : opened) EXPECT_EQ(version.get(), 63);
}

TEST_F(SharedFile, AnUnreadableVersionIsNeverTakenForAnEmptyDatabase) {
    auto database = ApplicationDatabase::open(directory.path(), store);
    database->close();
    // The lenient getter reads 0, which would mean "build the schema"; the migrator's read fails instead.
    EXPECT_EQ(database->sqlite()->userVersion(), 0);
    EXPECT_ANY_THROW(Migrator::storedVersion(*database->sqlite()));
    EXPECT_ANY_THROW(Migrator::migrateToCurrentVersion(*database->sqlite()));
}

TEST_F(SharedFile, AMissingDirectoryFailsTheOpenAndCreatesNothing) {
    const auto missing = directory.path() / "absent";
    EXPECT_THROW(ApplicationDatabase::open(missing, store), SQLiteError);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace quoril::Database
