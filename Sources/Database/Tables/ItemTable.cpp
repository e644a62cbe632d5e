#include "Database/Tables/ItemTable.hpp"

#include "Database/Tables/AttachmentTable.hpp"
#include "Database/KeyMaterial.hpp"
#include "Database/QueueRows.hpp"

namespace quoril::Database {

using SQLite::SQLiteValue;
using SQLite::sqliteValue;
using SQLite::value;

namespace {

constexpr const char* columns =
    "id, created_by_device_id, created_by_account_id, generation, key, encrypted_metadata, local_created_at, "
    "created_at, updated_at, compare_base, ui_version";
constexpr const char* values =
    ":id, :created_by_device_id, :created_by_account_id, :generation, :key, :encrypted_metadata, "
    ":local_created_at, :created_at, :updated_at, :compare_base, :ui_version";

std::string metadataText(const Models::ItemEncryptedMetadata& metadata) {
    return utf8JSONText(metadata.toJSON(), ItemCodingError(ItemCodingErrorCase::couldNotEncodeEncryptedMetadata));
}

std::string compareBaseText(const Models::Item::CompareBase& base) {
    return JSON::dictionary({{"encrypted_metadata", JSON(metadataText(base.encryptedMetadata))}}).encode();
}

Models::Item::CompareBase decodeCompareBase(const std::string& text) {
    const auto parsed = JSON::decode(text);
    const std::string* inner = parsed.isObject() ? parsed.stringValue("encrypted_metadata") : nullptr;
    if (!inner) throw ItemCodingError(ItemCodingErrorCase::couldNotDecodeCompareBase);
    return {Models::ItemEncryptedMetadata::fromJSON(JSON::decode(*inner))};
}

std::string insertSQL(std::string_view verb) {
    return std::string(verb) + " INTO items (" + columns + ") VALUES (" + values + ");";
}

}  // namespace

ItemCodingError::ItemCodingError(ItemCodingErrorCase errorCase)
    : CaseError("Database.ItemCodingError", errorCase,
                errorCase == ItemCodingErrorCase::couldNotDecodeCompareBase ? "couldNotDecodeCompareBase"
                                                                            : "couldNotEncodeEncryptedMetadata") {}

const std::string& ItemTable::getThumbnailsForIDSQL() {
    static const std::string sql =
        "SELECT "
        "a.id, a.item_id, a.created_by_device_id, a.created_by_account_id, a.last_updated_by_device_id, "
        "a.last_updated_by_account_id, a.parent_id, a.generation, a.key, a.metadata, a.encrypted_metadata, "
        "a.upload_encoding_state, a.created_at, a.updated_at AS a_updated_at, a.local_viewed_at, "
        "a.needs_periodic_update, a.compare_base, a.ui_version, a.links, "
        "f.kind, f.size, f.state, f.header, f.max_chunk_size, f.chunk_count, f.relative_path, "
        "f.updated_at AS f_updated_at\n"
        "FROM attachments AS a\n"
        "INNER JOIN files AS f ON a.id = f.id\n"
        "INNER JOIN attachments AS parent ON a.parent_id = parent.id\n"
        "WHERE parent.item_id = :id\n"
        "  AND json_extract(a.metadata, '$.type') IN ('thumbnail', 'lq_thumbnail')";
    return sql;
}

Arguments ItemTable::asArguments(const Models::Item& item) {
    return {
        {"id", sqliteValue(item.id)},
        {"created_by_device_id", sqliteValue(item.createdByDeviceID)},
        {"created_by_account_id", item.createdByAccountID ? sqliteValue(*item.createdByAccountID) : SQLiteValue::null()},
        {"generation", sqliteValue(item.generation)},
        {"key", KeyMaterial::sealedArgument(item.key)},
        {"encrypted_metadata", sqliteValue(metadataText(item.encryptedMetadata))},
        {"local_created_at", sqliteValue(item.localCreatedAt)},
        {"created_at", sqliteValue(item.createdAt)},
        {"updated_at", sqliteValue(item.updatedAt)},
        {"compare_base", item.compareBase ? sqliteValue(compareBaseText(*item.compareBase)) : SQLiteValue::null()},
        {"ui_version", sqliteValue(item.uiVersion)},
    };
}

Models::Item ItemTable::fromRow(const Row& row) {
    auto id = value<Identifier>(row, "id");
    auto createdByDeviceID = value<Identifier>(row, "created_by_device_id");
    auto createdByAccountID = SQLite::optionalValue<Identifier>(row, "created_by_account_id");
    auto generation = value<std::int64_t>(row, "generation");
    auto key = KeyMaterial::openedColumn(row, "key");
    auto metadataText = value<std::string>(row, "encrypted_metadata");
    auto encryptedMetadata = Models::ItemEncryptedMetadata::fromJSON(JSON::decode(metadataText));
    auto localCreatedAt = value<Date>(row, "local_created_at");
    auto createdAt = SQLite::optionalValue<Date>(row, "created_at");
    auto updatedAt = SQLite::optionalValue<Date>(row, "updated_at");
    auto uiVersion = value<std::int64_t>(row, "ui_version");
    std::optional<Models::Item::CompareBase> compareBase;
    if (auto text = SQLite::optionalValue<std::string>(row, "compare_base")) compareBase = decodeCompareBase(*text);
    return Models::Item{std::move(id),        std::move(createdByDeviceID), std::move(createdByAccountID),
                        generation,           std::move(key),               std::move(encryptedMetadata),
                        localCreatedAt,       createdAt,                    updatedAt,
                        std::move(compareBase), uiVersion};
}

void ItemTable::executeCreateTableAndIndexes(DatabaseProtocol& database) {
    database.execute(
        "CREATE TABLE items (\n"
        "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'),\n"
        "created_by_device_id TEXT CHECK(typeof(created_by_device_id) = 'text'),\n"
        "created_by_account_id TEXT,\n"
        "generation INTEGER CHECK(typeof(generation) = 'integer'),\n"
        "key BLOB CHECK(typeof(key) = 'blob'),\n"
        "encrypted_metadata TEXT CHECK(typeof(encrypted_metadata) = 'text'),\n"
        "local_created_at TEXT CHECK(typeof(local_created_at) = 'text'),\n"
        "created_at TEXT,\n"
        "updated_at TEXT,\n"
        "compare_base TEXT,\n"
        "ui_version INTEGER CHECK(typeof(ui_version) = 'integer') DEFAULT 1);");
    database.execute("CREATE INDEX items_local_created_at_id_index\nON items (local_created_at, id);");
}

void ItemTable::createTableAndIndexes(DatabaseProtocol& database) {
    database.inTransaction([](DatabaseProtocol& transaction) { executeCreateTableAndIndexes(transaction); });
}

void ItemTable::insert(const Models::Item& item, DatabaseProtocol& database) {
    database.write(insertSQL("INSERT"), asArguments(item));
}

void ItemTable::insertOrIgnore(const Models::Item& item, DatabaseProtocol& database) {
    database.write(insertSQL("INSERT OR IGNORE"), asArguments(item));
}

void ItemTable::upsert(const Models::Item& item, DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        auto rows = transaction.read("SELECT id FROM items WHERE id=:id;", {{"id", sqliteValue(item.id)}});
        auto arguments = asArguments(item);
        if (rows.empty()) return transaction.write(insertSQL("INSERT"), arguments);
        arguments.erase("local_created_at");
        transaction.write(
            "UPDATE items\n"
            "SET created_by_device_id=:created_by_device_id, created_by_account_id=:created_by_account_id, "
            "generation=:generation, key=:key, encrypted_metadata=:encrypted_metadata, created_at=:created_at, "
            "updated_at=:updated_at, compare_base=:compare_base\n"
            "WHERE id=:id AND generation<:generation;",
            arguments);
    });
}

void ItemTable::update(const Models::ItemEncryptedMetadata& encryptedMetadata, std::int64_t uiVersion,
                       const Identifier& id, DatabaseProtocol& database) {
    database.write("UPDATE items\nSET encrypted_metadata=:encrypted_metadata, ui_version=:ui_version\nWHERE id=:id;",
                   {{"id", sqliteValue(id)},
                    {"encrypted_metadata", sqliteValue(metadataText(encryptedMetadata))},
                    {"ui_version", sqliteValue(uiVersion)}});
}

std::vector<Models::Item> ItemTable::getAll(DatabaseProtocol& database) {
    return queueRecords<ItemTable>(database.read(getAllSQL), skippedRowEvent);
}

std::string ItemTable::getForIDsSQL(const std::vector<Identifier>& ids, std::optional<std::int64_t> limit) {
    return "SELECT * FROM items\nWHERE id IN (" + quotedIdentifiers(ids) + ")\nORDER BY id DESC\n" +
           limitClause(limit);
}

std::vector<Models::Item> ItemTable::getForIDs(const std::vector<Identifier>& ids, std::optional<std::int64_t> limit,
                                               DatabaseProtocol& database) {
    return queueRecords<ItemTable>(database.read(getForIDsSQL(ids, limit)), skippedRowEvent);
}

std::int64_t ItemTable::getCount(const Models::Item& createdSameDayAs, const std::vector<Identifier>& ids,
                                 DatabaseProtocol& database) {
    const auto components = databaseDayComponents(createdSameDayAs.localCreatedAt);
    const auto day = Models::DayDate{components.year, components.month, components.day}.stringValue();
    // The day text is digits and hyphens only; it still goes in through the quoting helper.
    const auto rows = database.read("SELECT count(id) AS count\nFROM items\nWHERE local_created_at LIKE " +
                                    SQLite::sqlLiteral(day + "%") + "\nAND id IN (" + quotedIdentifiers(ids) + ");");
    std::int64_t count = 0;
    for (const auto& row : rows) count += SQLite::optionalValue<std::int64_t>(row, "count").value_or(0);
    return count;
}

std::string ItemTable::getIDsWithOriginalAttachmentSQL(const std::vector<Identifier>& ids) {
    return "SELECT item_id AS id\nFROM attachments\nWHERE item_id IN (" + quotedIdentifiers(ids) +
           ")\nAND parent_id IS NULL;";
}

std::vector<Identifier> ItemTable::getIDsWithOriginalAttachment(const std::vector<Identifier>& ids,
                                                                DatabaseProtocol& database) {
    return compactMapIDs(database.read(getIDsWithOriginalAttachmentSQL(ids)), "id");
}

std::vector<Models::Attachment> ItemTable::getThumbnailsForID(const Identifier& id, DatabaseProtocol& database) {
    return AttachmentTable::records(database.read(getThumbnailsForIDSQL(), {{"id", sqliteValue(id)}}));
}

std::optional<Models::Attachment> ItemTable::getThumbnailForID(const Identifier& id, DatabaseProtocol& database) {
    return AttachmentTable::firstRecord(database.read(getThumbnailsForIDSQL(), {{"id", sqliteValue(id)}}));
}

void createItemsInDaysTable(DatabaseProtocol& database) {
    database.execute(
        "CREATE TABLE items_in_days (\n"
        "space_id TEXT NOT NULL CHECK(typeof(space_id) = 'text'),\n"
        "item_id TEXT NOT NULL CHECK(typeof(item_id) = 'text'),\n"
        "day TEXT NOT NULL CHECK(typeof(day) = 'text'),\n"
        "FOREIGN KEY (space_id, item_id) REFERENCES item_memberships (space_id, item_id) ON DELETE CASCADE);");
    database.execute("CREATE INDEX items_in_days_space_id_item_id_index ON items_in_days (space_id, item_id);");
    database.execute(
        "CREATE UNIQUE INDEX items_in_days_day_space_id_item_id_unique_index ON items_in_days (day, space_id, item_id);");
}

void runForItemsInDay(const std::string& sql, const std::vector<Identifier>& itemIDs, const Identifier& spaceID,
                      const Models::DayDate& day, DatabaseProtocol& database) {
    for (const auto& itemID : itemIDs) {
        database.write(sql, {{"space_id", sqliteValue(spaceID)},
                             {"item_id", sqliteValue(itemID)},
                             {"day", sqliteValue(day.stringValue())}});
    }
}

void runForDaysOfItem(const std::string& sql, const std::vector<Models::DayDate>& days, const Identifier& spaceID,
                      const Identifier& itemID, DatabaseProtocol& database) {
    for (const auto& day : days) {
        database.write(sql, {{"space_id", sqliteValue(spaceID)},
                             {"item_id", sqliteValue(itemID)},
                             {"day", sqliteValue(day.stringValue())}});
    }
}

std::vector<Models::DayDate> getDaysOfItem(const Identifier& spaceID, const Identifier& itemID,
                                           DatabaseProtocol& database) {
    std::vector<Models::DayDate> days;
    for (const auto& row : database.read("SELECT day\nFROM items_in_days\nWHERE space_id=:space_id AND item_id=:item_id;",
                                         {{"space_id", sqliteValue(spaceID)}, {"item_id", sqliteValue(itemID)}})) {
        days.push_back(Models::DayDate::fromString(value<std::string>(row, "day")));
    }
    return days;
}

void deleteDaysOfItem(const std::vector<Models::DayDate>& days, const Identifier& spaceID, const Identifier& itemID,
                      DatabaseProtocol& database) {
    if (days.empty()) return;
    std::string list;
    for (const auto& day : days) {
        if (!list.empty()) list += ",";
        list += SQLite::sqlLiteral(day.stringValue());
    }
    database.write("DELETE FROM items_in_days\nWHERE space_id=:space_id AND item_id=:item_id AND day IN (" + list + ");",
                   {{"space_id", sqliteValue(spaceID)}, {"item_id", sqliteValue(itemID)}});
}

}  // namespace quoril::Database
