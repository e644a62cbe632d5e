#include "Server/SQLiteSpaceStorage.hpp"

#include "SQLite/SQLiteDatabase.hpp"
#include "Server/SQLiteServerStorage.hpp"

namespace quoril::Server {

namespace {

using SQLite::Row;
using SQLite::SQLiteValue;

constexpr const char* schema = R"(
CREATE TABLE IF NOT EXISTS account_profiles (
  account_id TEXT PRIMARY KEY NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  json TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS encrypted_private_keys (
  id TEXT PRIMARY KEY NOT NULL,
  public_key_id TEXT NOT NULL,
  recipient_kind TEXT NOT NULL,
  recipient_id TEXT NOT NULL,
  encrypted_data TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS encrypted_private_keys_recipient ON encrypted_private_keys(recipient_kind, recipient_id);
CREATE TABLE IF NOT EXISTS timeline_links (
  id TEXT PRIMARY KEY NOT NULL,
  timeline_id TEXT NOT NULL REFERENCES timelines(id) ON DELETE CASCADE,
  json TEXT NOT NULL,
  encrypted_space_private_keys TEXT NOT NULL,
  target_public_key_id TEXT NOT NULL,
  encrypted_link_key TEXT NOT NULL,
  created_by_device_id TEXT NOT NULL,
  created_by_account_id TEXT
);
CREATE INDEX IF NOT EXISTS timeline_links_timeline ON timeline_links(timeline_id);
CREATE INDEX IF NOT EXISTS timeline_members_member ON timeline_members(kind, member_id);
)";

SQLiteValue text(const std::string& value) {
    return SQLiteValue::text(value);
}

const std::string* textColumn(const Row& row, const std::string& column) {
    auto found = row.find(column);
    return found == row.end() ? nullptr : found->second.stringValue();
}

std::string kindText(Principal::Kind kind) {
    return kind == Principal::Kind::account ? "account" : "device";
}

}  // namespace

SQLiteSpaceStorage::SQLiteSpaceStorage(SQLiteServerStorage& storage) : storage_(storage) {
    storage_.handle().execute(schema);
}

std::optional<JSON> SQLiteSpaceStorage::publicAccount(const std::string& accountID) {
    auto rows = storage_.handle().read("SELECT json FROM account_profiles WHERE account_id = :id", {{"id", text(accountID)}});
    if (rows.empty()) return std::nullopt;
    const std::string* json = textColumn(rows.front(), "json");
    return json ? std::optional<JSON>(JSON::decode(*json)) : std::nullopt;
}

bool SQLiteSpaceStorage::savePublicAccount(const JSON& account) {
    const std::string* id = account.stringValue("id");
    if (!id) return false;
    if (auto stored = publicAccount(*id)) {
        for (std::string_view key : {"sealing_public_key", "signing_public_key"}) {
            const JSON* before = stored->find(key);
            const JSON* after = account.find(key);
            if (!before || !after || !(*before == *after)) return false;
        }
    }
    auto& database = storage_.handle();
    database.write("INSERT OR IGNORE INTO accounts (id) VALUES (:id)", {{"id", text(*id)}});
    database.write("INSERT INTO account_profiles (account_id, json) VALUES (:id, :json) "
                   "ON CONFLICT (account_id) DO UPDATE SET json = excluded.json",
                   {{"id", text(*id)}, {"json", text(account.encode())}});
    return true;
}

std::vector<std::string> SQLiteSpaceStorage::timelinesOf(const Principal& member) {
    std::vector<std::string> timelines;
    for (const Row& row : storage_.handle().read(
             "SELECT timeline_id FROM timeline_members WHERE kind = :kind AND member_id = :id ORDER BY timeline_id",
             {{"kind", text(kindText(member.kind))}, {"id", text(member.id)}})) {
        if (const std::string* id = textColumn(row, "timeline_id")) timelines.push_back(*id);
    }
    return timelines;
}

bool SQLiteSpaceStorage::isAccountTimeline(const std::string& timelineID) {
    auto& database = storage_.handle();
    // The account records belong to the sign-in events, which a server may run without.
    if (database.read("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'account_records'").empty())
        return false;
    return !database
                .read("SELECT 1 FROM account_records WHERE json_extract(json, '$.account_timeline_id') = :id LIMIT 1",
                      {{"id", text(timelineID)}})
                .empty();
}

void SQLiteSpaceStorage::clearOwner(const std::string& timelineID) {
    // Read back as a device principal without an id, which no sender is.
    storage_.handle().write("UPDATE timelines SET owner_kind = 'none', owner_id = '' WHERE id = :id", {{"id", text(timelineID)}});
}

void SQLiteSpaceStorage::removeDevice(const std::string& deviceID) {
    auto& database = storage_.handle();
    database.write("UPDATE devices SET removed = 1 WHERE id = :id", {{"id", text(deviceID)}});
    database.write("DELETE FROM account_devices WHERE device_id = :id", {{"id", text(deviceID)}});
}

void SQLiteSpaceStorage::storePrivateKeys(const Principal& recipient, const JSON::Array& keys) {
    auto& database = storage_.handle();
    for (const JSON& key : keys) {
        const std::string* id = key.stringValue("id");
        const std::string* publicKeyID = key.stringValue("public_key_id");
        const std::string* data = key.stringValue("encrypted_data");
        if (!id || !publicKeyID || !data) continue;
        database.write("INSERT OR IGNORE INTO encrypted_private_keys (id, public_key_id, recipient_kind, recipient_id, "
                       "encrypted_data) VALUES (:id, :public_key_id, :kind, :recipient, :data)",
                       {{"id", text(*id)},
                        {"public_key_id", text(*publicKeyID)},
                        {"kind", text(kindText(recipient.kind))},
                        {"recipient", text(recipient.id)},
                        {"data", text(*data)}});
    }
}

std::optional<TimelineLinkRecord> SQLiteSpaceStorage::timelineLink(const std::string& id) {
    auto rows = storage_.handle().read("SELECT * FROM timeline_links WHERE id = :id", {{"id", text(id)}});
    if (rows.empty()) return std::nullopt;
    const Row& row = rows.front();
    auto column = [&](const std::string& name) {
        const std::string* value = textColumn(row, name);
        return value ? *value : std::string();
    };
    TimelineLinkRecord link{column("id"),
                            column("timeline_id"),
                            JSON::decode(column("json")),
                            JSON::decode(column("encrypted_space_private_keys")),
                            column("target_public_key_id"),
                            column("encrypted_link_key"),
                            column("created_by_device_id"),
                            std::nullopt};
    if (const std::string* account = textColumn(row, "created_by_account_id")) link.createdByAccountID = *account;
    return link;
}

void SQLiteSpaceStorage::insertTimelineLink(const TimelineLinkRecord& link) {
    storage_.handle().write(
        "INSERT INTO timeline_links (id, timeline_id, json, encrypted_space_private_keys, target_public_key_id, "
        "encrypted_link_key, created_by_device_id, created_by_account_id) VALUES (:id, :timeline, :json, :keys, "
        ":target, :link_key, :device, :account)",
        {{"id", text(link.id)},
         {"timeline", text(link.timelineID)},
         {"json", text(link.json.encode())},
         {"keys", text(link.encryptedSpacePrivateKeys.encode())},
         {"target", text(link.targetPublicKeyID)},
         {"link_key", text(link.encryptedLinkKey)},
         {"device", text(link.createdByDeviceID)},
         {"account", link.createdByAccountID ? text(*link.createdByAccountID) : SQLiteValue::null()}});
}

}  // namespace quoril::Server
