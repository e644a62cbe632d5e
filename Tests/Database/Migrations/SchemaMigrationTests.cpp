// Migration of older files: the dispatch and its failures, each step's logic on a small hand-made file
// holding just what the step reads, and the tail replayed from a version-58 file to the written-down schema.
#include "Database/Migrations/SchemaFixture.hpp"
#include "Database/Migrations/SchemaVersion58.hpp"

#include "Database/ApplicationDatabase.hpp"
#include "Database/Migrations/Migrator.hpp"
#include "Platform/Log/Logger.hpp"
#include "SQLite/SQLiteError.hpp"

#include <gtest/gtest.h>

namespace quoril::Database {
namespace {

using Migrator::MigrationError;
using Migrator::MigrationErrorCase;
using SQLite::optionalValue;
using SQLite::SQLiteDatabase;
using SQLite::value;

const Date migrationTime = *SQLite::PreciseDateFormatter::date("2025-03-04T05:06:07.000000Z");

std::string at(int secondsBefore) {
    return SQLite::PreciseDateFormatter::string(migrationTime - std::chrono::seconds(secondsBefore));
}

// An in-memory file at the version, holding what the statements make.
std::shared_ptr<SQLiteDatabase> fileAt(std::int64_t version, const std::string& statements) {
    auto database = SQLiteDatabase::open(":memory:", 5, {});
    database->setEnforcesForeignKeyConstraints(true);
    if (!statements.empty()) database->execute(statements);
    database->execute("PRAGMA user_version = " + std::to_string(version) + ";");
    return database;
}

void runStep(SQLiteDatabase& database, std::int64_t n) {
    Migrator::runStep(database, n, [] { return migrationTime; });
}

void migrate(SQLiteDatabase& database) {
    Migrator::migrateToCurrentVersion(database, [] { return migrationTime; });
}

std::string text(SQLiteDatabase& database, const std::string& sql, const char* column = "v") {
    auto rows = database.read(sql);
    if (rows.empty()) return "<no row>";
    return optionalValue<std::string>(rows.front(), column).value_or("<null>");
}

std::int64_t count(SQLiteDatabase& database, const std::string& table) {
    return value<std::int64_t>(database.read("SELECT count(*) AS n FROM " + table + ";").at(0), "n");
}

bool hasColumn(SQLiteDatabase& database, const std::string& table, const std::string& column) {
    return !database.read("SELECT name FROM pragma_table_info('" + table + "') WHERE name = '" + column + "';")
                .empty();
}

template <typename Body>
std::optional<std::pair<std::int64_t, std::int64_t>> foreignKeyViolation(Body&& body) {
    try {
        body();
    } catch (const MigrationError& error) {
        if (error.errorCase() == MigrationErrorCase::foreignKeyViolation) return std::pair{error.from(), error.to()};
    }
    return std::nullopt;
}

// Dispatch.

TEST(MigratorTests, CurrentAndNewerVersionsAreLeftAlone) {
    for (std::int64_t version : {63, 70}) {
        LogCapture log;
        auto database = fileAt(version, "CREATE TABLE marker (id TEXT);");
        migrate(*database);
        EXPECT_EQ(Migrator::storedVersion(*database), version);
        EXPECT_EQ(database->tables(), std::vector<std::string>{"marker"});
        EXPECT_FALSE(log.contains("migrate"));
    }
}

TEST(MigratorTests, ANegativeVersionIsRefusedBeforeAnythingRuns) {
    auto database = fileAt(-1, "");
    try {
        migrate(*database);
        FAIL() << "migrated a negative version";
    } catch (const MigrationError& error) {
        EXPECT_EQ(error.errorCase(), MigrationErrorCase::unhandledMigration);
        EXPECT_EQ(error.from(), -1);
        EXPECT_EQ(error.to(), 63);
    }
    EXPECT_TRUE(database->tables().empty());
}

TEST(MigratorTests, AFreshBuildOverAnExistingTableRollsBackWhole) {
    auto database = fileAt(0, "CREATE TABLE accounts (id TEXT);");
    EXPECT_THROW(migrate(*database), SQLite::SQLiteError);
    EXPECT_EQ(database->tables(), std::vector<std::string>{"accounts"});
    EXPECT_EQ(Migrator::storedVersion(*database), 0);
}

TEST(MigratorTests, AFreshBuildLogsOnceAndWritesTheCurrentVersion) {
    LogCapture log;
    auto database = fileAt(0, "");
    migrate(*database);
    EXPECT_EQ(Migrator::storedVersion(*database), 63);
    EXPECT_TRUE(log.contains("migrate old=0 new=63"));
}

TEST(MigratorTests, EachStepCommitsItsOwnVersionSoAFailureResumesWhereItStopped) {
    // Step 60 (direct) adds the scratchpad; step 61 needs the attachments table, which this file lacks.
    LogCapture log;
    auto database = fileAt(60, "CREATE TABLE routines (id TEXT PRIMARY KEY);");
    EXPECT_THROW(migrate(*database), SQLite::SQLiteError);
    EXPECT_EQ(Migrator::storedVersion(*database), 61);
    EXPECT_TRUE(hasColumn(*database, "routines", "scratchpad"));
    EXPECT_TRUE(log.contains("migrate old=60 new=61"));
    EXPECT_FALSE(log.contains("migrate old=61 new=62"));

    // Once what was missing is there, the next open goes on from 61 instead of adding the column again.
    database->execute(
        "CREATE TABLE attachments (id TEXT PRIMARY KEY, encrypted_metadata TEXT);"
        "CREATE TABLE links_to_attachments (parent_attachment_id TEXT NOT NULL, link_attachment_id TEXT NOT NULL, "
        "link_item_id TEXT NOT NULL, PRIMARY KEY (parent_attachment_id, link_attachment_id));");
    migrate(*database);
    EXPECT_EQ(Migrator::storedVersion(*database), 63);
}

TEST(MigratorTests, AStepThatCommitsItsColumnAloneRunsAgainAfterAKillBeforeItsVersion) {
    // The column is committed and the version is not: the state a kill between the two commits leaves.
    const std::vector<std::pair<std::int64_t, std::pair<const char*, const char*>>> steps{
        {20, {"uploads", "next_attempt_at"}},        {28, {"spaces", "is_moodboard"}},
        {32, {"item_memberships", "ui_version"}},    {34, {"attachments", "local_viewed_at"}},
        {35, {"spaces", "sort_items_by"}},           {37, {"spaces", "is_grouped_by_day"}},
        {44, {"spaces", "background"}},              {53, {"application_state", "ios"}},
        {60, {"routines", "scratchpad"}},
    };
    for (const auto& [n, added] : steps) {
        const auto& [table, column] = added;
        auto database = fileAt(n, std::string("CREATE TABLE ") + table + " (id TEXT PRIMARY KEY);");
        runStep(*database, n);
        database->execute("PRAGMA user_version = " + std::to_string(n) + ";");

        runStep(*database, n);
        EXPECT_EQ(Migrator::storedVersion(*database), n + 1) << "step " << n;
        EXPECT_EQ(text(*database, "SELECT group_concat(name) AS v FROM pragma_table_info('" + std::string(table) + "');"),
                  std::string("id,") + column)
            << "step " << n;
    }
}

TEST(MigratorTests, AFailedTransactionStepLeavesItsVersionAndNothingElse) {
    // Step 55 adds devices.icon_name in a transaction; without the table it fails whole.
    auto database = fileAt(55, "");
    EXPECT_THROW(migrate(*database), SQLite::SQLiteError);
    EXPECT_EQ(Migrator::storedVersion(*database), 55);
    EXPECT_TRUE(database->tables().empty());
}

TEST(MigratorTests, AFailedRebuildIsRolledBackWithForeignKeysOnAgain) {
    // A file whose attachment is gone: the rebuilt files table would point nowhere.
    auto database = fileAt(1,
                           "CREATE TABLE attachments (id TEXT PRIMARY KEY);"
                           "CREATE TABLE files (id TEXT PRIMARY KEY, kind TEXT, size INTEGER, state TEXT, header BLOB, "
                           "max_chunk_size INTEGER, chunk_count INTEGER, needs_download INTEGER, relative_path TEXT, "
                           "updated_at TEXT);"
                           "INSERT INTO files VALUES ('gone', 'k', 1, 'incomplete', x'00', 1, 1, 0, NULL, 'u');");
    EXPECT_EQ(foreignKeyViolation([&] { migrate(*database); }), (std::pair<std::int64_t, std::int64_t>{1, 2}));
    EXPECT_EQ(Migrator::storedVersion(*database), 1);
    EXPECT_EQ(text(*database, "SELECT state AS v FROM files;"), "incomplete");
    EXPECT_TRUE(hasColumn(*database, "files", "needs_download"));
    EXPECT_EQ(database->tables().size(), 2u);  // no copy left behind
    EXPECT_TRUE(database->enforcesForeignKeyConstraints());
}

// Rebuilds.

TEST(MigrationStepTests, Step1MarksEveryFileCompleteAndIndexesState) {
    auto database = fileAt(1,
                           "CREATE TABLE attachments (id TEXT PRIMARY KEY);"
                           "INSERT INTO attachments VALUES ('a'), ('b');"
                           "CREATE TABLE files (id TEXT PRIMARY KEY, kind TEXT, size INTEGER, state TEXT, header BLOB, "
                           "max_chunk_size INTEGER, chunk_count INTEGER, needs_download INTEGER, relative_path TEXT, "
                           "updated_at TEXT);"
                           "INSERT INTO files VALUES ('a', 'k', 1, 'incomplete', x'00', 1, 1, 1, NULL, 'u'), "
                           "('b', 'k', 1, 'cancelled', x'00', 1, 1, 0, 'p', 'u');");
    runStep(*database, 1);
    EXPECT_EQ(text(*database, "SELECT group_concat(state) AS v FROM files;"), "complete,complete");
    EXPECT_EQ(text(*database, "SELECT needs_download || relative_path AS v FROM files WHERE id = 'b';"), "0p");
    EXPECT_EQ(count(*database, "pragma_index_list('files') WHERE name = 'files_state_needs_download_index'"), 1);
    EXPECT_EQ(Migrator::storedVersion(*database), 2);
}

const char* const timelinesAtVersion2 =
    "CREATE TABLE timelines (id TEXT PRIMARY KEY, space_id TEXT, activity_offset INTEGER);"
    "CREATE TABLE timeline_links (id TEXT PRIMARY KEY, timeline_id TEXT, symmetric_key BLOB, public_key BLOB, "
    "private_key BLOB);"
    "CREATE TABLE activities (id TEXT PRIMARY KEY, type TEXT, subtype TEXT, offset INTEGER, device_id TEXT, "
    "timeline_id TEXT, json TEXT);";

TEST(MigrationStepTests, Step2SeedsSyncOffsetsFromTheLargestKnownOffset) {
    auto database = fileAt(2, std::string(timelinesAtVersion2) +
                                  "INSERT INTO activities VALUES ('1', 'device', 'x', 3, 'd', NULL, '{}'), "
                                  "('2', 'device', 'x', 7, 'd', NULL, '{}'), ('3', 'unknown', 'x', 9, 'd', NULL, '{}'), "
                                  "('4', 'timeline', 'x', NULL, NULL, 't', '{}');"
                                  "INSERT INTO timelines VALUES ('t', 's', 5);");
    runStep(*database, 2);
    EXPECT_EQ(text(*database, "SELECT group_concat(id || ':' || type || ':' || offset) AS v FROM sync_offsets;"),
              "d:device:7,t:timeline:0");
    EXPECT_EQ(value<std::int64_t>(database->read("SELECT is_local_only FROM timelines;").at(0), "is_local_only"), 0);
}

TEST(MigrationStepTests, Step2FailsWhenASpaceHasTwoTimelines) {
    auto database = fileAt(2, std::string(timelinesAtVersion2) + "INSERT INTO timelines VALUES ('t1', 's', 1), "
                                                                 "('t2', 's', 1);");
    EXPECT_THROW(runStep(*database, 2), SQLite::SQLiteError);
    EXPECT_EQ(Migrator::storedVersion(*database), 2);
    EXPECT_FALSE(hasColumn(*database, "timelines", "is_local_only"));
}

TEST(MigrationStepTests, Step3RenamesTickActivitiesInColumnAndJSON) {
    auto database = fileAt(3,
                           "CREATE TABLE timeline_links (id TEXT PRIMARY KEY, timeline_id TEXT, symmetric_key BLOB, "
                           "public_key BLOB, private_key BLOB, is_local_only INTEGER, is_joined INTEGER);"
                           "CREATE TABLE activities (id TEXT PRIMARY KEY, subtype TEXT, json TEXT);"
                           "INSERT INTO activities VALUES ('1', 'tick_timeline_link_activity', "
                           "'{\"type\":\"tick_timeline_link_activity\"}');");
    runStep(*database, 3);
    EXPECT_EQ(text(*database, "SELECT subtype || ' ' || json_extract(json, '$.type') AS v FROM activities;"),
              "create_timeline_link_activity create_timeline_link_activity");
}

TEST(MigrationStepTests, Step4CopiesCreationDatesIntoLocalCreationDates) {
    auto database = fileAt(4,
                           "CREATE TABLE items (id TEXT PRIMARY KEY, created_by_device_id TEXT, generation INTEGER, "
                           "name TEXT, key BLOB, created_at TEXT, updated_at TEXT);"
                           "INSERT INTO items VALUES ('i', 'd', 1, 'n', x'00', 'c', NULL);");
    runStep(*database, 4);
    EXPECT_EQ(text(*database, "SELECT local_created_at || created_at || coalesce(updated_at, '-') AS v FROM items;"),
              "cc-");
}

TEST(MigrationStepTests, Step7GivesEverySpaceTheEmptyEncryptedMetadata) {
    auto database = fileAt(7,
                           "CREATE TABLE spaces (id TEXT PRIMARY KEY, parent_id TEXT, generation INTEGER, name TEXT, "
                           "theme TEXT, is_pinned INTEGER, device_ids TEXT, item_ids TEXT, key_pair_ids TEXT);"
                           "INSERT INTO spaces VALUES ('s', NULL, 1, 'n', 't', 0, '[]', '[]', '[]');");
    runStep(*database, 7);
    EXPECT_EQ(text(*database, "SELECT json_extract(encrypted_metadata, '$.version') || name AS v FROM spaces;"), "1n");
    EXPECT_EQ(count(*database, "pragma_index_list('spaces') WHERE name = 'spaces_parent_id_index'"), 1);
}

TEST(MigrationStepTests, Step12DatesOutgoingActivitiesOneSecondApartInInsertionOrder) {
    auto database = fileAt(12,
                           "CREATE TABLE attachments_needing_processing (id TEXT, kind TEXT, created_at TEXT);"
                           "INSERT INTO attachments_needing_processing VALUES ('a', 'preview', 't');"
                           "CREATE TABLE outgoing_activities (id TEXT PRIMARY KEY, device_id TEXT, timeline_id TEXT, "
                           "type TEXT, json TEXT, attempt_count INTEGER, is_failed INTEGER);"
                           "INSERT INTO outgoing_activities VALUES ('A', 'd', NULL, 'e', '{}', 0, 0);"
                           "INSERT INTO outgoing_activities VALUES ('B', 'd', NULL, 'e', '{}', 1, 0);"
                           "INSERT INTO outgoing_activities VALUES ('C', NULL, 't', 'e', '{}', 0, 1);");
    runStep(*database, 12);
    EXPECT_EQ(text(*database, "SELECT group_concat(id || '@' || created_at, ' ') AS v FROM "
                              "(SELECT * FROM outgoing_activities ORDER BY created_at);"),
              "A@" + at(2) + " B@" + at(1) + " C@" + at(0));
    EXPECT_EQ(text(*database, "SELECT kind AS v FROM attachments_needing_processing;"), "thumbnail");
    EXPECT_EQ(text(*database, "SELECT attempt_count || is_failed || timeline_id AS v FROM outgoing_activities "
                              "WHERE id = 'C';"),
              "01t");
}

const char* const spacesAtVersion19 =
    "CREATE TABLE timelines (id TEXT PRIMARY KEY, space_id TEXT);"
    "CREATE TABLE spaces (id TEXT PRIMARY KEY, device_ids TEXT, key_pair_ids TEXT);"
    "CREATE TABLE space_key_pairs (id TEXT PRIMARY KEY, generation INTEGER, public_key BLOB, private_key BLOB);"
    "INSERT INTO space_key_pairs VALUES ('k1', 1, x'01', x'02'), ('k2', 1, x'03', x'04'), ('orphan', 1, x'05', "
    "x'06');";

TEST(MigrationStepTests, Step19MovesDeviceMembershipsAndKeyPairsToTheirSpaces) {
    auto database = fileAt(19, std::string(spacesAtVersion19) +
                                   "INSERT INTO spaces VALUES ('s1', '[\"d1\",\"d2\"]', '[\"k1\"]'), "
                                   "('s2', '[\"d3\"]', '[\"k2\"]');"
                                   "INSERT INTO timelines VALUES ('t1', 's1');");
    runStep(*database, 19);
    EXPECT_EQ(text(*database, "SELECT group_concat(timeline_id || ':' || device_id) AS v FROM "
                              "(SELECT * FROM device_memberships ORDER BY device_id);"),
              "t1:d1,t1:d2");  // s2 has no timeline: its device gets no membership
    EXPECT_EQ(text(*database, "SELECT group_concat(id || ':' || space_id) AS v FROM "
                              "(SELECT * FROM space_key_pairs ORDER BY id);"),
              "k1:s1,k2:s2");
    EXPECT_FALSE(hasColumn(*database, "spaces", "device_ids"));
    EXPECT_FALSE(hasColumn(*database, "spaces", "key_pair_ids"));
    EXPECT_TRUE(hasColumn(*database, "accounts", "email"));
}

TEST(MigrationStepTests, Step19FailsWhenTwoSpacesListOneKeyPair) {
    auto database = fileAt(19, std::string(spacesAtVersion19) +
                                   "INSERT INTO spaces VALUES ('s1', '[]', '[\"k1\"]'), ('s2', '[]', '[\"k1\"]');");
    EXPECT_THROW(runStep(*database, 19), SQLite::SQLiteError);
    EXPECT_EQ(Migrator::storedVersion(*database), 19);
    EXPECT_TRUE(hasColumn(*database, "spaces", "key_pair_ids"));
    EXPECT_EQ(count(*database, "space_key_pairs"), 3);
}

TEST(MigrationStepTests, Step62DropsOrphanLinksAndDeletesLinksByTriggerAndCascade) {
    auto database =
        fileAt(62,
               "CREATE TABLE attachments (id TEXT PRIMARY KEY);"
               "INSERT INTO attachments VALUES ('p'), ('l');"
               "CREATE TABLE links_to_attachments (parent_attachment_id TEXT NOT NULL, link_attachment_id TEXT NOT "
               "NULL, link_item_id TEXT NOT NULL, PRIMARY KEY (parent_attachment_id, link_attachment_id), "
               "FOREIGN KEY (parent_attachment_id) REFERENCES attachments (id) ON DELETE CASCADE, "
               "FOREIGN KEY (link_attachment_id) REFERENCES attachments (id) ON DELETE CASCADE);"
               "PRAGMA foreign_keys = OFF;"
               "INSERT INTO links_to_attachments VALUES ('p', 'l', 'i'), ('l', 'p', 'i'), ('gone', 'l', 'i'), "
               "('p', 'elsewhere', 'i');"
               "PRAGMA foreign_keys = ON;");
    runStep(*database, 62);
    EXPECT_EQ(count(*database, "links_to_attachments"), 3);  // the one whose parent is gone went
    database->write("DELETE FROM attachments WHERE id = 'l';");
    // Trigger: links to 'l' went; cascade: links made by 'l' went; the link to an absent attachment stays.
    EXPECT_EQ(text(*database, "SELECT group_concat(parent_attachment_id || '>' || link_attachment_id) AS v "
                              "FROM links_to_attachments;"),
              "p>elsewhere");
}

// Data steps.

TEST(MigrationStepTests, Step27QueuesFilesMarkedForDownloadAndDropsTheMark) {
    auto database = fileAt(27,
                           "CREATE TABLE files (id TEXT PRIMARY KEY, needs_download INTEGER, state TEXT);"
                           "CREATE INDEX files_state_needs_download_index ON files (state, needs_download);"
                           "CREATE TABLE downloads (id TEXT PRIMARY KEY, attachment_id TEXT);"
                           "INSERT INTO files VALUES ('f1', 1, 's'), ('f2', 0, 's');"
                           "INSERT INTO downloads VALUES ('d', 'f1');");
    runStep(*database, 27);
    EXPECT_EQ(text(*database, "SELECT id || ':' || priority || ':' || created_at AS v FROM files_needing_download;"),
              "f1:4:" + at(0));
    EXPECT_FALSE(hasColumn(*database, "files", "needs_download"));
    database->write("DELETE FROM downloads;");
    EXPECT_EQ(count(*database, "files_needing_download"), 0);
}

TEST(MigrationStepTests, Step40MarksFigmaDesignLinksOnly) {
    auto database = fileAt(
        40,
        "CREATE TABLE attachments (id TEXT PRIMARY KEY, encrypted_metadata TEXT);"
        "INSERT INTO attachments VALUES "
        "('ZmlnbWE', '{\"version\":1,\"type\":\"link\",\"host\":\"www.figma.com\","
        "\"url\":\"https://www.figma.com/design/abc/File?node-id=1-2\"}'), "
        "('b3RoZXI', '{\"version\":1,\"type\":\"link\",\"host\":\"example.com\","
        "\"url\":\"https://example.com/\"}'), "
        "('bm90ZQ', '{\"version\":1,\"type\":\"note\",\"name\":\"n\",\"text\":\"t\"}'), ('bm9uZQ', NULL);");
    runStep(*database, 40);
    EXPECT_EQ(text(*database, "SELECT group_concat(id || ':' || needs_periodic_update) AS v FROM "
                              "(SELECT * FROM attachments ORDER BY id);"),
              "ZmlnbWE:1,b3RoZXI:0,bm90ZQ:0,bm9uZQ:0");
}

TEST(MigrationStepTests, Step40StopsOnMetadataThatDoesNotDecode) {
    auto database = fileAt(40,
                           "CREATE TABLE attachments (id TEXT PRIMARY KEY, encrypted_metadata TEXT);"
                           "INSERT INTO attachments VALUES ('YQ', 'not json');");
    EXPECT_ANY_THROW(runStep(*database, 40));
    EXPECT_EQ(Migrator::storedVersion(*database), 40);
    EXPECT_FALSE(hasColumn(*database, "attachments", "needs_periodic_update"));
}

TEST(MigrationStepTests, Step45QueuesSearchIndexingNewestFirstAndKeepsExistingJobs) {
    auto database = fileAt(45,
                           "CREATE TABLE attachments (id TEXT PRIMARY KEY, created_at TEXT);"
                           "CREATE TABLE attachments_needing_processing (id TEXT, kind TEXT, created_at TEXT, "
                           "UNIQUE (kind, id));"
                           "INSERT INTO attachments VALUES ('b2xk', '2020'), ('bmV3', '2021'), ('cXVldWVk', '2019');"
                           "INSERT INTO attachments_needing_processing VALUES ('cXVldWVk', 'search_indexing', 'then');");
    runStep(*database, 45);
    EXPECT_EQ(text(*database, "SELECT group_concat(id || '@' || created_at, ' ') AS v FROM "
                              "(SELECT * FROM attachments_needing_processing ORDER BY id);"),
              "b2xk@" + at(1) + " bmV3@" + at(0) + " cXVldWVk@then");
}

TEST(MigrationStepTests, Step49DatesMembershipsFromEventsThenItems) {
    auto database = fileAt(
        49,
        "CREATE TABLE spaces (id TEXT PRIMARY KEY);"
        "CREATE TABLE items (id TEXT PRIMARY KEY, local_created_at TEXT, created_at TEXT);"
        "CREATE TABLE activities (type TEXT, subtype TEXT, json TEXT, inserted_at TEXT);"
        "CREATE TABLE item_memberships (space_id TEXT NOT NULL, item_id TEXT NOT NULL, generation INTEGER NOT NULL, "
        "metadata TEXT, compare_base TEXT, ui_version INTEGER, PRIMARY KEY (space_id, item_id));"
        "INSERT INTO spaces VALUES ('cw');"
        "INSERT INTO items VALUES ('ZXZlbnQ', '2020-01-01T00:00:00.000000Z', '2020-01-02T00:00:00.000000Z'), "
        "('aXRlbQ', '2021-01-01T00:00:00.000000Z', '2021-01-02T00:00:00.000000Z'), "
        "('bG9jYWw', '2022-01-01T00:00:00.000000Z', NULL);"
        "INSERT INTO activities VALUES ('timeline', 'add_item_to_space_activity', "
        "'{\"space_id\":\"cw\",\"item\":{\"id\":\"ZXZlbnQ\"}}', '2023-01-01T00:00:00.000000Z');"
        "INSERT INTO item_memberships VALUES ('cw', 'ZXZlbnQ', 1, '{}', NULL, 1), ('cw', 'aXRlbQ', 1, '{}', NULL, 1), "
        "('cw', 'bG9jYWw', 1, '{}', NULL, 1);"
        "PRAGMA foreign_keys = OFF;"
        "INSERT INTO item_memberships VALUES ('cw', 'bm9JdGVt', 1, '{}', NULL, 1);"
        "PRAGMA foreign_keys = ON;");
    // The membership without its item breaks the rebuilt table's foreign key.
    EXPECT_EQ(foreignKeyViolation([&] { runStep(*database, 49); }), (std::pair<std::int64_t, std::int64_t>{49, 50}));
    database->execute("DELETE FROM item_memberships WHERE item_id = 'bm9JdGVt';");
    runStep(*database, 49);
    EXPECT_EQ(text(*database, "SELECT group_concat(item_id || ' ' || local_created_at || ' ' || "
                              "coalesce(created_at, 'NULL'), ', ') AS v FROM "
                              "(SELECT * FROM item_memberships ORDER BY item_id);"),
              "ZXZlbnQ 2023-01-01T00:00:00.000000Z 2023-01-01T00:00:00.000000Z, "
              "aXRlbQ 2021-01-02T00:00:00.000000Z 2021-01-02T00:00:00.000000Z, "
              "bG9jYWw 2022-01-01T00:00:00.000000Z NULL");
}

TEST(MigrationStepTests, Step50QueuesTopLevelLocalDocumentsAndImagesForAdvancedExtraction) {
    auto database = fileAt(50,
                           "CREATE TABLE attachments (id TEXT PRIMARY KEY, parent_id TEXT);"
                           "CREATE TABLE files (id TEXT PRIMARY KEY, relative_path TEXT, kind TEXT);"
                           "CREATE TABLE attachments_needing_processing (id TEXT REFERENCES attachments(id) NOT NULL, "
                           "kind TEXT, created_at TEXT, UNIQUE (kind, id));"
                           "INSERT INTO attachments VALUES ('cGRm', NULL), ('cG5n', NULL), ('Y2hpbGQ', 'cGRm'), "
                           "('bm9QYXRo', NULL), ('dGV4dA', NULL);"
                           "INSERT INTO files VALUES ('cGRm', 'a', 'com.adobe.pdf'), ('cG5n', 'b', 'public.png'), "
                           "('Y2hpbGQ', 'c', 'public.jpeg'), ('bm9QYXRo', NULL, 'public.jpeg'), "
                           "('dGV4dA', 'd', 'public.plain-text');"
                           "INSERT INTO attachments_needing_processing VALUES ('cG5n', 'advanced_text_extraction', 'x');");
    runStep(*database, 50);
    EXPECT_EQ(text(*database, "SELECT group_concat(id || '@' || created_at, ' ') AS v FROM "
                              "(SELECT * FROM attachments_needing_processing ORDER BY id);"),
              "cG5n@x cGRm@" + at(0));
}

TEST(MigrationStepTests, Step56CopiesTheAccountsLastProvidersIntoBothStates) {
    auto database = fileAt(56,
                           "CREATE TABLE current_user (id TEXT PRIMARY KEY, device TEXT, account TEXT);"
                           "CREATE TABLE application_state (id TEXT PRIMARY KEY, mac TEXT, ios TEXT);"
                           "INSERT INTO application_state VALUES ('s', '{\"a\":1}', NULL);");
    runStep(*database, 56);
    EXPECT_EQ(text(*database, "SELECT mac AS v FROM application_state;"), "{\"a\":1}");  // no account: unchanged

    database->execute("PRAGMA user_version = 56;"
                      "INSERT INTO current_user VALUES ('u', '{}', '{\"encrypted_metadata\":{\"ai\":"
                      "{\"last_search_provider\":{\"name\":\"x\"}}}}');");
    runStep(*database, 56);
    EXPECT_EQ(text(*database, "SELECT mac AS v FROM application_state;"),
              "{\"a\":1,\"last_smart_document_provider\":null,\"last_search_provider\":{\"name\":\"x\"}}");
    EXPECT_EQ(text(*database, "SELECT ios AS v FROM application_state;"), "<null>");
}

// Steps of SQL alone whose edge cases the table lists.

TEST(MigrationStepTests, Step17MakesMembershipsFromValidItemLists) {
    const std::string fixture =
        "CREATE TABLE items (id TEXT PRIMARY KEY);"
        "CREATE TABLE spaces (id TEXT PRIMARY KEY, item_ids TEXT);"
        "INSERT INTO items VALUES ('i1'), ('i2');";
    auto database = fileAt(17, fixture + "INSERT INTO spaces VALUES ('s1', '[\"i1\",\"i2\"]'), ('s2', NULL), "
                                         "('s3', 'not json');");
    runStep(*database, 17);
    EXPECT_EQ(text(*database, "SELECT group_concat(space_id || item_id) AS v FROM "
                              "(SELECT * FROM item_memberships ORDER BY item_id);"),
              "s1i1,s1i2");
    EXPECT_FALSE(hasColumn(*database, "spaces", "item_ids"));

    auto missing = fileAt(17, fixture + "INSERT INTO spaces VALUES ('s1', '[\"absent\"]');");
    EXPECT_THROW(runStep(*missing, 17), SQLite::SQLiteError);
    EXPECT_TRUE(hasColumn(*missing, "spaces", "item_ids"));
    EXPECT_EQ(Migrator::storedVersion(*missing), 17);
}

TEST(MigrationStepTests, SQLSteps) {
    struct Case {
        std::int64_t step;
        std::string fixture;
        std::string query;
        std::string expected;
    };
    const std::vector<Case> cases{
        {18,
         "CREATE TABLE spaces (id TEXT, compare_base TEXT);"
         "INSERT INTO spaces VALUES ('a', NULL), ('b', '{\"name\":\"n\"}'), ('c', '{\"metadata\":{}}');",
         "SELECT group_concat(coalesce(compare_base, 'NULL'), ' ') AS v FROM (SELECT * FROM spaces ORDER BY id);",
         "NULL {\"name\":\"n\",\"metadata\":\"{\\\"version\\\": 1}\"} {\"metadata\":{}}"},
        {22,
         "CREATE TABLE attachments (id TEXT, encrypted_metadata TEXT);"
         "INSERT INTO attachments VALUES ('a', '{\"type\":\"unknown\",\"unstable\":{\"k\":1,\"custom_type\":"
         "{\"type\":\"note\",\"name\":\"A\",\"text\":\"B\"}}}');",
         "SELECT encrypted_metadata AS v FROM attachments;",
         "{\"type\":\"note\",\"unstable\":{\"k\":1},\"name\":\"A\",\"text\":\"B\"}"},
        {23, "CREATE TABLE accounts (id TEXT, name TEXT);",
         "SELECT group_concat(name) AS v FROM pragma_table_info('accounts');", "id,name"},
        {23, "CREATE TABLE accounts (id TEXT, metadata TEXT);",
         "SELECT group_concat(name) AS v FROM pragma_table_info('accounts');", "id"},
        {30,
         "CREATE TABLE item_memberships (id TEXT, metadata TEXT);"
         "INSERT INTO item_memberships VALUES ('a', '{\"days\":[1]}'), ('b', '{\"days\":[1],\"dates\":[2]}');",
         "SELECT group_concat(metadata, ' ') AS v FROM (SELECT * FROM item_memberships ORDER BY id);",
         "{\"dates\":[1]} {\"dates\":[2]}"},
        {46,
         "CREATE TABLE attachments (id TEXT PRIMARY KEY); CREATE TABLE items (id TEXT PRIMARY KEY);"
         "CREATE TABLE attachments_needing_processing (id TEXT, kind TEXT, created_at TEXT);"
         "INSERT INTO attachments_needing_processing VALUES ('a', 'local_llm_response:x', 't'), "
         "('b', 'thumbnail', 't'), ('c', 'xlocal_llm_response:', 't');",
         "SELECT group_concat(id) AS v FROM (SELECT * FROM attachments_needing_processing ORDER BY id);", "b,c"},
    };
    for (const auto& test : cases) {
        LogCapture log;
        auto database = fileAt(test.step, test.fixture);
        runStep(*database, test.step);
        EXPECT_EQ(text(*database, test.query), test.expected) << "step " << test.step;
        EXPECT_EQ(Migrator::storedVersion(*database), test.step + 1) << "step " << test.step;
        const bool logs = test.step != 17 && test.step != 18;
        EXPECT_EQ(log.contains("migrate old=" + std::to_string(test.step) + " new=" + std::to_string(test.step + 1)),
                  logs)
            << "step " << test.step;
    }
}

// The tail: a version-58 file made from a new one by undoing steps 62 to 58, then migrated.

TEST(MigrationReplayTests, AVersion58FileMigratesToTheWrittenDownSchema) {
    auto database = ApplicationDatabase::inMemory();
    auto& sqlite = *database->sqlite();
    schema::undoStepsFrom62To58(sqlite);
    ASSERT_EQ(Migrator::storedVersion(sqlite), 58);
    sqlite.execute("INSERT INTO attachments (id, item_id, created_by_device_id, generation, key, metadata, "
                   "encrypted_metadata, upload_encoding_state, created_at, updated_at, needs_periodic_update) "
                   "VALUES ('YQ', 'aQ', 'ZA', 1, x'00', '{}', '{}', 'finished', 't', 't', 0);"
                   "INSERT INTO links_to_attachments VALUES ('YQ', 'YQ', 'aQ');");

    LogCapture log;
    migrate(sqlite);
    EXPECT_EQ(Migrator::storedVersion(sqlite), 63);
    for (std::int64_t n = 58; n <= 62; ++n) {
        EXPECT_TRUE(log.contains("migrate old=" + std::to_string(n) + " new=" + std::to_string(n + 1))) << n;
    }

    // Where ALTER TABLE added a column, it stands last and carries the step's default.
    const std::map<std::string, std::set<std::string>> addedByAlter{{"routines", {"scratchpad"}}};
    for (const auto& table : schema::tables()) {
        const auto found = addedByAlter.find(table.name);
        const auto differences =
            schema::differences(sqlite, table, found == addedByAlter.end() ? std::set<std::string>{} : found->second);
        EXPECT_TRUE(differences.empty()) << table.name << ":" << [&] {
            std::string lines;
            for (const auto& line : differences) lines += "\n  " + line;
            return lines;
        }();
    }
    EXPECT_EQ(text(sqlite, "SELECT dflt_value AS v FROM pragma_table_info('routines') WHERE name = 'scratchpad';"),
              "''");
    EXPECT_TRUE(schema::triggerDifferences(sqlite).empty());
    EXPECT_TRUE(schema::unexpectedObjects(sqlite).empty());
    EXPECT_EQ(count(sqlite, "links_to_attachments"), 1);
    EXPECT_TRUE(sqlite.read("PRAGMA foreign_key_check;").empty());
    EXPECT_EQ(text(sqlite, "PRAGMA integrity_check;", "integrity_check"), "ok");
    EXPECT_TRUE(sqlite.enforcesForeignKeyConstraints());
}

}  // namespace
}  // namespace quoril::Database
