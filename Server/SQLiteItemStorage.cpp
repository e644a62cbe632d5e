#include "Server/SQLiteItemStorage.hpp"

#include "SQLite/SQLiteDatabase.hpp"
#include "Server/SQLiteServerStorage.hpp"

namespace quoril::Server {

namespace {

using SQLite::Row;
using SQLite::SQLiteValue;

constexpr const char* schema = R"(
CREATE TABLE IF NOT EXISTS items (
  id TEXT PRIMARY KEY NOT NULL,
  created_by_device_id TEXT NOT NULL,
  created_by_account_id TEXT,
  generation INTEGER NOT NULL,
  encrypted_metadata TEXT,
  local_inserted_at TEXT NOT NULL,
  inserted_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS item_memberships (
  space_id TEXT NOT NULL REFERENCES spaces(id) ON DELETE CASCADE,
  item_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE,
  generation INTEGER NOT NULL,
  metadata TEXT,
  encrypted_item_key TEXT NOT NULL,
  target_public_key_id TEXT NOT NULL,
  inserted_at TEXT NOT NULL,
  PRIMARY KEY (space_id, item_id)
);
CREATE INDEX IF NOT EXISTS item_memberships_item ON item_memberships(item_id);
CREATE TABLE IF NOT EXISTS attachments (
  sequence INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL UNIQUE,
  item_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE,
  json TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS attachments_item ON attachments(item_id);
)";

SQLiteValue text(const std::string& value) {
    return SQLiteValue::text(value);
}

SQLiteValue optionalText(const std::optional<std::string>& value) {
    return value ? SQLiteValue::text(*value) : SQLiteValue::null();
}

const std::string* textOf(const Row& row, const std::string& column) {
    auto found = row.find(column);
    return found == row.end() ? nullptr : found->second.stringValue();
}

std::string textColumn(const Row& row, const std::string& column) {
    const std::string* value = textOf(row, column);
    return value ? *value : std::string();
}

std::optional<std::string> optionalTextColumn(const Row& row, const std::string& column) {
    const std::string* value = textOf(row, column);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

std::int64_t integerColumn(const Row& row, const std::string& column) {
    auto found = row.find(column);
    return found == row.end() ? 0 : found->second.int64Value().value_or(0);
}

}  // namespace

JSON ItemRecord::json() const {
    JSON json = JSON::dictionary({{"id", JSON(id)},
                                  {"created_by_device_id", JSON(createdByDeviceID)},
                                  {"generation", JSON(generation)},
                                  {"inserted_at", JSON(insertedAt)}});
    if (createdByAccountID) json.set("created_by_account_id", JSON(*createdByAccountID));
    if (encryptedMetadata) json.set("encrypted_metadata", JSON(*encryptedMetadata));
    return json;
}

SQLiteItemStorage::SQLiteItemStorage(SQLiteServerStorage& storage) : storage_(storage) {
    storage_.handle().execute(schema);
}

std::optional<ItemRecord> SQLiteItemStorage::item(const std::string& id) {
    auto rows = storage_.handle().read("SELECT * FROM items WHERE id = :id", {{"id", text(id)}});
    if (rows.empty()) return std::nullopt;
    const Row& row = rows.front();
    return ItemRecord{textColumn(row, "id"),
                      textColumn(row, "created_by_device_id"),
                      optionalTextColumn(row, "created_by_account_id"),
                      integerColumn(row, "generation"),
                      optionalTextColumn(row, "encrypted_metadata"),
                      textColumn(row, "local_inserted_at"),
                      textColumn(row, "inserted_at")};
}

void SQLiteItemStorage::saveItem(const ItemRecord& item) {
    storage_.handle().write(
        "INSERT INTO items (id, created_by_device_id, created_by_account_id, generation, encrypted_metadata, "
        "local_inserted_at, inserted_at) VALUES (:id, :device, :account, :generation, :metadata, :local, :inserted) "
        "ON CONFLICT (id) DO UPDATE SET generation = excluded.generation, encrypted_metadata = "
        "excluded.encrypted_metadata",
        {{"id", text(item.id)},
         {"device", text(item.createdByDeviceID)},
         {"account", optionalText(item.createdByAccountID)},
         {"generation", SQLiteValue::integer(item.generation)},
         {"metadata", optionalText(item.encryptedMetadata)},
         {"local", text(item.localInsertedAt)},
         {"inserted", text(item.insertedAt)}});
}

std::optional<ItemMembershipRecord> SQLiteItemStorage::membership(const std::string& spaceID,
                                                                  const std::string& itemID) {
    auto rows = storage_.handle().read("SELECT * FROM item_memberships WHERE space_id = :space AND item_id = :item",
                                       {{"space", text(spaceID)}, {"item", text(itemID)}});
    if (rows.empty()) return std::nullopt;
    const Row& row = rows.front();
    auto metadata = optionalTextColumn(row, "metadata");
    return ItemMembershipRecord{
        textColumn(row, "space_id"),           textColumn(row, "item_id"),
        integerColumn(row, "generation"),      metadata ? std::optional<JSON>(JSON::decode(*metadata)) : std::nullopt,
        textColumn(row, "encrypted_item_key"), textColumn(row, "target_public_key_id"),
        textColumn(row, "inserted_at")};
}

void SQLiteItemStorage::saveMembership(const ItemMembershipRecord& membership) {
    storage_.handle().write(
        "INSERT INTO item_memberships (space_id, item_id, generation, metadata, encrypted_item_key, "
        "target_public_key_id, inserted_at) VALUES (:space, :item, :generation, :metadata, :key, :target, :inserted) "
        "ON CONFLICT (space_id, item_id) DO UPDATE SET generation = excluded.generation, metadata = excluded.metadata, "
        "encrypted_item_key = excluded.encrypted_item_key, target_public_key_id = excluded.target_public_key_id",
        {{"space", text(membership.spaceID)},
         {"item", text(membership.itemID)},
         {"generation", SQLiteValue::integer(membership.generation)},
         {"metadata", membership.metadata ? text(membership.metadata->encode()) : SQLiteValue::null()},
         {"key", text(membership.encryptedItemKey)},
         {"target", text(membership.targetPublicKeyID)},
         {"inserted", text(membership.insertedAt)}});
}

void SQLiteItemStorage::removeMembership(const std::string& spaceID, const std::string& itemID) {
    storage_.handle().write("DELETE FROM item_memberships WHERE space_id = :space AND item_id = :item",
                            {{"space", text(spaceID)}, {"item", text(itemID)}});
}

std::vector<std::string> SQLiteItemStorage::timelinesHoldingItem(const std::string& itemID) {
    std::vector<std::string> timelines;
    for (const Row& row :
         storage_.handle().read("SELECT t.id FROM item_memberships m JOIN timelines t ON t.space_id = m.space_id "
                                "WHERE m.item_id = :item AND t.deleted = 0 ORDER BY t.id",
                                {{"item", text(itemID)}})) {
        timelines.push_back(textColumn(row, "id"));
    }
    return timelines;
}

std::optional<JSON> SQLiteItemStorage::attachment(const std::string& id) {
    auto rows = storage_.handle().read("SELECT json FROM attachments WHERE id = :id", {{"id", text(id)}});
    if (rows.empty()) return std::nullopt;
    return JSON::decode(textColumn(rows.front(), "json"));
}

void SQLiteItemStorage::saveAttachment(const JSON& attachment) {
    const std::string* id = attachment.stringValue("id");
    const std::string* itemID = attachment.stringValue("item_id");
    if (!id || !itemID) throw std::invalid_argument("an attachment needs an id and an item_id");
    storage_.handle().write(
        "INSERT INTO attachments (id, item_id, json) VALUES (:id, :item, :json) "
        "ON CONFLICT (id) DO UPDATE SET json = excluded.json",
        {{"id", text(*id)}, {"item", text(*itemID)}, {"json", text(attachment.encode())}});
}

std::vector<JSON> SQLiteItemStorage::attachmentsOfItem(const std::string& itemID) {
    std::vector<JSON> attachments;
    for (const Row& row : storage_.handle().read("SELECT json FROM attachments WHERE item_id = :item ORDER BY sequence",
                                                 {{"item", text(itemID)}})) {
        attachments.push_back(JSON::decode(textColumn(row, "json")));
    }
    return attachments;
}

}  // namespace quoril::Server
