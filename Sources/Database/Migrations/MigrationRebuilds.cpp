// Steps that replace a table by a copy with a new definition: what ALTER TABLE cannot do (a column in the
// middle or with a computed value, changed constraints, a dropped foreign key). They run with foreign keys
// off, so dropping the old table deletes nothing that refers to it; the check afterwards finds the rows the
// copy left pointing nowhere.
#include "Database/Tables/DeviceTable.hpp"
#include "Database/Tables/LinkToAttachment.hpp"
#include "Database/Migrations/MigrationSteps.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/SyncOffset.hpp"
#include "Models/Spaces/SpaceMetadata.hpp"

#include <string>

namespace quoril::Database::MigrationSteps {

void checkForeignKeys(SQLite::DatabaseProtocol& database, const char* table, std::int64_t n) {
    if (!database.execute(std::string("PRAGMA foreign_key_check(") + table + ");").empty()) {
        throw MigrationError(MigrationErrorCase::foreignKeyViolation, n, n + 1);
    }
}

void rebuildFiles(SQLite::DatabaseProtocol& database, const Clock&) {
    database.execute(
        "CREATE TABLE files_copy ("
        "id TEXT PRIMARY KEY REFERENCES attachments(id) ON DELETE CASCADE NOT NULL, "
        "kind TEXT CHECK(typeof(kind) = 'text'), "
        "size INTEGER CHECK(typeof(size) = 'integer'), "
        "state TEXT CHECK(typeof(state) = 'text'), "
        "header BLOB CHECK(typeof(header) = 'blob'), "
        "max_chunk_size INTEGER CHECK(typeof(max_chunk_size) = 'integer'), "
        "chunk_count INTEGER CHECK(typeof(chunk_count) = 'integer'), "
        "needs_download INTEGER CHECK(typeof(needs_download) = 'integer'), "
        "relative_path TEXT, "
        "updated_at TEXT CHECK(typeof(updated_at) = 'text'));");
    database.execute(
        "INSERT INTO files_copy (id, kind, size, state, header, max_chunk_size, chunk_count, needs_download, "
        "relative_path, updated_at) "
        "SELECT id, kind, size, 'complete', header, max_chunk_size, chunk_count, needs_download, relative_path, "
        "updated_at FROM files;");
    database.execute("DROP TABLE files;");
    database.execute("ALTER TABLE files_copy RENAME TO files;");
    checkForeignKeys(database, "files", 1);
    database.execute("CREATE INDEX files_state_needs_download_index ON files (state, needs_download);");
}

void rebuildTimelinesAndSeedSyncOffsets(SQLite::DatabaseProtocol& database, const Clock&) {
    database.execute(
        "CREATE TABLE timelines_copy ("
        "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'), "
        "space_id TEXT CHECK(typeof(space_id) = 'text'), "
        "activity_offset INTEGER CHECK(typeof(activity_offset) = 'integer'), "
        "is_local_only INTEGER CHECK(typeof(is_local_only) = 'integer'));");
    database.execute(
        "INSERT INTO timelines_copy (id, space_id, activity_offset, is_local_only) "
        "SELECT id, space_id, activity_offset, 0 FROM timelines;");
    database.execute("DROP TABLE timelines;");
    database.execute("ALTER TABLE timelines_copy RENAME TO timelines;");
    checkForeignKeys(database, "timelines", 2);
    database.execute("CREATE UNIQUE INDEX timelines_space_id_unique_index ON timelines (space_id);");
    database.execute("CREATE INDEX timelines_is_local_only_index ON timelines (is_local_only);");

    database.execute(
        "CREATE TABLE timeline_links_copy ("
        "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'), "
        "timeline_id TEXT CHECK(typeof(timeline_id) = 'text'), "
        "symmetric_key BLOB CHECK(typeof(symmetric_key) = 'blob'), "
        "public_key BLOB CHECK(typeof(public_key) = 'blob'), "
        "private_key BLOB CHECK(typeof(private_key) = 'blob'), "
        "is_local_only INTEGER CHECK(typeof(is_local_only) = 'integer'), "
        "is_joined INTEGER CHECK(typeof(is_joined) = 'integer'));");
    database.execute(
        "INSERT INTO timeline_links_copy (id, timeline_id, symmetric_key, public_key, private_key, is_local_only, "
        "is_joined) SELECT id, timeline_id, symmetric_key, public_key, private_key, 0, 1 FROM timeline_links;");
    database.execute("DROP TABLE timeline_links;");
    database.execute("ALTER TABLE timeline_links_copy RENAME TO timeline_links;");
    checkForeignKeys(database, "timeline_links", 2);
    database.execute("CREATE INDEX timeline_links_timeline_id_index ON timeline_links (timeline_id);");
    database.execute(
        "CREATE INDEX timeline_links_is_local_only_is_joined_index ON timeline_links (is_local_only, is_joined);");
    database.execute("CREATE INDEX timeline_links_is_joined_index ON timeline_links (is_joined);");

    SyncOffsetTable::createSyncOffsetsTable(database);
    seedSyncOffsets(database);
}

void rebuildTimelineLinksWithExpiry(SQLite::DatabaseProtocol& database, const Clock&) {
    database.execute(
        "CREATE TABLE timeline_links_copy ("
        "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'), "
        "timeline_id TEXT CHECK(typeof(timeline_id) = 'text'), "
        "symmetric_key BLOB CHECK(typeof(symmetric_key) = 'blob'), "
        "public_key BLOB CHECK(typeof(public_key) = 'blob'), "
        "private_key BLOB CHECK(typeof(private_key) = 'blob'), "
        "is_local_only INTEGER CHECK(typeof(is_local_only) = 'integer'), "
        "is_joined INTEGER CHECK(typeof(is_joined) = 'integer'), "
        "expires_at TEXT);");
    database.execute(
        "INSERT INTO timeline_links_copy (id, timeline_id, symmetric_key, public_key, private_key, is_local_only, "
        "is_joined, expires_at) SELECT id, timeline_id, symmetric_key, public_key, private_key, is_local_only, "
        "is_joined, NULL FROM timeline_links;");
    database.execute("DROP TABLE timeline_links;");
    database.execute("ALTER TABLE timeline_links_copy RENAME TO timeline_links;");
    database.execute("CREATE INDEX timeline_links_timeline_id_index ON timeline_links (timeline_id);");
    database.execute(
        "CREATE INDEX timeline_links_is_local_only_is_joined_index ON timeline_links (is_local_only, is_joined);");
    database.execute("CREATE INDEX timeline_links_is_joined_index ON timeline_links (is_joined);");
    database.execute(
        "CREATE INDEX timeline_links_expires_at_index ON timeline_links (expires_at) WHERE expires_at IS NOT NULL;");
    checkForeignKeys(database, "timeline_links", 3);
    database.execute(
        "UPDATE activities SET subtype = 'create_timeline_activity', "
        "json = json_set(json, '$.type', 'create_timeline_activity') WHERE subtype = 'tick_timeline_activity';");
    database.execute(
        "UPDATE activities SET subtype = 'create_timeline_link_activity', "
        "json = json_set(json, '$.type', 'create_timeline_link_activity') "
        "WHERE subtype = 'tick_timeline_link_activity';");
}

void rebuildItems(SQLite::DatabaseProtocol& database, const Clock&) {
    database.execute(
        "CREATE TABLE items_copy ("
        "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'), "
        "created_by_device_id TEXT CHECK(typeof(created_by_device_id) = 'text'), "
        "generation INTEGER CHECK(typeof(generation) = 'integer'), "
        "name TEXT CHECK(typeof(name) = 'text'), "
        "key BLOB CHECK(typeof(key) = 'blob'), "
        "local_created_at TEXT CHECK(typeof(local_created_at) = 'text'), "
        "created_at TEXT, "
        "updated_at TEXT);");
    database.execute(
        "INSERT INTO items_copy (id, created_by_device_id, generation, name, key, local_created_at, created_at, "
        "updated_at) SELECT id, created_by_device_id, generation, name, key, created_at, created_at, updated_at "
        "FROM items;");
    database.execute("DROP TABLE items;");
    database.execute("ALTER TABLE items_copy RENAME TO items;");
    database.execute("CREATE INDEX items_local_created_at_id_index ON items (local_created_at, id);");
    checkForeignKeys(database, "items", 4);
}

void rebuildSpaces(SQLite::DatabaseProtocol& database, const Clock&) {
    database.execute(
        "CREATE TABLE spaces_copy ("
        "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'), "
        "parent_id TEXT, "
        "generation INTEGER CHECK(typeof(generation) = 'integer'), "
        "name TEXT CHECK(typeof(name) = 'text'), "
        "theme TEXT CHECK(typeof(theme) = 'text'), "
        "is_pinned INTEGER CHECK(typeof(is_pinned) = 'integer'), "
        "device_ids TEXT CHECK(typeof(device_ids) = 'text'), "
        "item_ids TEXT CHECK(typeof(item_ids) = 'text'), "
        "key_pair_ids TEXT CHECK(typeof(key_pair_ids) = 'text'), "
        "encrypted_metadata TEXT CHECK(typeof(encrypted_metadata) = 'text'));");
    const auto empty = utf8JSONText(Models::SpaceEncryptedMetadata::empty().toJSON(),
                                    SpaceCodingError(SpaceCodingErrorCase::couldNotEncodeEncryptedMetadata));
    std::string fill =
        "INSERT INTO spaces_copy (id, parent_id, generation, name, theme, is_pinned, device_ids, item_ids, "
        "key_pair_ids, encrypted_metadata) SELECT id, parent_id, generation, name, theme, is_pinned, device_ids, "
        "item_ids, key_pair_ids, ";
    fill += SQLite::sqlLiteral(empty);
    fill += " FROM spaces;";
    database.execute(fill);
    database.execute("DROP TABLE spaces;");
    database.execute("ALTER TABLE spaces_copy RENAME TO spaces;");
    database.execute("CREATE INDEX spaces_parent_id_index ON spaces (parent_id, id);");
    checkForeignKeys(database, "spaces", 7);
}

void rebuildOutgoingActivities(SQLite::DatabaseProtocol& database, const Clock& now) {
    database.execute("UPDATE attachments_needing_processing SET kind = 'thumbnail' WHERE kind = 'preview';");
    database.execute(
        "CREATE TABLE outgoing_activities_copy ("
        "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'), "
        "device_id TEXT, "
        "timeline_id TEXT, "
        "type TEXT CHECK(typeof(type) = 'text'), "
        "json TEXT CHECK(typeof(json) = 'text'), "
        "attempt_count INTEGER CHECK(typeof(attempt_count) = 'integer'), "
        "is_failed INTEGER CHECK(typeof(is_failed) = 'integer'), "
        "created_at TEXT CHECK(typeof(created_at) = 'text'));");
    fillOutgoingActivitiesCopy(database, now());
    database.execute("DROP TABLE outgoing_activities;");
    database.execute("ALTER TABLE outgoing_activities_copy RENAME TO outgoing_activities;");
    database.execute(
        "CREATE INDEX outgoing_activities_is_failed_created_at_id_index "
        "ON outgoing_activities (is_failed, created_at, id);");
    checkForeignKeys(database, "outgoing_activities", 12);
}

void moveMembershipsOutOfSpaces(SQLite::DatabaseProtocol& database, const Clock&) {
    // The accounts table and its memberships as they stood at this version (email, no metadata).
    database.execute(
        "CREATE TABLE accounts ("
        "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'), "
        "generation INTEGER CHECK(typeof(generation) = 'integer'), "
        "name TEXT CHECK(typeof(name) = 'text'), "
        "sealing_public_key BLOB CHECK(typeof(sealing_public_key) = 'blob'), "
        "signing_public_key BLOB CHECK(typeof(signing_public_key) = 'blob'), "
        "email TEXT, "
        "created_at TEXT CHECK(typeof(created_at) = 'text'));");
    database.execute("CREATE INDEX account_email_id_index ON accounts (email DESC, id);");
    database.execute(
        "CREATE TABLE account_memberships ("
        "timeline_id TEXT NOT NULL, account_id TEXT NOT NULL, PRIMARY KEY (timeline_id, account_id), "
        "FOREIGN KEY (timeline_id) REFERENCES timelines (id) ON DELETE CASCADE);");
    DeviceTable::createDeviceMembershipsTable(database);
    database.execute(
        "INSERT INTO device_memberships (timeline_id, device_id) "
        "SELECT t.id, json_each.value FROM spaces s JOIN timelines t ON t.space_id = s.id, json_each(s.device_ids) "
        "WHERE json_valid(s.device_ids);");
    database.execute("ALTER TABLE spaces DROP COLUMN device_ids;");
    database.execute(
        "CREATE TABLE space_key_pairs_copy ("
        "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'), "
        "space_id TEXT CHECK(typeof(space_id) = 'text'), "
        "generation INTEGER CHECK(typeof(generation) = 'integer'), "
        "public_key BLOB CHECK(typeof(public_key) = 'blob'), "
        "private_key BLOB CHECK(typeof(private_key) = 'blob'));");
    database.execute(
        "INSERT INTO space_key_pairs_copy (id, space_id, generation, public_key, private_key) "
        "SELECT kp.id, s.id, kp.generation, kp.public_key, kp.private_key FROM space_key_pairs kp, spaces s "
        "WHERE kp.id IN (SELECT value FROM json_each(s.key_pair_ids)) AND json_valid(s.key_pair_ids);");
    database.execute("DROP TABLE space_key_pairs;");
    database.execute("ALTER TABLE space_key_pairs_copy RENAME TO space_key_pairs;");
    database.execute(
        "CREATE UNIQUE INDEX space_key_pairs_space_id_generation_unique_index "
        "ON space_key_pairs (space_id, generation);");
    database.execute("ALTER TABLE spaces DROP COLUMN key_pair_ids;");
    checkForeignKeys(database, "space_key_pairs", 19);
}

void rebuildItemMemberships(SQLite::DatabaseProtocol& database, const Clock& now) {
    fillItemMembershipDates(database, now());
    database.execute(
        "CREATE TABLE item_memberships_copy ("
        "space_id TEXT NOT NULL, "
        "item_id TEXT NOT NULL, "
        "generation INTEGER NOT NULL, "
        "metadata TEXT CHECK(typeof(metadata) = 'text'), "
        "local_created_at TEXT CHECK(typeof(local_created_at) = 'text'), "
        "created_at TEXT, "
        "compare_base TEXT, "
        "ui_version INTEGER CHECK(typeof(ui_version) = 'integer') DEFAULT 1, "
        "PRIMARY KEY (space_id, item_id), "
        "FOREIGN KEY (space_id) REFERENCES spaces (id) ON DELETE CASCADE, "
        "FOREIGN KEY (item_id) REFERENCES items (id) ON DELETE CASCADE);");
    database.execute(
        "INSERT INTO item_memberships_copy (space_id, item_id, generation, metadata, local_created_at, created_at, "
        "compare_base, ui_version) SELECT space_id, item_id, generation, metadata, local_created_at, created_at, "
        "compare_base, ui_version FROM item_memberships;");
    database.execute("DROP TABLE item_memberships;");
    database.execute("ALTER TABLE item_memberships_copy RENAME TO item_memberships;");
    checkForeignKeys(database, "item_memberships", 49);
}

void rebuildLinksToAttachments(SQLite::DatabaseProtocol& database, const Clock&) {
    database.execute(
        "CREATE TABLE links_to_attachments_copy ("
        "parent_attachment_id TEXT NOT NULL CHECK(typeof(parent_attachment_id) = 'text'), "
        "link_attachment_id TEXT NOT NULL CHECK(typeof(link_attachment_id) = 'text'), "
        "link_item_id TEXT NOT NULL CHECK(typeof(link_item_id) = 'text'), "
        "PRIMARY KEY (parent_attachment_id, link_attachment_id), "
        "FOREIGN KEY (parent_attachment_id) REFERENCES attachments (id) ON DELETE CASCADE);");
    database.execute(
        "INSERT OR IGNORE INTO links_to_attachments_copy (parent_attachment_id, link_attachment_id, link_item_id) "
        "SELECT parent_attachment_id, link_attachment_id, link_item_id FROM links_to_attachments "
        "WHERE parent_attachment_id IN (SELECT id FROM attachments);");
    database.execute("DROP TABLE links_to_attachments;");
    database.execute("ALTER TABLE links_to_attachments_copy RENAME TO links_to_attachments;");
    database.execute(
        "CREATE UNIQUE INDEX links_to_attachments_parent_link_attachment_id_item_id_unique_index "
        "ON links_to_attachments (parent_attachment_id, link_attachment_id, link_item_id);");
    database.execute(
        "CREATE INDEX links_to_attachments_item_id_parent_attachment_id_index "
        "ON links_to_attachments (link_item_id, parent_attachment_id);");
    database.execute(
        "CREATE INDEX links_to_attachments_link_attachment_id_index ON links_to_attachments (link_attachment_id);");
    LinkToAttachment::createTrigger(database);
    checkForeignKeys(database, "links_to_attachments", 62);
}

}  // namespace quoril::Database::MigrationSteps
