#include "Server/SQLiteServerStorage.hpp"

#include "SQLite/SQLiteDatabase.hpp"

#include <algorithm>

namespace quoril::Server {

namespace {

using SQLite::Arguments;
using SQLite::DatabaseProtocol;
using SQLite::Row;
using SQLite::SQLiteValue;

constexpr const char* schema = R"(
CREATE TABLE IF NOT EXISTS devices (
  id TEXT PRIMARY KEY NOT NULL,
  name TEXT NOT NULL,
  color TEXT NOT NULL,
  icon_name TEXT,
  sealing_public_key BLOB NOT NULL,
  signing_public_key BLOB NOT NULL,
  verified INTEGER NOT NULL DEFAULT 0,
  removed INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS challenges (
  id TEXT PRIMARY KEY NOT NULL,
  device_id TEXT NOT NULL REFERENCES devices(id) ON DELETE CASCADE,
  plaintext BLOB NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS challenges_device_id ON challenges(device_id);
CREATE TABLE IF NOT EXISTS connect_nonces (
  device_id TEXT NOT NULL,
  random BLOB NOT NULL,
  expires_at INTEGER NOT NULL,
  PRIMARY KEY (device_id, random)
);
CREATE INDEX IF NOT EXISTS connect_nonces_expires_at ON connect_nonces(expires_at);
)";

// Added after the first release: a database made before it gains the column on opening.
constexpr const char* registeredAtColumn = "ALTER TABLE devices ADD COLUMN registered_at INTEGER NOT NULL DEFAULT 0";
constexpr const char* unverifiedIndex =
    "CREATE INDEX IF NOT EXISTS devices_unverified ON devices(registered_at) WHERE verified = 0 AND removed = 0";

SQLiteValue text(const std::string& value) {
    return SQLiteValue::text(value);
}

const std::string& textColumn(const Row& row, const std::string& column) {
    static const std::string empty;
    auto found = row.find(column);
    const std::string* value = found == row.end() ? nullptr : found->second.stringValue();
    return value ? *value : empty;
}

Data dataColumn(const Row& row, const std::string& column) {
    auto found = row.find(column);
    const Data* value = found == row.end() ? nullptr : found->second.dataValue();
    return value ? *value : Data();
}

std::int64_t integerColumn(const Row& row, const std::string& column) {
    auto found = row.find(column);
    return found == row.end() ? 0 : found->second.int64Value().value_or(0);
}

}  // namespace

SQLiteServerStorage::SQLiteServerStorage(const std::string& path)
    : database_(SQLite::SQLiteDatabase::open(path, 5.0, {})) {
    database_->execute(schema);
    auto columns = database_->columns("devices");
    if (std::find(columns.begin(), columns.end(), "registered_at") == columns.end()) database_->execute(registeredAtColumn);
    database_->execute(unverifiedIndex);
}

SQLiteServerStorage::~SQLiteServerStorage() {
    database_->close();
}

SQLite::DatabaseProtocol& SQLiteServerStorage::handle() {
    if (transaction_) return *transaction_;
    return *database_;
}

void SQLiteServerStorage::inTransaction(const std::function<void()>& work) {
    handle().inTransaction([&](DatabaseProtocol& database) {
        DatabaseProtocol* outer = transaction_;
        transaction_ = &database;
        try {
            work();
        } catch (...) {
            transaction_ = outer;
            throw;
        }
        transaction_ = outer;
    });
}

std::optional<DeviceRecord> SQLiteServerStorage::device(const std::string& id) {
    auto rows = handle().read("SELECT * FROM devices WHERE id = :id", {{"id", text(id)}});
    if (rows.empty()) return std::nullopt;
    const Row& row = rows.front();
    DeviceRecord device;
    device.id = textColumn(row, "id");
    device.name = textColumn(row, "name");
    device.color = textColumn(row, "color");
    if (auto icon = row.find("icon_name"); icon != row.end() && icon->second.stringValue()) {
        device.iconName = *icon->second.stringValue();
    }
    device.sealingPublicKey = dataColumn(row, "sealing_public_key");
    device.signingPublicKey = dataColumn(row, "signing_public_key");
    device.verified = integerColumn(row, "verified") != 0;
    device.removed = integerColumn(row, "removed") != 0;
    device.registeredAt = integerColumn(row, "registered_at");
    return device;
}

void SQLiteServerStorage::saveRegistration(const DeviceRecord& device, const ChallengeRecord& challenge,
                                           std::int64_t now, std::int64_t unverifiedBefore) {
    handle().inTransaction([&](DatabaseProtocol& database) {
        // A device registering again before it answered drops its earlier challenges with its earlier keys.
        database.write("DELETE FROM challenges WHERE device_id = :id OR expires_at <= :now",
                       {{"id", text(device.id)}, {"now", SQLiteValue::integer(now)}});
        database.write("DELETE FROM devices WHERE verified = 0 AND removed = 0 AND registered_at <= :before",
                       {{"before", SQLiteValue::integer(unverifiedBefore)}});
        database.write(
            "INSERT INTO devices (id, name, color, icon_name, sealing_public_key, signing_public_key, verified, removed, "
            "registered_at) VALUES (:id, :name, :color, :icon_name, :sealing, :signing, 0, 0, :registered_at) "
            "ON CONFLICT (id) DO UPDATE SET name = excluded.name, color = excluded.color, "
            "icon_name = excluded.icon_name, sealing_public_key = excluded.sealing_public_key, "
            "signing_public_key = excluded.signing_public_key, registered_at = excluded.registered_at "
            "WHERE devices.verified = 0 AND devices.removed = 0",
            {{"id", text(device.id)},
             {"registered_at", SQLiteValue::integer(device.registeredAt)},
             {"name", text(device.name)},
             {"color", text(device.color)},
             {"icon_name", device.iconName ? text(*device.iconName) : SQLiteValue::null()},
             {"sealing", SQLiteValue::data(device.sealingPublicKey)},
             {"signing", SQLiteValue::data(device.signingPublicKey)}});
        database.write("INSERT INTO challenges (id, device_id, plaintext, expires_at) VALUES (:id, :device, :plaintext, :expires)",
                       {{"id", text(challenge.id)},
                        {"device", text(challenge.deviceID)},
                        {"plaintext", SQLiteValue::data(challenge.plaintext)},
                        {"expires", SQLiteValue::integer(challenge.expiresAt)}});
    });
}

std::optional<ChallengeRecord> SQLiteServerStorage::challenge(const std::string& id) {
    auto rows = handle().read("SELECT * FROM challenges WHERE id = :id", {{"id", text(id)}});
    if (rows.empty()) return std::nullopt;
    const Row& row = rows.front();
    return ChallengeRecord{textColumn(row, "id"), textColumn(row, "device_id"), dataColumn(row, "plaintext"),
                           integerColumn(row, "expires_at")};
}

bool SQLiteServerStorage::completeChallenge(const std::string& challengeID) {
    return handle().inTransaction([&](DatabaseProtocol& database) {
        auto rows = database.read("SELECT device_id FROM challenges WHERE id = :id", {{"id", text(challengeID)}});
        if (rows.empty()) return false;
        std::string deviceID = textColumn(rows.front(), "device_id");
        database.write("DELETE FROM challenges WHERE device_id = :device", {{"device", text(deviceID)}});
        database.write("UPDATE devices SET verified = 1 WHERE id = :device", {{"device", text(deviceID)}});
        return true;
    });
}

void SQLiteServerStorage::deleteChallenge(const std::string& challengeID) {
    handle().write("DELETE FROM challenges WHERE id = :id", {{"id", text(challengeID)}});
}

bool SQLiteServerStorage::rememberNonce(const std::string& deviceID, const Data& random, std::int64_t expiresAt,
                                        std::int64_t now) {
    return handle().inTransaction([&](DatabaseProtocol& database) {
        database.write("DELETE FROM connect_nonces WHERE expires_at < :now", {{"now", SQLiteValue::integer(now)}});
        Arguments key{{"device", text(deviceID)}, {"random", SQLiteValue::data(random)}};
        if (!database.read("SELECT 1 FROM connect_nonces WHERE device_id = :device AND random = :random", key).empty()) {
            return false;
        }
        key.emplace("expires", SQLiteValue::integer(expiresAt));
        database.write("INSERT INTO connect_nonces (device_id, random, expires_at) VALUES (:device, :random, :expires)", key);
        return true;
    });
}

}  // namespace quoril::Server
