#include "Server/SQLiteSyncStorage.hpp"

#include "Base64URL/Base64URL.hpp"
#include "Platform/Foundation/SecureRandom.hpp"
#include "SQLite/SQLiteDatabase.hpp"
#include "Server/SQLiteServerStorage.hpp"

namespace quoril::Server {

namespace {

using SQLite::Row;
using SQLite::SQLiteValue;

constexpr const char* schema = R"(
CREATE TABLE IF NOT EXISTS accounts (
  id TEXT PRIMARY KEY NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS account_devices (
  device_id TEXT PRIMARY KEY NOT NULL REFERENCES devices(id) ON DELETE CASCADE,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS account_devices_account ON account_devices(account_id);
CREATE TABLE IF NOT EXISTS spaces (
  id TEXT PRIMARY KEY NOT NULL,
  json TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS timelines (
  id TEXT PRIMARY KEY NOT NULL,
  space_id TEXT NOT NULL UNIQUE REFERENCES spaces(id),
  owner_kind TEXT NOT NULL,
  owner_id TEXT NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS timeline_members (
  timeline_id TEXT NOT NULL REFERENCES timelines(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  member_id TEXT NOT NULL,
  PRIMARY KEY (timeline_id, kind, member_id)
);
CREATE TABLE IF NOT EXISTS log_heads (
  log_kind TEXT NOT NULL,
  log_id TEXT NOT NULL,
  max_offset INTEGER NOT NULL,
  PRIMARY KEY (log_kind, log_id)
);
CREATE TABLE IF NOT EXISTS activities (
  log_kind TEXT NOT NULL,
  log_id TEXT NOT NULL,
  "offset" INTEGER NOT NULL,
  id TEXT NOT NULL UNIQUE,
  type TEXT NOT NULL,
  body TEXT NOT NULL,
  inserted_at TEXT NOT NULL,
  PRIMARY KEY (log_kind, log_id, "offset")
);
)";

SQLiteValue text(const std::string& value) {
    return SQLiteValue::text(value);
}

const std::string& textColumn(const Row& row, const std::string& column) {
    static const std::string empty;
    auto found = row.find(column);
    const std::string* value = found == row.end() ? nullptr : found->second.stringValue();
    return value ? *value : empty;
}

std::int64_t integerColumn(const Row& row, const std::string& column) {
    auto found = row.find(column);
    return found == row.end() ? 0 : found->second.int64Value().value_or(0);
}

std::string kindText(Principal::Kind kind) {
    return kind == Principal::Kind::account ? "account" : "device";
}

Principal::Kind kindOf(const std::string& text) {
    return text == "account" ? Principal::Kind::account : Principal::Kind::device;
}

// An entry's id: 16 random bytes, as the clients' own ids are.
std::string newIdentifier() {
    Data bytes(16);
    fillWithSecureRandomBytes(bytes);
    return base64URLEncodedString(bytes);
}

}  // namespace

JSON LogEntry::json() const {
    JSON entry = body.isObject() ? body : JSON::dictionary();
    entry.set("id", JSON(id));
    entry.set("type", JSON(type));
    entry.set("offset", JSON(offset));
    std::string key = logKind == "accounts" ? "account_id" : logKind == "devices" ? "device_id" : "timeline_id";
    entry.set(key, JSON(logID));
    entry.set("inserted_at", JSON(insertedAt));
    return entry;
}

SQLiteSyncStorage::SQLiteSyncStorage(SQLiteServerStorage& storage) : storage_(storage) {
    storage_.handle().execute(schema);
}

std::optional<std::string> SQLiteSyncStorage::accountOfDevice(const std::string& deviceID) {
    auto rows = storage_.handle().read("SELECT account_id FROM account_devices WHERE device_id = :id", {{"id", text(deviceID)}});
    if (rows.empty()) return std::nullopt;
    return textColumn(rows.front(), "account_id");
}

std::vector<std::string> SQLiteSyncStorage::devicesOfAccount(const std::string& accountID) {
    std::vector<std::string> devices;
    for (const Row& row : storage_.handle().read("SELECT device_id FROM account_devices WHERE account_id = :id",
                                                 {{"id", text(accountID)}})) {
        devices.push_back(textColumn(row, "device_id"));
    }
    return devices;
}

std::optional<bool> SQLiteSyncStorage::isAccountDeleted(const std::string& accountID) {
    auto rows = storage_.handle().read("SELECT deleted FROM accounts WHERE id = :id", {{"id", text(accountID)}});
    if (rows.empty()) return std::nullopt;
    return integerColumn(rows.front(), "deleted") != 0;
}

void SQLiteSyncStorage::attachDevice(const std::string& accountID, const std::string& deviceID) {
    auto& database = storage_.handle();
    database.write("INSERT OR IGNORE INTO accounts (id) VALUES (:id)", {{"id", text(accountID)}});
    database.write("INSERT INTO account_devices (device_id, account_id) VALUES (:device, :account) "
                   "ON CONFLICT (device_id) DO UPDATE SET account_id = excluded.account_id",
                   {{"device", text(deviceID)}, {"account", text(accountID)}});
}

std::optional<TimelineRecord> SQLiteSyncStorage::timeline(const std::string& id) {
    auto rows = storage_.handle().read("SELECT * FROM timelines WHERE id = :id", {{"id", text(id)}});
    if (rows.empty()) return std::nullopt;
    const Row& row = rows.front();
    return TimelineRecord{textColumn(row, "id"), textColumn(row, "space_id"),
                          Principal{kindOf(textColumn(row, "owner_kind")), textColumn(row, "owner_id")},
                          integerColumn(row, "deleted") != 0};
}

void SQLiteSyncStorage::insertTimeline(const TimelineRecord& timeline) {
    storage_.handle().write(
        "INSERT INTO timelines (id, space_id, owner_kind, owner_id, deleted) VALUES (:id, :space, :kind, :owner, :deleted)",
        {{"id", text(timeline.id)},
         {"space", text(timeline.spaceID)},
         {"kind", text(kindText(timeline.owner.kind))},
         {"owner", text(timeline.owner.id)},
         {"deleted", SQLiteValue::integer(timeline.deleted ? 1 : 0)}});
}

void SQLiteSyncStorage::markTimelineDeleted(const std::string& id) {
    storage_.handle().write("UPDATE timelines SET deleted = 1 WHERE id = :id", {{"id", text(id)}});
}

std::optional<JSON> SQLiteSyncStorage::space(const std::string& id) {
    auto rows = storage_.handle().read("SELECT json FROM spaces WHERE id = :id", {{"id", text(id)}});
    if (rows.empty()) return std::nullopt;
    return JSON::decode(textColumn(rows.front(), "json"));
}

void SQLiteSyncStorage::saveSpace(const std::string& id, const JSON& space) {
    storage_.handle().write("INSERT INTO spaces (id, json) VALUES (:id, :json) ON CONFLICT (id) DO UPDATE SET json = excluded.json",
                            {{"id", text(id)}, {"json", text(space.encode())}});
}

bool SQLiteSyncStorage::isMember(const std::string& timelineID, const Principal& member) {
    return !storage_.handle()
                .read("SELECT 1 FROM timeline_members WHERE timeline_id = :timeline AND kind = :kind AND member_id = :id",
                      {{"timeline", text(timelineID)}, {"kind", text(kindText(member.kind))}, {"id", text(member.id)}})
                .empty();
}

std::vector<Principal> SQLiteSyncStorage::members(const std::string& timelineID) {
    std::vector<Principal> members;
    for (const Row& row : storage_.handle().read(
             "SELECT kind, member_id FROM timeline_members WHERE timeline_id = :timeline ORDER BY kind, member_id",
             {{"timeline", text(timelineID)}})) {
        members.push_back(Principal{kindOf(textColumn(row, "kind")), textColumn(row, "member_id")});
    }
    return members;
}

void SQLiteSyncStorage::addMember(const std::string& timelineID, const Principal& member) {
    storage_.handle().write("INSERT OR IGNORE INTO timeline_members (timeline_id, kind, member_id) VALUES (:timeline, :kind, :id)",
                            {{"timeline", text(timelineID)}, {"kind", text(kindText(member.kind))}, {"id", text(member.id)}});
}

void SQLiteSyncStorage::removeMember(const std::string& timelineID, const Principal& member) {
    storage_.handle().write("DELETE FROM timeline_members WHERE timeline_id = :timeline AND kind = :kind AND member_id = :id",
                            {{"timeline", text(timelineID)}, {"kind", text(kindText(member.kind))}, {"id", text(member.id)}});
}

LogEntry SQLiteSyncStorage::append(const std::string& logKind, const std::string& logID, const std::string& type,
                                   const JSON& body, const std::string& insertedAt) {
    auto& database = storage_.handle();
    SQLite::Arguments log{{"kind", text(logKind)}, {"log", text(logID)}};
    database.write("INSERT INTO log_heads (log_kind, log_id, max_offset) VALUES (:kind, :log, 1) "
                   "ON CONFLICT (log_kind, log_id) DO UPDATE SET max_offset = max_offset + 1",
                   log);
    LogEntry entry{logKind, logID, maxOffset(logKind, logID), newIdentifier(), type, body, insertedAt};
    database.write("INSERT INTO activities (log_kind, log_id, \"offset\", id, type, body, inserted_at) "
                   "VALUES (:kind, :log, :offset, :id, :type, :body, :inserted_at)",
                   {{"kind", text(logKind)},
                    {"log", text(logID)},
                    {"offset", SQLiteValue::integer(entry.offset)},
                    {"id", text(entry.id)},
                    {"type", text(type)},
                    {"body", text(body.encode())},
                    {"inserted_at", text(insertedAt)}});
    return entry;
}

std::vector<LogEntry> SQLiteSyncStorage::entries(const std::string& logKind, const std::string& logID,
                                                 std::int64_t afterOffset, std::int64_t limit) {
    std::vector<LogEntry> entries;
    for (const Row& row : storage_.handle().read(
             "SELECT * FROM activities WHERE log_kind = :kind AND log_id = :log AND \"offset\" > :after "
             "ORDER BY \"offset\" LIMIT :limit",
             {{"kind", text(logKind)},
              {"log", text(logID)},
              {"after", SQLiteValue::integer(afterOffset)},
              {"limit", SQLiteValue::integer(limit)}})) {
        entries.push_back(LogEntry{logKind, logID, integerColumn(row, "offset"), textColumn(row, "id"),
                                   textColumn(row, "type"), JSON::decode(textColumn(row, "body")),
                                   textColumn(row, "inserted_at")});
    }
    return entries;
}

std::int64_t SQLiteSyncStorage::maxOffset(const std::string& logKind, const std::string& logID) {
    auto rows = storage_.handle().read("SELECT max_offset FROM log_heads WHERE log_kind = :kind AND log_id = :log",
                                       {{"kind", text(logKind)}, {"log", text(logID)}});
    return rows.empty() ? 0 : integerColumn(rows.front(), "max_offset");
}

}  // namespace quoril::Server
