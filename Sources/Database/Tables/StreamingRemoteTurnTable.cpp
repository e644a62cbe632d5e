#include "Database/Tables/StreamingRemoteTurnTable.hpp"

#include "Database/KeyMaterial.hpp"

#include <chrono>

namespace quoril::Database {

using SQLite::sqliteValue;
using SQLite::value;

Arguments StreamingRemoteTurnTable::asArguments(const Models::StreamingRemoteTurn& turn) {
    return {{"turn_id", sqliteValue(turn.turnID)},
            {"attachment_id", sqliteValue(turn.attachmentID)},
            {"encryption_key", KeyMaterial::sealedArgument(turn.encryptionKey)},
            {"turn_data", sqliteValue(turn.turnData)},
            {"updated_at", sqliteValue(turn.updatedAt)}};
}

Models::StreamingRemoteTurn StreamingRemoteTurnTable::fromRow(const Row& row) {
    auto turnID = value<Identifier>(row, "turn_id");
    auto attachmentID = value<Identifier>(row, "attachment_id");
    auto key = KeyMaterial::openedColumn(row, "encryption_key");
    auto turnData = SQLite::optionalValue<std::string>(row, "turn_data");
    auto updatedAt = value<Date>(row, "updated_at");
    return {std::move(turnID), std::move(attachmentID), std::move(key), std::move(turnData), updatedAt};
}

void StreamingRemoteTurnTable::createTableAndIndexes(DatabaseProtocol& database) {
    database.inTransaction([](DatabaseProtocol& transaction) {
        transaction.execute(
            "CREATE TABLE streaming_remote_turns (\n"
            "turn_id TEXT PRIMARY KEY CHECK(typeof(turn_id) = 'text'),\n"
            "attachment_id TEXT CHECK(typeof(attachment_id) = 'text'),\n"
            "encryption_key BLOB NOT NULL,\n"
            "turn_data TEXT DEFAULT NULL,\n"
            "updated_at TEXT CHECK(typeof(updated_at) = 'text'));");
        transaction.execute(
            "CREATE INDEX streaming_remote_turns_attachment_id_index\n"
            "ON streaming_remote_turns (attachment_id);");
    });
}

void StreamingRemoteTurnTable::insertOrIgnore(const Identifier& turnID, const Identifier& attachmentID,
                                              const Data& encryptionKey, DatabaseProtocol& database) {
    database.write(
        "INSERT OR IGNORE INTO streaming_remote_turns (turn_id, attachment_id, encryption_key, updated_at) "
        "VALUES (:turn_id, :attachment_id, :encryption_key, :updated_at);",
        {{"turn_id", sqliteValue(turnID)},
         {"attachment_id", sqliteValue(attachmentID)},
         {"encryption_key", KeyMaterial::sealedArgument(encryptionKey)},
         {"updated_at", sqliteValue(Date(std::chrono::system_clock::now()))}});
}

void StreamingRemoteTurnTable::insertOrIgnore(const Identifier& turnID, const Models::Attachment& attachment,
                                              DatabaseProtocol& database) {
    insertOrIgnore(turnID, attachment.id, attachment.key, database);
}

void StreamingRemoteTurnTable::updateTurnData(const std::string& turnData, const Identifier& turnID,
                                              DatabaseProtocol& database) {
    database.write(
        "UPDATE streaming_remote_turns SET turn_data = :turn_data, updated_at = :updated_at "
        "WHERE turn_id = :turn_id;",
        {{"turn_data", sqliteValue(turnData)},
         {"turn_id", sqliteValue(turnID)},
         {"updated_at", sqliteValue(Date(std::chrono::system_clock::now()))}});
}

std::vector<Models::StreamingRemoteTurn> StreamingRemoteTurnTable::getForAttachmentID(const Identifier& attachmentID,
                                                                                      DatabaseProtocol& database) {
    std::vector<Models::StreamingRemoteTurn> turns;
    for (const auto& row : database.read(getForAttachmentIDSQL, {{"attachment_id", sqliteValue(attachmentID)}})) {
        turns.push_back(fromRow(row));
    }
    return turns;
}

void StreamingRemoteTurnTable::deleteWithTurnID(const Identifier& turnID, DatabaseProtocol& database) {
    database.write("DELETE FROM streaming_remote_turns WHERE turn_id=:turn_id;", {{"turn_id", sqliteValue(turnID)}});
}

void StreamingRemoteTurnTable::deleteWithTurnIDs(const std::vector<Identifier>& turnIDs, DatabaseProtocol& database) {
    if (turnIDs.empty()) return;
    database.write("DELETE FROM streaming_remote_turns WHERE turn_id IN (" + quotedIdentifiers(turnIDs) + ");");
}

void StreamingRemoteTurnTable::deleteWithAttachmentID(const Identifier& attachmentID, DatabaseProtocol& database) {
    database.write("DELETE FROM streaming_remote_turns WHERE attachment_id=:attachment_id;",
                   {{"attachment_id", sqliteValue(attachmentID)}});
}

void StreamingRemoteTurnTable::deleteAll(DatabaseProtocol& database) {
    database.write("DELETE FROM streaming_remote_turns;");
}

}  // namespace quoril::Database
