#include "Database/UsageData.hpp"

#include <chrono>
#include <string>

namespace quoril::Database::UsageData {

namespace {

// One transaction: the row made when missing, then the member raised by one. A member that is absent or
// not a number counts from 0.
void increment(SQLite::DatabaseProtocol& database, const std::string& member) {
    database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
        if (transaction.read("SELECT id FROM usage_data;").empty()) {
            auto now = std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now());
            transaction.write("INSERT INTO usage_data (id, data, updated_at) VALUES (:id, :data, :updated_at);",
                              {{"id", SQLite::sqliteValue(id().base64URLEncodedString())},
                               {"data", SQLite::sqliteValue("{}")},
                               {"updated_at", SQLite::sqliteValue(now)}});
        }
        const std::string path = "'$." + member + "'";
        transaction.write("UPDATE usage_data SET data = json_set(data, " + path +
                              ", COALESCE(CAST(json_extract(data, " + path + ") AS INTEGER), 0) + 1) WHERE id=:id",
                          {{"id", SQLite::sqliteValue(id().base64URLEncodedString())}});
    });
}

}  // namespace

const Identifier& id() {
    static const Identifier usageDataID = Identifier::fromBase64URLEncoded("dXNhZ2VfZGF0YV9pZA");
    return usageDataID;
}

void createTableAndIndexes(SQLite::DatabaseProtocol& database) {
    database.inTransaction([](SQLite::DatabaseProtocol& transaction) {
        transaction.execute(
            "CREATE TABLE IF NOT EXISTS usage_data ("
            "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'), "
            "data TEXT CHECK(typeof(data) = 'text'), "
            "updated_at TEXT CHECK(typeof(updated_at) = 'text'));");
    });
}

void incrementAccountGenerationInconsistencyCount(SQLite::DatabaseProtocol& database) {
    increment(database, "metrics_account_generation_inconsistency_count");
}

void incrementMissingKeyPairsForAccountCount(SQLite::DatabaseProtocol& database) {
    increment(database, "metrics_missing_key_pairs_for_account_count");
}

void incrementMissingKeyPairsForDeviceCount(SQLite::DatabaseProtocol& database) {
    increment(database, "metrics_missing_key_pairs_for_device_count");
}

}  // namespace quoril::Database::UsageData
