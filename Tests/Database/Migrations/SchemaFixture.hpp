#pragma once

// The schema a current database must hold, written down from the table definitions by hand (never read
// from our own creators, or the comparison would only restate them), and the comparison with what SQLite
// reports of a database.
//
// Column: "name TYPE [PKn] [NN] [typed|typed-or-null] [default=TEXT]". PKn is the position in the primary
// key; NN a declared NOT NULL; typed stands for CHECK(typeof(name) = 'type') and typed-or-null for
// CHECK(name IS NULL OR typeof(name) = 'type'), which must appear in the table's statement; default= is the
// declared default as SQLite reports it ('' quoted texts, numbers bare). A declared DEFAULT NULL counts as
// no default: both give NULL.
// Foreign key: "from -> table.to ON DELETE action". Index keys: a column, "column DESC", or an expression
// in angle brackets, which the index statement must contain.

#include "SQLite/DatabaseProtocol.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quoril::Database::schema {

struct Index {
    std::string name;
    bool unique = false;
    std::vector<std::string> keys;
    std::string where;  // the partial condition, empty for a full index
};

struct Table {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::string> foreignKeys;
    std::vector<Index> indexes;
};

struct Trigger {
    std::string name;
    std::string table;
    std::string body;  // the statement the trigger runs, as its text must contain it
};

// gtest names the table in a failing row's title.
inline void PrintTo(const Table& table, std::ostream* out) {
    *out << table.name;
}

inline const std::vector<Table>& tables() {
    static const std::vector<Table> all{
        {"accounts",
         {"id TEXT PK1 typed", "generation INTEGER typed", "name TEXT typed", "metadata TEXT typed",
          "sealing_public_key BLOB typed", "signing_public_key BLOB typed", "created_at TEXT typed"},
         {},
         {}},
        {"account_memberships",
         {"timeline_id TEXT PK1 NN", "account_id TEXT PK2 NN"},
         {"timeline_id -> timelines.id ON DELETE CASCADE"},
         {}},
        {"activities",
         {"id TEXT PK1 typed", "type TEXT typed", "subtype TEXT typed", "offset INTEGER typed",
          "inserted_at TEXT typed", "deleted_at TEXT", "account_id TEXT", "device_id TEXT", "timeline_id TEXT",
          "json TEXT typed", "is_processed INTEGER typed"},
         {},
         {{"activities_account_id_offset_index", true, {"account_id", "offset"}, "account_id IS NOT NULL"},
          {"activities_device_id_offset_index", true, {"device_id", "offset"}, "device_id IS NOT NULL"},
          {"activities_timeline_id_offset_index", true, {"timeline_id", "offset"}, "timeline_id IS NOT NULL"},
          {"activities_timeline_id_inserted_at_index", false, {"timeline_id", "inserted_at"},
           "timeline_id IS NOT NULL"},
          {"activities_is_processed_deleted_at_type_offset_index", false,
           {"is_processed", "deleted_at", "type", "offset"}, ""},
          {"activities_type_subtype_offset_index", false, {"type", "subtype", "offset"}, ""},
          {"activities_offset_index", false, {"offset"}, ""}}},
        {"application_state", {"id TEXT PK1 typed", "mac TEXT typed-or-null", "ios TEXT typed-or-null"}, {}, {}},
        {"attachments",
         {"id TEXT PK1 typed", "item_id TEXT typed", "created_by_device_id TEXT typed", "created_by_account_id TEXT",
          "last_updated_by_device_id TEXT", "last_updated_by_account_id TEXT", "parent_id TEXT",
          "generation INTEGER typed", "key BLOB typed", "metadata TEXT typed", "encrypted_metadata TEXT typed",
          "upload_encoding_state TEXT typed", "created_at TEXT typed", "updated_at TEXT typed",
          "needs_periodic_update INTEGER typed", "local_viewed_at TEXT", "compare_base TEXT",
          "ui_version INTEGER typed default=1", "links TEXT"},
         {},
         {{"attachments_item_id_index", false, {"item_id"}, ""},
          {"attachments_parent_id_index", false, {"parent_id"}, "parent_id IS NOT NULL"},
          {"attachments_upload_encoding_state_index", false, {"upload_encoding_state", "id"}, ""},
          {"attachments_item_id_updated_at_created_at_id_index", false, {"item_id", "updated_at", "created_at", "id"},
           ""},
          {"attachments_encrypted_metadata_type_index", false, {"<json_extract(encrypted_metadata, '$.type')>"}, ""}}},
        {"files",
         {"id TEXT PK1 NN", "kind TEXT typed", "size INTEGER typed", "state TEXT typed", "header BLOB typed",
          "max_chunk_size INTEGER typed", "chunk_count INTEGER typed", "relative_path TEXT",
          "updated_at TEXT typed"},
         {"id -> attachments.id ON DELETE CASCADE"},
         {}},
        {"files_needing_download",
         {"id TEXT PK1 NN", "priority INTEGER typed", "created_at TEXT typed"},
         {"id -> files.id ON DELETE CASCADE"},
         {{"files_needing_download_priority_created_at_id_index", false, {"priority DESC", "created_at", "id"}, ""}}},
        {"attachments_needing_processing",
         {"id TEXT NN", "kind TEXT typed", "created_at TEXT typed"},
         {"id -> attachments.id ON DELETE CASCADE"},
         {{"attachments_needing_processing_kind_id_unique_index", true, {"kind", "id"}, ""}}},
        {"current_user", {"id TEXT PK1 typed", "device TEXT typed", "account TEXT"}, {}, {}},
        {"devices",
         {"id TEXT PK1 typed", "name TEXT typed", "color TEXT typed", "icon_name TEXT",
          "sealing_public_key BLOB typed", "signing_public_key BLOB typed"},
         {},
         {{"devices_name_index", false, {"name"}, ""}}},
        {"device_memberships",
         {"timeline_id TEXT PK1 NN", "device_id TEXT PK2 NN"},
         {"timeline_id -> timelines.id ON DELETE CASCADE"},
         {}},
        {"downloads",
         {"id TEXT PK1 typed", "attachment_id TEXT typed", "item_id TEXT typed", "relative_path TEXT",
          "created_at TEXT typed"},
         {},
         {{"downloads_attachment_id_unique_index", true, {"attachment_id"}, ""},
          {"downloads_item_id_index", false, {"item_id"}, ""},
          {"downloads_relative_path_index", false, {"relative_path"}, ""},
          {"downloads_created_at_id_index", false, {"created_at", "id"}, ""}}},
        {"in_progress_downloads",
         {"id TEXT PK1 typed", "attachment_id TEXT typed", "item_id TEXT typed", "download_id TEXT typed",
          "downloaded_bytes INTEGER typed", "total_byte_size INTEGER typed", "created_at TEXT typed"},
         {},
         {{"in_progress_downloads_download_id_unique_index", true, {"download_id"}, ""},
          {"in_progress_downloads_attachment_id_index", true, {"attachment_id"}, ""},
          {"in_progress_downloads_item_id_created_at_id_index", false, {"item_id", "created_at", "id"}, ""},
          {"in_progress_downloads_created_at_id_index", false, {"created_at", "id"}, ""}}},
        {"in_progress_encryptions",
         {"id TEXT PK1 typed", "attachment_id TEXT typed", "item_id TEXT typed", "space_id TEXT typed",
          "encrypted_bytes INTEGER typed", "total_byte_size INTEGER typed", "created_at TEXT typed"},
         {},
         {{"in_progress_encryptions_attachment_id_unique_index", true, {"attachment_id"}, ""},
          {"in_progress_encryptions_created_at_id_index", false, {"created_at", "id"}, ""}}},
        {"in_progress_smart_document_uploads",
         {"id TEXT PK1 typed", "attachment_id TEXT typed", "item_id TEXT typed", "upload_id TEXT typed",
          "metadata TEXT typed", "relative_path TEXT typed", "uploaded_bytes INTEGER typed",
          "total_byte_size INTEGER typed", "streaming_content TEXT", "created_at TEXT typed"},
         {},
         {{"in_progress_smart_document_uploads_upload_id_unique_index", true, {"upload_id"}, ""},
          {"in_progress_smart_document_uploads_attachment_id_index", false, {"attachment_id"}, ""},
          {"in_progress_smart_document_uploads_item_id_created_at_id_index", false, {"item_id", "created_at", "id"},
           ""},
          {"in_progress_smart_document_uploads_created_at_id_index", false, {"created_at", "id"}, ""}}},
        {"in_progress_uploads",
         {"id TEXT PK1 typed", "attachment_id TEXT typed", "item_id TEXT typed", "upload_id TEXT typed",
          "relative_path TEXT typed", "uploaded_bytes INTEGER typed", "total_byte_size INTEGER typed",
          "created_at TEXT typed"},
         {},
         {{"in_progress_uploads_upload_id_unique_index", true, {"upload_id"}, ""},
          {"in_progress_uploads_item_id_created_at_id_index", false, {"item_id", "created_at", "id"}, ""},
          {"in_progress_uploads_attachment_id_index", false, {"attachment_id"}, ""},
          {"in_progress_uploads_created_at_id_index", false, {"created_at", "id"}, ""}}},
        {"items",
         {"id TEXT PK1 typed", "created_by_device_id TEXT typed", "created_by_account_id TEXT",
          "generation INTEGER typed", "key BLOB typed", "encrypted_metadata TEXT typed",
          "local_created_at TEXT typed", "created_at TEXT", "updated_at TEXT", "compare_base TEXT",
          "ui_version INTEGER typed default=1"},
         {},
         {{"items_local_created_at_id_index", false, {"local_created_at", "id"}, ""}}},
        {"items_in_days",
         {"space_id TEXT NN typed", "item_id TEXT NN typed", "day TEXT NN typed"},
         {"space_id -> item_memberships.space_id ON DELETE CASCADE",
          "item_id -> item_memberships.item_id ON DELETE CASCADE"},
         {{"items_in_days_space_id_item_id_index", false, {"space_id", "item_id"}, ""},
          {"items_in_days_day_space_id_item_id_unique_index", true, {"day", "space_id", "item_id"}, ""}}},
        {"item_memberships",
         {"space_id TEXT PK1 NN", "item_id TEXT PK2 NN", "generation INTEGER NN", "metadata TEXT typed",
          "local_created_at TEXT typed", "created_at TEXT", "compare_base TEXT", "ui_version INTEGER typed default=1"},
         {"space_id -> spaces.id ON DELETE CASCADE", "item_id -> items.id ON DELETE CASCADE"},
         {{"item_memberships_item_id_index", false, {"item_id"}, ""}}},
        {"links_to_attachments",
         {"parent_attachment_id TEXT PK1 NN typed", "link_attachment_id TEXT PK2 NN typed",
          "link_item_id TEXT NN typed"},
         {"parent_attachment_id -> attachments.id ON DELETE CASCADE"},
         {{"links_to_attachments_parent_link_attachment_id_item_id_unique_index", true,
           {"parent_attachment_id", "link_attachment_id", "link_item_id"}, ""},
          {"links_to_attachments_item_id_parent_attachment_id_index", false,
           {"link_item_id", "parent_attachment_id"}, ""},
          {"links_to_attachments_link_attachment_id_index", false, {"link_attachment_id"}, ""}}},
        {"notifications",
         {"id TEXT PK1 typed", "type TEXT typed", "created_at TEXT typed"},
         {},
         {{"notifications_item_id_created_at_index", false, {"<json_extract(type, '$.item_id')>", "created_at DESC"},
           "json_extract(type, '$.item_id') IS NOT NULL"}}},
        {"outgoing_activities",
         {"id TEXT PK1 typed", "account_id TEXT", "device_id TEXT", "timeline_id TEXT", "type TEXT typed",
          "json TEXT typed", "attempt_count INTEGER typed", "is_failed INTEGER typed", "created_at TEXT typed"},
         {},
         {{"outgoing_activities_is_failed_created_at_id_index", false, {"is_failed", "created_at", "id"}, ""},
          {"outgoing_activities_account_id_type_index", false, {"account_id", "type"}, "account_id IS NOT NULL"},
          {"outgoing_activities_device_id_type_index", false, {"device_id", "type"}, "device_id IS NOT NULL"},
          {"outgoing_activities_timeline_id_type_index", false, {"timeline_id", "type"}, "timeline_id IS NOT NULL"}}},
        {"smart_documents_needing_local_llm",
         {"id TEXT PK1 typed", "attachment_id TEXT NN", "item_id TEXT NN", "metadata TEXT typed",
          "streaming_content TEXT", "attempt_count INTEGER typed", "created_at TEXT typed"},
         {"attachment_id -> attachments.id ON DELETE CASCADE", "item_id -> items.id ON DELETE CASCADE"},
         {{"smart_documents_needing_local_llm_attempt_count_created_at_id_index", false,
           {"attempt_count", "created_at", "id"}, ""},
          {"smart_documents_needing_local_llm_attachment_id_unique_index", true, {"attachment_id"}, ""},
          {"smart_documents_needing_local_llm_item_id_index", false, {"item_id"}, ""}}},
        {"smart_documents_needing_remote_processing",
         {"id TEXT PK1 typed", "attachment_id TEXT NN", "item_id TEXT NN", "target_device_id TEXT NN typed",
          "metadata TEXT typed", "streaming_content TEXT", "attempt_count INTEGER typed", "created_at TEXT typed"},
         {"attachment_id -> attachments.id ON DELETE CASCADE", "item_id -> items.id ON DELETE CASCADE"},
         {{"smart_documents_needing_remote_processing_attempt_count_created_at_id_index", false,
           {"attempt_count", "created_at", "id"}, ""},
          {"smart_documents_needing_remote_processing_attachment_id_unique_index", true, {"attachment_id"}, ""},
          {"smart_documents_needing_remote_processing_item_id_index", false, {"item_id"}, ""},
          {"smart_documents_needing_remote_processing_target_device_id_index", false, {"target_device_id"}, ""}}},
        {"smart_document_uploads",
         {"id TEXT PK1 typed", "attachment_id TEXT typed", "item_id TEXT typed", "relative_path TEXT typed",
          "metadata TEXT typed", "total_byte_size INTEGER typed", "created_at TEXT typed", "response_data BLOB"},
         {},
         {{"smart_document_uploads_created_at_id_index", false, {"created_at", "id"}, ""},
          {"smart_document_uploads_attachment_id_unique_index", true, {"attachment_id"}, ""}}},
        {"streaming_remote_turns",
         {"turn_id TEXT PK1 typed", "attachment_id TEXT typed", "encryption_key BLOB NN", "turn_data TEXT",
          "updated_at TEXT typed"},
         {},
         {{"streaming_remote_turns_attachment_id_index", false, {"attachment_id"}, ""}}},
        {"spaces",
         {"id TEXT PK1 typed", "parent_id TEXT", "generation INTEGER typed", "name TEXT typed", "theme TEXT typed",
          "background TEXT", "is_pinned INTEGER typed", "is_moodboard INTEGER typed",
          "is_account_space INTEGER typed", "is_grouped_by_day INTEGER typed", "metadata TEXT typed",
          "encrypted_metadata TEXT typed", "sort_items_by TEXT typed", "day TEXT", "local_viewed_at TEXT",
          "compare_base TEXT", "email_address TEXT", "ui_version INTEGER typed default=1"},
         {},
         {{"spaces_parent_id_index", false, {"parent_id", "id"}, ""},
          {"spaces_name_index", false, {"name"}, ""},
          {"spaces_day_name_is_pinned_index", false, {"day", "is_pinned DESC", "name"}, ""}}},
        {"space_key_pairs",
         {"id TEXT PK1 typed", "space_id TEXT typed", "generation INTEGER typed", "public_key BLOB typed",
          "private_key BLOB typed"},
         {},
         {{"space_key_pairs_space_id_generation_unique_index", true, {"space_id", "generation"}, ""}}},
        {"sync_offsets", {"id TEXT PK1 typed", "type TEXT PK2 typed", "offset INTEGER typed"}, {}, {}},
        {"timelines",
         {"id TEXT PK1 typed", "space_id TEXT typed", "owner_id TEXT", "activity_offset INTEGER typed",
          "is_local_only INTEGER typed", "is_joined INTEGER typed", "is_account_timeline INTEGER typed"},
         {},
         {{"timelines_space_id_unique_index", true, {"space_id"}, ""},
          {"timelines_is_local_only_is_joined_index", false, {"is_local_only", "is_joined"}, ""}}},
        {"timeline_links",
         {"id TEXT PK1 typed", "timeline_id TEXT typed", "generation INTEGER typed", "symmetric_key BLOB typed",
          "public_key BLOB typed", "private_key BLOB typed", "metadata TEXT typed", "encrypted_metadata TEXT typed",
          "is_local_only INTEGER typed", "is_joined INTEGER typed", "expires_at TEXT", "compare_base TEXT",
          "ui_version INTEGER typed default=1"},
         {},
         {{"timeline_links_timeline_id_index", false, {"timeline_id"}, ""},
          {"timeline_links_is_local_only_is_joined_index", false, {"is_local_only", "is_joined"}, ""},
          {"timeline_links_is_joined_index", false, {"is_joined"}, ""},
          {"timeline_links_expires_at_index", false, {"expires_at"}, "expires_at IS NOT NULL"}}},
        {"routines",
         {"id TEXT PK1 typed", "name TEXT typed", "prompt TEXT typed", "scratchpad TEXT typed default=''",
          "provider TEXT typed", "schedule TEXT", "is_enabled INTEGER typed default=1", "heartbeat_at TEXT",
          "last_run_at TEXT", "created_at TEXT typed", "updated_at TEXT typed"},
         {},
         {{"routines_is_enabled_index", false, {"is_enabled"}, ""}}},
        {"routine_runs",
         {"id TEXT PK1 typed", "routine_id TEXT typed", "attachment_id TEXT typed", "created_at TEXT typed"},
         {"routine_id -> routines.id ON DELETE CASCADE", "attachment_id -> attachments.id ON DELETE CASCADE"},
         {{"routine_runs_routine_id_created_at_index", false, {"routine_id", "created_at"}, ""}}},
        {"uploads",
         {"id TEXT PK1 typed", "attachment_id TEXT typed", "item_id TEXT typed", "relative_path TEXT typed",
          "key BLOB typed", "header BLOB", "max_chunk_size INTEGER", "chunk_count INTEGER",
          "total_byte_size INTEGER typed", "created_at TEXT typed", "next_attempt_at TEXT typed"},
         {},
         {{"uploads_created_at_id_index", false, {"created_at", "id"}, ""},
          {"uploads_attachment_id_unique_index", true, {"attachment_id"}, ""}}},
        {"usage_data", {"id TEXT PK1 typed", "data TEXT typed", "updated_at TEXT typed"}, {}, {}},
    };
    return all;
}

inline const std::vector<Trigger>& triggers() {
    static const std::vector<Trigger> all{
        {"delete_file_needing_download_before_delete_download", "downloads",
         "DELETE FROM files_needing_download WHERE id = OLD.attachment_id;"},
        {"delete_links_to_attachment_after_delete_attachment", "attachments",
         "DELETE FROM links_to_attachments WHERE link_attachment_id = OLD.id;"},
    };
    return all;
}

// Runs of blanks and line breaks as one blank, none inside parentheses' edges: texts compare by content.
inline std::string normalized(std::string_view text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            blank = true;
            continue;
        }
        if (blank && !out.empty() && out.back() != '(' && c != ')') out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// A column of the fixture, parsed.
struct ColumnSpec {
    std::string name;
    std::string type;
    int primaryKey = 0;
    bool notNull = false;
    std::string check;  // the constraint text the statement must hold, empty for none
    std::optional<std::string> defaultValue;
};

inline ColumnSpec parseColumn(const std::string& text) {
    std::istringstream words(text);
    ColumnSpec column;
    words >> column.name >> column.type;
    std::string lower = column.type;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (std::string word; words >> word;) {
        if (word.rfind("PK", 0) == 0) {
            column.primaryKey = std::stoi(word.substr(2));
        } else if (word == "NN") {
            column.notNull = true;
        } else if (word == "typed") {
            column.check = "CHECK(typeof(" + column.name + ") = '" + lower + "')";
        } else if (word == "typed-or-null") {
            column.check = "CHECK(" + column.name + " IS NULL OR typeof(" + column.name + ") = '" + lower + "')";
        } else if (word.rfind("default=", 0) == 0) {
            column.defaultValue = word.substr(8);
        }
    }
    return column;
}

// The same description read back from a database: a readable line per difference, none when they agree.
// Columns in allowAnywhere may stand at any position (a column that ALTER TABLE appended) and carry any
// default.
std::vector<std::string> differences(SQLite::DatabaseProtocol& database, const Table& expected,
                                     const std::set<std::string>& allowAnywhere = {});
std::vector<std::string> triggerDifferences(SQLite::DatabaseProtocol& database);
// Tables, indexes and triggers of the database that the fixture does not name (SQLite's own left out).
std::vector<std::string> unexpectedObjects(SQLite::DatabaseProtocol& database);

}  // namespace quoril::Database::schema
