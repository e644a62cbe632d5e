#pragma once

// A version-58 file made from a current one by undoing steps 62 to 58: the start of the migration replay
// that the tests compare with the written-down schema and that the benchmark times.
#include "SQLite/SQLiteDatabase.hpp"

namespace quoril::Database::schema {

inline void undoStepsFrom62To58(SQLite::SQLiteDatabase& database) {
    database.setEnforcesForeignKeyConstraints(false);
    database.execute(
        "DROP TRIGGER delete_links_to_attachment_after_delete_attachment;"
        "CREATE TABLE links_old (parent_attachment_id TEXT NOT NULL CHECK(typeof(parent_attachment_id) = 'text'), "
        "link_attachment_id TEXT NOT NULL CHECK(typeof(link_attachment_id) = 'text'), "
        "link_item_id TEXT NOT NULL CHECK(typeof(link_item_id) = 'text'), "
        "PRIMARY KEY (parent_attachment_id, link_attachment_id), "
        "FOREIGN KEY (parent_attachment_id) REFERENCES attachments (id) ON DELETE CASCADE, "
        "FOREIGN KEY (link_attachment_id) REFERENCES attachments (id) ON DELETE CASCADE);"
        "INSERT INTO links_old SELECT parent_attachment_id, link_attachment_id, link_item_id FROM links_to_attachments;"
        "DROP TABLE links_to_attachments;"
        "ALTER TABLE links_old RENAME TO links_to_attachments;"
        "CREATE UNIQUE INDEX links_to_attachments_parent_link_attachment_id_item_id_unique_index "
        "ON links_to_attachments (parent_attachment_id, link_attachment_id, link_item_id);"
        "CREATE INDEX links_to_attachments_item_id_parent_attachment_id_index "
        "ON links_to_attachments (link_item_id, parent_attachment_id);"
        "DROP INDEX attachments_encrypted_metadata_type_index;"
        "ALTER TABLE routines DROP COLUMN scratchpad;"
        "DROP TABLE routine_runs;"
        "DROP TABLE routines;"
        "DROP TABLE streaming_remote_turns;"
        "PRAGMA user_version = 58;");
    database.setEnforcesForeignKeyConstraints(true);
}

}  // namespace quoril::Database::schema
