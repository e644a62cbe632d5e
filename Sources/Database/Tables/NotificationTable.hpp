#pragma once

#include "Database/Tables/DatabaseTable.hpp"
#include "Models/Accounts/Notification.hpp"

namespace quoril::Database {

// The notifications the server sent to the account, newest first; each row's type is its coded JSON.
template <>
struct RecordTable<Models::Notification> : TableOperations<Models::Notification, RecordTable<Models::Notification>> {
    static constexpr std::string_view tableName = "notifications";

    static constexpr const char* getAllSQL = "SELECT * FROM notifications ORDER BY created_at DESC;";
    static constexpr const char* getAllForItemIDSQL =
        "SELECT * FROM notifications\n"
        "WHERE json_extract(type, '$.item_id')=:item_id\n"
        "ORDER BY created_at DESC;";

    static Arguments asArguments(const Models::Notification& notification);
    static Models::Notification fromRow(const Row& row);

    static void createTableAndIndexes(DatabaseProtocol& database);
    // A duplicate id fails with the engine's constraint error.
    static void insert(const Models::Notification& notification, DatabaseProtocol& database);
    // No generation: a stored notification is replaced by the received one.
    static void upsert(const Models::Notification& notification, DatabaseProtocol& database);

    static std::vector<Models::Notification> getAll(DatabaseProtocol& database);
    static std::vector<Models::Notification> getAllForItemID(const Identifier& itemID, DatabaseProtocol& database);
    static void deleteAllWithItemID(const Identifier& itemID, DatabaseProtocol& database);
};

using NotificationTable = RecordTable<Models::Notification>;

}  // namespace quoril::Database
