// The step table and the steps that add or drop columns, create or replace indexes, create tables, and
// correct stored JSON with SQL alone. A step that says "the statements of" a table's creator calls it.
#include "Database/Migrations/MigrationSteps.hpp"

#include "Database/Tables/AttachmentNeedingProcessingTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/NotificationTable.hpp"
#include "Database/Tables/TransferTables.hpp"

#include <array>
#include <string>
#include <string_view>

namespace quoril::Database::MigrationSteps {

MigrationError::MigrationError(MigrationErrorCase errorCase, std::int64_t from, std::int64_t to)
    : CaseError("Database.Migrator.MigrationError", errorCase,
                errorCase == MigrationErrorCase::unhandledMigration ? "unhandledMigration" : "foreignKeyViolation"),
      from_(from),
      to_(to) {}

namespace {

using SQLite::DatabaseProtocol;

void run(DatabaseProtocol& database, std::initializer_list<const char*> statements) {
    for (const char* statement : statements) database.execute(statement);
}

// A step that commits its column alone writes its version in a second commit: after a kill between the
// two, the next open runs the step again and finds the column there.
void addColumn(DatabaseProtocol& database, const char* table, const char* column, const char* statement) {
    const auto found = database.read("SELECT 1 FROM pragma_table_info(:table) WHERE name = :column;",
                                     {{"table", SQLite::SQLiteValue::text(table)},
                                      {"column", SQLite::SQLiteValue::text(column)}});
    if (!found.empty()) return;
    database.execute(statement);
}

void createInProgressEncryptions(DatabaseProtocol& database, const Clock&) {
    InProgressEncryptionTable::createTableAndIndexes(database);
}

void replaceEncryptionProgressIndexes(DatabaseProtocol& database, const Clock&) {
    run(database, {"DROP INDEX IF EXISTS encryption_progresses_created_at_id_index;",
                   "CREATE INDEX IF NOT EXISTS in_progress_encryptions_created_at_id_index "
                   "ON in_progress_encryptions (created_at, id);",
                   "DROP INDEX IF EXISTS encryption_progresses_attachment_id_index;",
                   "CREATE UNIQUE INDEX IF NOT EXISTS in_progress_encryptions_attachment_id_unique_index "
                   "ON in_progress_encryptions (attachment_id);"});
}

void addSpaceDays(DatabaseProtocol& database, const Clock&) {
    run(database, {"ALTER TABLE spaces ADD COLUMN day TEXT;",
                   "UPDATE spaces SET day = json_extract(encrypted_metadata, '$.day');",
                   "CREATE INDEX spaces_name_index ON spaces (name);",
                   "CREATE INDEX IF NOT EXISTS spaces_day_name_is_pinned_index ON spaces (day, is_pinned DESC, name);",
                   "CREATE INDEX IF NOT EXISTS devices_name_index ON devices (name);"});
}

void addSpaceCompareBase(DatabaseProtocol& database, const Clock&) {
    run(database, {"ALTER TABLE spaces ADD COLUMN compare_base TEXT;",
                   "ALTER TABLE spaces ADD COLUMN ui_version INTEGER CHECK(typeof(ui_version) = 'integer') DEFAULT 1;"});
}

void createAttachmentsNeedingProcessing(DatabaseProtocol& database, const Clock&) {
    AttachmentNeedingProcessingTable::createTableAndIndexes(database);
}

void addItemMetadata(DatabaseProtocol& database, const Clock&) {
    run(database, {"ALTER TABLE items ADD COLUMN encrypted_metadata TEXT CHECK(typeof(encrypted_metadata) = 'text') "
                   "DEFAULT '{\"version\": 1}';",
                   "ALTER TABLE items ADD COLUMN compare_base TEXT;",
                   "ALTER TABLE items ADD COLUMN ui_version INTEGER CHECK(typeof(ui_version) = 'integer') DEFAULT 1;"});
}

void addTimelineLinkMetadata(DatabaseProtocol& database, const Clock&) {
    run(database,
        {"ALTER TABLE timeline_links ADD COLUMN generation INTEGER CHECK(typeof(generation) = 'integer') DEFAULT 1;",
         "ALTER TABLE timeline_links ADD COLUMN metadata TEXT CHECK(typeof(metadata) = 'text') "
         "DEFAULT '{\"version\": 1}';",
         "ALTER TABLE timeline_links ADD COLUMN encrypted_metadata TEXT CHECK(typeof(encrypted_metadata) = 'text') "
         "DEFAULT '{\"version\": 1}';",
         "ALTER TABLE timeline_links ADD COLUMN compare_base TEXT;",
         "ALTER TABLE timeline_links ADD COLUMN ui_version INTEGER CHECK(typeof(ui_version) = 'integer') DEFAULT 1;",
         "UPDATE activities SET json = json_insert(json, '$.timeline_link.generation', 1) "
         "WHERE subtype = 'create_timeline_link_activity';"});
}

void addTimelineJoined(DatabaseProtocol& database, const Clock&) {
    run(database,
        {"ALTER TABLE timelines ADD COLUMN is_joined INTEGER CHECK(typeof(is_joined) = 'integer') DEFAULT 1;",
         "DROP INDEX IF EXISTS timelines_is_local_only_index;",
         "CREATE INDEX timelines_is_local_only_is_joined_index ON timelines (is_local_only, is_joined);"});
}

void addAttachmentCompareBase(DatabaseProtocol& database, const Clock&) {
    run(database,
        {"ALTER TABLE attachments ADD COLUMN compare_base TEXT;",
         "ALTER TABLE attachments ADD COLUMN ui_version INTEGER CHECK(typeof(ui_version) = 'integer') DEFAULT 1;"});
}

void addAccountIDs(DatabaseProtocol& database, const Clock&) {
    run(database, {"ALTER TABLE activities ADD COLUMN account_id TEXT;",
                   "CREATE UNIQUE INDEX activities_account_id_offset_index ON activities (account_id, offset) "
                   "WHERE account_id IS NOT NULL;",
                   "ALTER TABLE outgoing_activities ADD COLUMN account_id TEXT;"});
}

void createItemMemberships(DatabaseProtocol& database, const Clock&) {
    run(database, {"CREATE TABLE item_memberships (space_id TEXT NOT NULL, item_id TEXT NOT NULL, "
                   "PRIMARY KEY (space_id, item_id), "
                   "FOREIGN KEY (space_id) REFERENCES spaces (id) ON DELETE CASCADE, "
                   "FOREIGN KEY (item_id) REFERENCES items (id) ON DELETE CASCADE);",
                   "INSERT INTO item_memberships (space_id, item_id) SELECT spaces.id, json_each.value "
                   "FROM spaces, json_each(spaces.item_ids) WHERE json_valid(spaces.item_ids);",
                   "ALTER TABLE spaces DROP COLUMN item_ids;"});
}

void addSpaceMetadata(DatabaseProtocol& database, const Clock&) {
    run(database, {"ALTER TABLE spaces ADD COLUMN metadata TEXT CHECK(typeof(metadata) = 'text') "
                   "DEFAULT '{\"version\": 1}';",
                   "UPDATE spaces SET compare_base = json_insert(compare_base, '$.metadata', '{\"version\": 1}') "
                   "WHERE compare_base IS NOT NULL;"});
}

void addUploadNextAttempt(DatabaseProtocol& database, const Clock&) {
    addColumn(database, "uploads", "next_attempt_at",
              "ALTER TABLE uploads ADD COLUMN next_attempt_at TEXT CHECK(typeof(next_attempt_at) = 'text') "
              "DEFAULT '2020-07-18T00:00:04.000000Z';");
}

// The attachments whose unstable custom type is a note.
void updateCustomNotes(DatabaseProtocol& database, std::string_view set) {
    std::string sql = "UPDATE attachments SET encrypted_metadata = ";
    sql += set;
    sql += " WHERE json_extract(encrypted_metadata, '$.unstable.custom_type.type') = 'note';";
    database.execute(sql);
}

void markCustomNotesUnknown(DatabaseProtocol& database, const Clock&) {
    updateCustomNotes(database, "json_insert(json(encrypted_metadata), '$.type', 'unknown')");
}

void turnCustomNotesIntoNotes(DatabaseProtocol& database, const Clock&) {
    updateCustomNotes(database,
                      "json_set(json(encrypted_metadata), '$.type', 'note', "
                      "'$.name', json_extract(encrypted_metadata, '$.unstable.custom_type.name'), "
                      "'$.text', json_extract(encrypted_metadata, '$.unstable.custom_type.text'))");
    updateCustomNotes(database, "json_remove(json(encrypted_metadata), '$.unstable.custom_type')");
}

void dropAccountMetadata(DatabaseProtocol& database, const Clock&) {
    if (database.execute("SELECT name FROM pragma_table_info('accounts') WHERE name = 'metadata';").empty()) return;
    database.execute("ALTER TABLE accounts DROP COLUMN metadata;");
}

void addAccountSpacesAndDays(DatabaseProtocol& database, const Clock&) {
    run(database, {"ALTER TABLE spaces ADD COLUMN is_account_space INTEGER CHECK(typeof(is_account_space) = 'integer') "
                   "DEFAULT 0;",
                   "ALTER TABLE timelines ADD COLUMN is_account_timeline INTEGER "
                   "CHECK(typeof(is_account_timeline) = 'integer') DEFAULT 0;"});
    createItemsInDaysTable(database);
}

void addItemMembershipMetadata(DatabaseProtocol& database, const Clock&) {
    run(database, {"ALTER TABLE item_memberships ADD COLUMN generation INTEGER CHECK(typeof(generation) = 'integer') "
                   "DEFAULT 0;",
                   "ALTER TABLE item_memberships ADD COLUMN metadata TEXT CHECK(typeof(metadata) = 'text') "
                   "DEFAULT '{\"version\": 1}';",
                   "ALTER TABLE item_memberships ADD COLUMN compare_base TEXT;"});
}

void addOutgoingActivityIndexes(DatabaseProtocol& database, const Clock&) {
    run(database, {"CREATE INDEX IF NOT EXISTS outgoing_activities_account_id_type_index "
                   "ON outgoing_activities (account_id, type) WHERE account_id IS NOT NULL;",
                   "CREATE INDEX IF NOT EXISTS outgoing_activities_device_id_type_index "
                   "ON outgoing_activities (device_id, type) WHERE device_id IS NOT NULL;",
                   "CREATE INDEX IF NOT EXISTS outgoing_activities_timeline_id_type_index "
                   "ON outgoing_activities (timeline_id, type) WHERE timeline_id IS NOT NULL;"});
}

void addSpaceMoodboard(DatabaseProtocol& database, const Clock&) {
    addColumn(database, "spaces", "is_moodboard",
              "ALTER TABLE spaces ADD COLUMN is_moodboard INTEGER CHECK(typeof(is_moodboard) = 'integer') "
              "DEFAULT 0;");
}

void addCreators(DatabaseProtocol& database, const Clock&) {
    run(database, {"ALTER TABLE items ADD COLUMN created_by_account_id TEXT;",
                   "ALTER TABLE attachments ADD COLUMN created_by_account_id TEXT;",
                   "ALTER TABLE attachments ADD COLUMN last_updated_by_device_id TEXT;",
                   "ALTER TABLE attachments ADD COLUMN last_updated_by_account_id TEXT;"});
}

void moveMembershipDays(DatabaseProtocol& database, const Clock&) {
    run(database, {"UPDATE item_memberships SET metadata = json_set(metadata, '$.dates', "
                   "json_extract(metadata, '$.days')) WHERE json_extract(metadata, '$.dates') IS NULL "
                   "AND json_extract(metadata, '$.days') IS NOT NULL;",
                   "UPDATE item_memberships SET metadata = json_remove(metadata, '$.days');"});
}

void dropItemNames(DatabaseProtocol& database, const Clock&) {
    run(database, {"ALTER TABLE items DROP COLUMN name;",
                   "UPDATE items SET compare_base = json_remove(json(compare_base), '$.name');"});
}

void addItemMembershipUIVersion(DatabaseProtocol& database, const Clock&) {
    addColumn(database, "item_memberships", "ui_version",
              "ALTER TABLE item_memberships ADD COLUMN ui_version INTEGER "
              "CHECK(typeof(ui_version) = 'integer') DEFAULT 1;");
}

void dropAccountEmails(DatabaseProtocol& database, const Clock&) {
    run(database, {"DROP INDEX IF EXISTS account_email_id_index;", "ALTER TABLE accounts DROP COLUMN email;"});
}

void addAttachmentViewedAt(DatabaseProtocol& database, const Clock&) {
    addColumn(database, "attachments", "local_viewed_at",
              "ALTER TABLE attachments ADD COLUMN local_viewed_at TEXT DEFAULT '2024-05-31T00:00:00.000000Z';");
}

void addSpaceSortOrder(DatabaseProtocol& database, const Clock&) {
    addColumn(database, "spaces", "sort_items_by",
              "ALTER TABLE spaces ADD COLUMN sort_items_by TEXT CHECK(typeof(sort_items_by) = 'text') "
              "DEFAULT 'created_at';");
}

void addOwnersAndViewedAt(DatabaseProtocol& database, const Clock&) {
    run(database, {"ALTER TABLE timelines ADD COLUMN owner_id TEXT DEFAULT NULL;",
                   "ALTER TABLE accounts ADD COLUMN metadata TEXT CHECK(typeof(metadata) = 'text') "
                   "DEFAULT '{\"version\": 1}';",
                   "ALTER TABLE spaces ADD COLUMN local_viewed_at TEXT DEFAULT '2024-05-30T00:00:00.000000Z';"});
}

void addSpaceGrouping(DatabaseProtocol& database, const Clock&) {
    addColumn(database, "spaces", "is_grouped_by_day",
              "ALTER TABLE spaces ADD COLUMN is_grouped_by_day INTEGER "
              "CHECK(typeof(is_grouped_by_day) = 'integer') DEFAULT 0;");
}

void createUsageData(DatabaseProtocol& database, const Clock&) {
    database.execute("CREATE TABLE IF NOT EXISTS usage_data (id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'), "
                     "data TEXT CHECK(typeof(data) = 'text'), updated_at TEXT CHECK(typeof(updated_at) = 'text'));");
}

void createCurrentUser(DatabaseProtocol& database, const Clock&) {
    database.execute("CREATE TABLE IF NOT EXISTS current_user (id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'), "
                     "device TEXT CHECK(typeof(device) = 'text'), account TEXT);");
}

void createSmartDocumentUploads(DatabaseProtocol& database, const Clock&) {
    run(database,
        {"CREATE TABLE smart_document_uploads (id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'), "
         "attachment_id TEXT CHECK(typeof(attachment_id) = 'text'), item_id TEXT CHECK(typeof(item_id) = 'text'), "
         "relative_path TEXT CHECK(typeof(relative_path) = 'text'), metadata TEXT CHECK(typeof(metadata) = 'text'), "
         "total_byte_size INTEGER CHECK(typeof(total_byte_size) = 'integer'), "
         "created_at TEXT CHECK(typeof(created_at) = 'text'), response_data BLOB);",
         "CREATE INDEX smart_document_uploads_created_at_id_index ON smart_document_uploads (created_at, id);",
         "CREATE UNIQUE INDEX smart_document_uploads_attachment_id_unique_index "
         "ON smart_document_uploads (attachment_id);",
         "CREATE TABLE in_progress_smart_document_uploads (id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'), "
         "attachment_id TEXT CHECK(typeof(attachment_id) = 'text'), item_id TEXT CHECK(typeof(item_id) = 'text'), "
         "upload_id TEXT CHECK(typeof(upload_id) = 'text'), metadata TEXT CHECK(typeof(metadata) = 'text'), "
         "relative_path TEXT CHECK(typeof(relative_path) = 'text'), "
         "uploaded_bytes INTEGER CHECK(typeof(uploaded_bytes) = 'integer'), "
         "total_byte_size INTEGER CHECK(typeof(total_byte_size) = 'integer'), "
         "created_at TEXT CHECK(typeof(created_at) = 'text'));",
         "CREATE UNIQUE INDEX in_progress_smart_document_uploads_upload_id_unique_index "
         "ON in_progress_smart_document_uploads (upload_id);",
         "CREATE INDEX in_progress_smart_document_uploads_item_id_created_at_id_index "
         "ON in_progress_smart_document_uploads (item_id, created_at, id);",
         "CREATE INDEX in_progress_smart_document_uploads_attachment_id_index "
         "ON in_progress_smart_document_uploads (attachment_id);",
         "CREATE INDEX in_progress_smart_document_uploads_created_at_id_index "
         "ON in_progress_smart_document_uploads (created_at, id);"});
}

void createLinksToAttachments(DatabaseProtocol& database, const Clock&) {
    run(database,
        {"ALTER TABLE attachments ADD COLUMN links TEXT DEFAULT NULL;",
         "CREATE TABLE links_to_attachments ("
         "parent_attachment_id TEXT NOT NULL CHECK(typeof(parent_attachment_id) = 'text'), "
         "link_attachment_id TEXT NOT NULL CHECK(typeof(link_attachment_id) = 'text'), "
         "link_item_id TEXT NOT NULL CHECK(typeof(link_item_id) = 'text'), "
         "PRIMARY KEY (parent_attachment_id, link_attachment_id), "
         "FOREIGN KEY (parent_attachment_id) REFERENCES attachments (id) ON DELETE CASCADE, "
         "FOREIGN KEY (link_attachment_id) REFERENCES attachments (id) ON DELETE CASCADE);",
         "CREATE UNIQUE INDEX links_to_attachments_parent_link_attachment_id_unique_index "
         "ON links_to_attachments (parent_attachment_id, link_attachment_id);",
         "CREATE UNIQUE INDEX links_to_attachments_parent_link_attachment_id_item_id_unique_index "
         "ON links_to_attachments (parent_attachment_id, link_attachment_id, link_item_id);"});
}

void createNotifications(DatabaseProtocol& database, const Clock&) {
    NotificationTable::createTableAndIndexes(database);
}

void addSpaceBackground(DatabaseProtocol& database, const Clock&) {
    addColumn(database, "spaces", "background", "ALTER TABLE spaces ADD COLUMN background TEXT DEFAULT NULL;");
}

void createLocalModelQueue(DatabaseProtocol& database, const Clock&) {
    run(database,
        {"DELETE FROM attachments_needing_processing WHERE kind LIKE 'local_llm_response:%';",
         "CREATE TABLE smart_documents_needing_local_llm (id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'), "
         "attachment_id TEXT REFERENCES attachments(id) ON DELETE CASCADE NOT NULL, "
         "item_id TEXT REFERENCES items(id) ON DELETE CASCADE NOT NULL, "
         "metadata TEXT CHECK(typeof(metadata) = 'text'), "
         "attempt_count INTEGER CHECK(typeof(attempt_count) = 'integer'), "
         "created_at TEXT CHECK(typeof(created_at) = 'text'));",
         "CREATE INDEX smart_documents_needing_local_llm_attempt_count_created_at_id_index "
         "ON smart_documents_needing_local_llm (attempt_count, created_at, id);",
         "CREATE UNIQUE INDEX smart_documents_needing_local_llm_attachment_id_unique_index "
         "ON smart_documents_needing_local_llm (attachment_id);",
         "CREATE INDEX smart_documents_needing_local_llm_item_id_index ON smart_documents_needing_local_llm (item_id);"});
}

void replaceLinksIndex(DatabaseProtocol& database, const Clock&) {
    run(database, {"DROP INDEX IF EXISTS links_to_attachments_parent_link_attachment_id_unique_index;",
                   "CREATE INDEX IF NOT EXISTS links_to_attachments_item_id_parent_attachment_id_index "
                   "ON links_to_attachments (link_item_id, parent_attachment_id);"});
}

void addStreamingContent(DatabaseProtocol& database, const Clock&) {
    run(database, {"ALTER TABLE in_progress_smart_document_uploads ADD COLUMN streaming_content TEXT DEFAULT NULL;",
                   "ALTER TABLE smart_documents_needing_local_llm ADD COLUMN streaming_content TEXT DEFAULT NULL;"});
}

void addSpaceEmailAddress(DatabaseProtocol& database, const Clock&) {
    database.execute("ALTER TABLE spaces ADD COLUMN email_address TEXT;");
}

void createApplicationState(DatabaseProtocol& database, const Clock&) {
    database.execute("CREATE TABLE IF NOT EXISTS application_state (id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'), "
                     "mac TEXT CHECK(mac IS NULL OR typeof(mac) = 'text'));");
}

void addApplicationStateIOS(DatabaseProtocol& database, const Clock&) {
    addColumn(database, "application_state", "ios",
              "ALTER TABLE application_state ADD COLUMN ios TEXT CHECK(ios IS NULL OR typeof(ios) = 'text');");
}

void createRemoteProcessingQueue(DatabaseProtocol& database, const Clock&) {
    run(database,
        {"CREATE TABLE IF NOT EXISTS smart_documents_needing_remote_processing ("
         "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'), "
         "attachment_id TEXT REFERENCES attachments(id) ON DELETE CASCADE NOT NULL, "
         "item_id TEXT REFERENCES items(id) ON DELETE CASCADE NOT NULL, "
         "target_device_id TEXT CHECK(typeof(target_device_id) = 'text') NOT NULL, "
         "metadata TEXT CHECK(typeof(metadata) = 'text'), "
         "streaming_content TEXT, "
         "attempt_count INTEGER CHECK(typeof(attempt_count) = 'integer'), "
         "created_at TEXT CHECK(typeof(created_at) = 'text'));",
         "CREATE INDEX IF NOT EXISTS smart_documents_needing_remote_processing_attempt_count_created_at_id_index "
         "ON smart_documents_needing_remote_processing (attempt_count, created_at, id);",
         "CREATE UNIQUE INDEX IF NOT EXISTS smart_documents_needing_remote_processing_attachment_id_unique_index "
         "ON smart_documents_needing_remote_processing (attachment_id);",
         "CREATE INDEX IF NOT EXISTS smart_documents_needing_remote_processing_item_id_index "
         "ON smart_documents_needing_remote_processing (item_id);",
         "CREATE INDEX IF NOT EXISTS smart_documents_needing_remote_processing_target_device_id_index "
         "ON smart_documents_needing_remote_processing (target_device_id);"});
}

void addDeviceIcons(DatabaseProtocol& database, const Clock&) {
    database.execute("ALTER TABLE devices ADD COLUMN icon_name TEXT;");
}

void addActivityTimelineIndex(DatabaseProtocol& database, const Clock&) {
    database.execute("CREATE INDEX IF NOT EXISTS activities_timeline_id_inserted_at_index "
                     "ON activities (timeline_id, inserted_at) WHERE timeline_id IS NOT NULL;");
}

void createStreamingRemoteTurns(DatabaseProtocol& database, const Clock&) {
    run(database, {"CREATE TABLE IF NOT EXISTS streaming_remote_turns ("
                   "turn_id TEXT PRIMARY KEY CHECK(typeof(turn_id) = 'text'), "
                   "attachment_id TEXT CHECK(typeof(attachment_id) = 'text'), "
                   "encryption_key BLOB NOT NULL, "
                   "turn_data TEXT, "
                   "updated_at TEXT CHECK(typeof(updated_at) = 'text'));",
                   "CREATE INDEX IF NOT EXISTS streaming_remote_turns_attachment_id_index "
                   "ON streaming_remote_turns (attachment_id);"});
}

void createRoutines(DatabaseProtocol& database, const Clock&) {
    run(database, {"CREATE TABLE IF NOT EXISTS routines (id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'), "
                   "name TEXT CHECK(typeof(name) = 'text'), prompt TEXT CHECK(typeof(prompt) = 'text'), "
                   "provider TEXT CHECK(typeof(provider) = 'text'), schedule TEXT, "
                   "is_enabled INTEGER CHECK(typeof(is_enabled) = 'integer') DEFAULT 1, heartbeat_at TEXT, "
                   "last_run_at TEXT, created_at TEXT CHECK(typeof(created_at) = 'text'), "
                   "updated_at TEXT CHECK(typeof(updated_at) = 'text'));",
                   "CREATE INDEX IF NOT EXISTS routines_is_enabled_index ON routines (is_enabled);",
                   "CREATE TABLE IF NOT EXISTS routine_runs (id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'), "
                   "routine_id TEXT CHECK(typeof(routine_id) = 'text') REFERENCES routines(id) ON DELETE CASCADE, "
                   "attachment_id TEXT CHECK(typeof(attachment_id) = 'text') "
                   "REFERENCES attachments(id) ON DELETE CASCADE, "
                   "created_at TEXT CHECK(typeof(created_at) = 'text'));",
                   "CREATE INDEX IF NOT EXISTS routine_runs_routine_id_created_at_index "
                   "ON routine_runs (routine_id, created_at);"});
}

void addRoutineScratchpads(DatabaseProtocol& database, const Clock&) {
    addColumn(database, "routines", "scratchpad",
              "ALTER TABLE routines ADD COLUMN scratchpad TEXT CHECK(typeof(scratchpad) = 'text') DEFAULT '';");
}

void addAttachmentTypeIndex(DatabaseProtocol& database, const Clock&) {
    database.execute("CREATE INDEX IF NOT EXISTS attachments_encrypted_metadata_type_index "
                     "ON attachments (json_extract(encrypted_metadata, '$.type'));");
}

constexpr Kind T = Kind::transaction;
constexpr Kind R = Kind::rebuild;
constexpr Kind D = Kind::direct;

// Index n - 1 is step n.
constexpr std::array<Step, last> steps{{
    {R, true, rebuildFiles},                                 // 1
    {R, true, rebuildTimelinesAndSeedSyncOffsets},           // 2
    {R, true, rebuildTimelineLinksWithExpiry},               // 3
    {R, true, rebuildItems},                                 // 4
    {T, true, createInProgressEncryptions},                  // 5
    {D, true, replaceEncryptionProgressIndexes},             // 6
    {R, true, rebuildSpaces},                                // 7
    {T, true, addSpaceDays},                                 // 8
    {T, true, addSpaceCompareBase},                          // 9
    {T, false, createAttachmentsNeedingProcessing},          // 10
    {T, true, addItemMetadata},                              // 11
    {R, true, rebuildOutgoingActivities},                    // 12
    {T, true, addTimelineLinkMetadata},                      // 13
    {T, true, addTimelineJoined},                            // 14
    {T, true, addAttachmentCompareBase},                     // 15
    {T, true, addAccountIDs},                                // 16
    {T, false, createItemMemberships},                       // 17
    {T, false, addSpaceMetadata},                            // 18
    {R, false, moveMembershipsOutOfSpaces},                  // 19
    {D, true, addUploadNextAttempt},                         // 20
    {D, true, markCustomNotesUnknown},                       // 21
    {D, true, turnCustomNotesIntoNotes},                     // 22
    {D, true, dropAccountMetadata},                          // 23
    {T, true, addAccountSpacesAndDays},                      // 24
    {T, true, addItemMembershipMetadata},                    // 25
    {T, true, addOutgoingActivityIndexes},                   // 26
    {T, true, queueFilesNeedingDownload},                    // 27
    {D, true, addSpaceMoodboard},                            // 28
    {T, true, addCreators},                                  // 29
    {T, true, moveMembershipDays},                           // 30
    {T, true, dropItemNames},                                // 31
    {D, true, addItemMembershipUIVersion},                   // 32
    {T, true, dropAccountEmails},                            // 33
    {D, true, addAttachmentViewedAt},                        // 34
    {D, true, addSpaceSortOrder},                            // 35
    {T, true, addOwnersAndViewedAt},                         // 36
    {D, true, addSpaceGrouping},                             // 37
    {D, true, createUsageData},                              // 38
    {D, true, createCurrentUser},                            // 39
    {T, true, markPeriodicUpdates},                          // 40
    {T, true, createSmartDocumentUploads},                   // 41
    {T, true, createLinksToAttachments},                     // 42
    {T, true, createNotifications},                          // 43
    {D, true, addSpaceBackground},                           // 44
    {T, true, queueSearchIndexing},                          // 45
    {T, true, createLocalModelQueue},                        // 46
    {T, true, replaceLinksIndex},                            // 47
    {T, true, addStreamingContent},                          // 48
    {R, true, rebuildItemMemberships},                       // 49
    {T, true, queueAdvancedTextExtraction},                  // 50
    {T, true, addSpaceEmailAddress},                         // 51
    {D, true, createApplicationState},                       // 52
    {D, true, addApplicationStateIOS},                       // 53
    {T, true, createRemoteProcessingQueue},                  // 54
    {T, true, addDeviceIcons},                               // 55
    {T, true, copyLastProviders},                            // 56
    {T, true, addActivityTimelineIndex},                     // 57
    {T, true, createStreamingRemoteTurns},                   // 58
    {T, true, createRoutines},                               // 59
    {D, true, addRoutineScratchpads},                        // 60
    {D, true, addAttachmentTypeIndex},                       // 61
    {R, true, rebuildLinksToAttachments},                    // 62
}};

}  // namespace

const Step& step(std::int64_t n) {
    return steps.at(static_cast<std::size_t>(n - 1));
}

}  // namespace quoril::Database::MigrationSteps
