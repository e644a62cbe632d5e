#include "Database/Tables/NotificationTable.hpp"

namespace quoril::Database {

using SQLite::sqliteValue;
using SQLite::value;

namespace {
constexpr const char* insertSQL =
    "INSERT INTO notifications (id, type, created_at) VALUES (:id, :type, :created_at);";
}

Arguments NotificationTable::asArguments(const Models::Notification& notification) {
    return {
        {"id", sqliteValue(notification.id)},
        {"type", sqliteValue(utf8JSONText(notification.type.toJSON().encode()))},
        {"created_at", sqliteValue(notification.createdAt)},
    };
}

Models::Notification NotificationTable::fromRow(const Row& row) {
    auto id = value<Identifier>(row, "id");
    auto type = Models::NotificationType::fromJSON(JSON::decode(value<std::string>(row, "type")));
    return Models::Notification{std::move(id), std::move(type), value<Date>(row, "created_at")};
}

void NotificationTable::createTableAndIndexes(DatabaseProtocol& database) {
    createInTransaction(database, {"CREATE TABLE notifications ("
                                   "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'), "
                                   "type TEXT CHECK(typeof(type) = 'text'), "
                                   "created_at TEXT CHECK(typeof(created_at) = 'text'));",
                                   "CREATE INDEX notifications_item_id_created_at_index \n"
                                   "ON notifications (\n"
                                   "    json_extract(type, '$.item_id'), \n"
                                   "    created_at DESC\n"
                                   ")\n"
                                   "WHERE json_extract(type, '$.item_id') IS NOT NULL;"});
}

void NotificationTable::insert(const Models::Notification& notification, DatabaseProtocol& database) {
    database.write(insertSQL, asArguments(notification));
}

void NotificationTable::upsert(const Models::Notification& notification, DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        auto rows = transaction.read("SELECT id FROM notifications WHERE id=:id;", {{"id", sqliteValue(notification.id)}});
        auto arguments = asArguments(notification);
        if (rows.empty()) return transaction.write(insertSQL, arguments);
        transaction.write("UPDATE notifications\nSET\n    type=:type,\n    created_at=:created_at\nWHERE id=:id;",
                          arguments);
    });
}

std::vector<Models::Notification> NotificationTable::getAll(DatabaseProtocol& database) {
    return records(database.read(getAllSQL));
}

std::vector<Models::Notification> NotificationTable::getAllForItemID(const Identifier& itemID,
                                                                     DatabaseProtocol& database) {
    return records(database.read(getAllForItemIDSQL, {{"item_id", sqliteValue(itemID)}}));
}

void NotificationTable::deleteAllWithItemID(const Identifier& itemID, DatabaseProtocol& database) {
    database.write("DELETE FROM notifications\nWHERE json_extract(type, '$.item_id')=:item_id;",
                   {{"item_id", sqliteValue(itemID)}});
}

}  // namespace quoril::Database
