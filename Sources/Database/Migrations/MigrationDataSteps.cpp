// Steps that compute new column values or queue work from what the file already holds, with logic between
// statements. Each runs inside its step's transaction on the handle it is given.
#include "Database/Tables/AttachmentNeedingProcessingTable.hpp"
#include "Database/Tables/DatabaseTable.hpp"
#include "Database/Migrations/MigrationSteps.hpp"
#include "Database/RowHelpers.hpp"
#include "Database/Tables/TransferTables.hpp"
#include "JSON/JSON.hpp"
#include "Models/Attachments/AttachmentEncryptedMetadata.hpp"
#include "Models/Accounts/IntegrationURL.hpp"
#include "SQLite/SQLiteError.hpp"

#include <chrono>
#include <map>
#include <string>
#include <unordered_map>

namespace quoril::Database::MigrationSteps {

using SQLite::optionalValue;
using SQLite::sqliteValue;
using SQLite::value;

namespace {

std::string dateText(Date date) {
    return SQLite::PreciseDateFormatter::string(date);
}

// device or timeline id text -> its largest offset, from rows that have both as expected.
std::map<std::string, std::int64_t> offsets(const SQLite::Rows& rows, std::string_view idColumn) {
    std::map<std::string, std::int64_t> found;
    for (const auto& row : rows) {
        auto id = optionalValue<std::string>(row, idColumn);
        auto offset = optionalValue<std::int64_t>(row, "offset");
        if (id && offset) found[*id] = *offset;
    }
    return found;
}

}  // namespace

void seedSyncOffsets(SQLite::DatabaseProtocol& database) {
    const std::pair<const char*, const char*> kinds[] = {
        {"device",
         "SELECT device_id, coalesce(max(offset), 0) AS offset\nFROM activities\n"
         "WHERE device_id IS NOT NULL AND type != 'unknown'\nGROUP BY device_id;"},
        {"timeline",
         "SELECT timeline_id, coalesce(max(offset), 0) AS offset\nFROM activities\n"
         "WHERE timeline_id IS NOT NULL AND type != 'unknown'\nGROUP BY timeline_id;"},
    };
    for (const auto& [type, sql] : kinds) {
        const auto column = std::string(type) + "_id";
        for (const auto& [id, offset] : offsets(database.read(sql), column)) {
            database.write("INSERT OR IGNORE INTO sync_offsets (id, type, offset) VALUES (:id, :type, :offset);",
                           {{"id", sqliteValue(id)}, {"type", sqliteValue(type)}, {"offset", sqliteValue(offset)}});
        }
    }
}

void fillOutgoingActivitiesCopy(SQLite::DatabaseProtocol& database, Date now) {
    database.inTransaction([&](SQLite::DatabaseProtocol& savepoint) {
        auto rows = savepoint.read("SELECT * FROM outgoing_activities ORDER BY rowid DESC;");
        std::int64_t position = 0;
        for (const auto& row : rows) {
            SQLite::Arguments arguments;
            for (const auto& [name, value] : row) {
                if (name != "rowid") arguments.emplace(name, value);
            }
            arguments["created_at"] = sqliteValue(dateText(now - std::chrono::seconds(position++)));
            savepoint.write(
                "INSERT INTO outgoing_activities_copy (\n    id,\n    device_id,\n    timeline_id,\n    type,\n"
                "    json,\n    attempt_count,\n    is_failed,\n    created_at\n)\nVALUES (\n    :id,\n"
                "    :device_id,\n    :timeline_id,\n    :type,\n    :json,\n    :attempt_count,\n    :is_failed,\n"
                "    :created_at\n);",
                arguments);
        }
    });
}

void queueFilesNeedingDownload(SQLite::DatabaseProtocol& database, const Clock& now) {
    database.execute(
        "CREATE TABLE IF NOT EXISTS files_needing_download ("
        "id TEXT PRIMARY KEY REFERENCES files(id) ON DELETE CASCADE NOT NULL, "
        "priority INTEGER CHECK(typeof(priority) = 'integer'), "
        "created_at TEXT CHECK(typeof(created_at) = 'text'));");
    database.execute(
        "CREATE INDEX IF NOT EXISTS files_needing_download_priority_created_at_id_index "
        "ON files_needing_download (priority DESC, created_at ASC, id ASC);");
    // Priority 4: what the user asked for.
    std::string queue = "INSERT INTO files_needing_download (id, priority, created_at) SELECT id, 4, ";
    queue += SQLite::sqlLiteral(dateText(now()));
    queue += " FROM files WHERE needs_download=1;";
    database.execute(queue);
    database.execute("DROP INDEX IF EXISTS files_state_needs_download_index;");
    database.execute("ALTER TABLE files DROP COLUMN needs_download;");
    DownloadTable::createTrigger(database);
}

void markPeriodicUpdates(SQLite::DatabaseProtocol& database, const Clock&) {
    database.execute(
        "ALTER TABLE attachments ADD COLUMN needs_periodic_update INTEGER "
        "CHECK(typeof(needs_periodic_update) = 'integer') DEFAULT 0;");
    std::vector<Identifier> marked;
    for (const auto& row : database.read("SELECT id,encrypted_metadata FROM attachments;")) {
        auto text = optionalValue<std::string>(row, "encrypted_metadata");
        if (!text) continue;
        // Metadata that does not decode stops the migration: the file is not what its version promises.
        auto metadata = Models::AttachmentEncryptedMetadata::fromJSON(JSON::decode(*text));
        auto type = metadata.type();
        const auto* link = type.as<Models::AttachmentEncryptedMetadataType::Link>();
        if (!link || !Models::IntegrationURL::isFigma(link->url.absoluteString())) continue;
        if (auto id = value<std::optional<Identifier>>(row, "id")) marked.push_back(std::move(*id));
    }
    for (const auto& id : marked) {
        database.write("UPDATE attachments\nSET needs_periodic_update=:needs_periodic_update\nWHERE id=:id;",
                       {{"id", sqliteValue(id)}, {"needs_periodic_update", SQLite::SQLiteValue::integer(1)}});
    }
}

void queueSearchIndexing(SQLite::DatabaseProtocol& database, const Clock& now) {
    const auto ids = mapIDs(database.read("SELECT id FROM attachments ORDER BY created_at DESC;"), "id");
    std::int64_t position = 0;
    for (const auto& id : ids) {
        database.write(
            "INSERT OR IGNORE INTO attachments_needing_processing (\n  id,\n  kind,\n  created_at\n)\nVALUES (\n"
            "    :id,\n    'search_indexing',\n    :created_at\n);",
            {{"id", sqliteValue(id)},
             {"created_at", sqliteValue(dateText(now() - std::chrono::seconds(position++)))}});
    }
}

namespace {

struct ItemMembershipKey {
    std::string spaceID;
    std::string itemID;
    friend auto operator<=>(const ItemMembershipKey&, const ItemMembershipKey&) = default;
};

struct ItemMembershipData {
    Identifier itemID;
    Identifier spaceID;
    Date itemLocalCreatedAt;
    std::optional<Date> itemCreatedAt;
    std::optional<Date> itemMembershipCreatedAt;
};

std::optional<Identifier> lenientIdentifier(const SQLite::Row& row, std::string_view column) {
    auto text = optionalValue<std::string>(row, column);
    if (!text) return std::nullopt;
    try {
        return Identifier::fromBase64URLEncoded(*text);
    } catch (const Identifier::Error&) {
        return std::nullopt;
    }
}

}  // namespace

void fillItemMembershipDates(SQLite::DatabaseProtocol& database, Date now) {
    std::map<ItemMembershipKey, Date> eventDates;
    for (const auto& row : database.read("SELECT\n    json_extract(json, '$.space_id') AS space_id,\n"
                                         "    json_extract(json, '$.item.id') AS item_id,\n"
                                         "    inserted_at AS created_at\nFROM activities\nWHERE type = 'timeline'\n"
                                         "AND subtype = 'add_item_to_space_activity';")) {
        auto spaceID = lenientIdentifier(row, "space_id");
        auto itemID = lenientIdentifier(row, "item_id");
        auto createdAt = optionalValue<Date>(row, "created_at");
        if (!spaceID || !itemID || !createdAt) continue;
        eventDates[{spaceID->base64URLEncodedString(), itemID->base64URLEncodedString()}] = *createdAt;
    }

    std::map<ItemMembershipKey, ItemMembershipData> memberships;
    for (const auto& row : database.read("SELECT \n    im.item_id AS item_id,\n    im.space_id AS space_id,\n"
                                         "    i.local_created_at AS item_local_created_at,\n"
                                         "    i.created_at AS item_created_at\nFROM item_memberships im\n"
                                         "JOIN items i ON im.item_id = i.id;")) {
        auto itemID = value<Identifier>(row, "item_id");
        auto spaceID = value<Identifier>(row, "space_id");
        auto localCreatedAt = value<Date>(row, "item_local_created_at");
        auto createdAt = optionalValue<Date>(row, "item_created_at");
        ItemMembershipKey key{spaceID.base64URLEncodedString(), itemID.base64URLEncodedString()};
        auto event = eventDates.find(key);
        memberships.insert_or_assign(
            key, ItemMembershipData{std::move(itemID), std::move(spaceID), localCreatedAt, createdAt,
                                    event == eventDates.end() ? std::nullopt : std::optional<Date>(event->second)});
    }

    std::string addLocalCreatedAt =
        "ALTER TABLE item_memberships ADD COLUMN local_created_at TEXT CHECK(typeof(local_created_at) = 'text') "
        "DEFAULT ";
    addLocalCreatedAt += SQLite::sqlLiteral(dateText(now));
    addLocalCreatedAt += ";";
    database.execute(addLocalCreatedAt);
    database.execute("ALTER TABLE item_memberships ADD COLUMN created_at TEXT;");
    for (const auto& [key, data] : memberships) {
        const auto createdAt = data.itemMembershipCreatedAt ? data.itemMembershipCreatedAt : data.itemCreatedAt;
        const auto localCreatedAt = createdAt.value_or(data.itemLocalCreatedAt);
        database.write(
            "UPDATE item_memberships\nSET local_created_at=:local_created_at,\n    created_at=:created_at\n"
            "WHERE space_id=:space_id AND item_id=:item_id;",
            {{"local_created_at", sqliteValue(dateText(localCreatedAt))},
             {"created_at", createdAt ? sqliteValue(dateText(*createdAt)) : SQLite::SQLiteValue::null()},
             {"space_id", sqliteValue(data.spaceID)},
             {"item_id", sqliteValue(data.itemID)}});
    }
}

void queueAdvancedTextExtraction(SQLite::DatabaseProtocol& database, const Clock& now) {
    const auto ids = mapIDs(database.execute("SELECT a.id AS id\nFROM attachments a\nJOIN files f ON f.id = a.id\n"
                                             "WHERE a.parent_id IS NULL\nAND f.relative_path IS NOT NULL\nAND (\n"
                                             "    f.kind = 'com.adobe.pdf'\n    OR f.kind = 'public.jpeg'\n"
                                             "    OR f.kind = 'public.png'\n);"),
                            "id");
    for (const auto& id : ids) {
        try {
            AttachmentNeedingProcessingTable::insertOrIgnore(
                {id, Models::AttachmentNeedingProcessing::Kind::advancedTextExtraction, now()}, database);
        } catch (const SQLite::SQLiteError&) {
            // One attachment that cannot be queued does not hold back the others.
        }
    }
}

void copyLastProviders(SQLite::DatabaseProtocol& database, const Clock&) {
    // The stored JSON of the signed-in account.
    const std::string account = "(SELECT account FROM current_user WHERE account IS NOT NULL LIMIT 1)";
    for (const std::string column : {"mac", "ios"}) {
        std::string sql = "UPDATE application_state SET ";
        sql += column + " = json_set(json_set(" + column + ", '$.last_smart_document_provider', json(json_extract(";
        sql += account + ", '$.encrypted_metadata.ai.last_provider'))), '$.last_search_provider', json(json_extract(";
        sql += account + ", '$.encrypted_metadata.ai.last_search_provider'))) WHERE " + column + " IS NOT NULL AND ";
        sql += account + " IS NOT NULL;";
        database.write(sql);
    }
}

}  // namespace quoril::Database::MigrationSteps
