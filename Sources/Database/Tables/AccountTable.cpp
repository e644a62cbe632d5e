#include "Database/Tables/AccountTable.hpp"

namespace quoril::Database {

using SQLite::sqliteValue;
using SQLite::value;

Arguments AccountTable::asArguments(const Models::Account& account) {
    return {
        {"id", sqliteValue(account.id)},
        {"generation", sqliteValue(account.generation)},
        {"name", sqliteValue(account.name)},
        {"metadata", sqliteValue(utf8JSONText(account.metadata.toJSON().encode()))},
        {"sealing_public_key", sqliteValue(account.sealingPublicKey)},
        {"signing_public_key", sqliteValue(account.signingPublicKey)},
        {"created_at", sqliteValue(account.createdAt)},
    };
}

Models::Account AccountTable::fromRow(const Row& row) {
    // Braced initialisation reads the columns in order: the first failure is the one thrown.
    return Models::Account{
        value<Identifier>(row, "id"),
        value<std::int64_t>(row, "generation"),
        value<std::string>(row, "name"),
        Models::AccountMetadata::fromJSON(JSON::decode(value<std::string>(row, "metadata"))),
        value<Data>(row, "sealing_public_key"),
        value<Data>(row, "signing_public_key"),
        value<Date>(row, "created_at"),
    };
}

void AccountTable::executeCreateTableAndIndexes(DatabaseProtocol& database) {
    database.execute(
        "CREATE TABLE accounts ("
        "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'), "
        "generation INTEGER CHECK(typeof(generation) = 'integer'), "
        "name TEXT CHECK(typeof(name) = 'text'), "
        "metadata TEXT CHECK(typeof(metadata) = 'text'), "
        "sealing_public_key BLOB CHECK(typeof(sealing_public_key) = 'blob'), "
        "signing_public_key BLOB CHECK(typeof(signing_public_key) = 'blob'), "
        "created_at TEXT CHECK(typeof(created_at) = 'text'));");
}

void AccountTable::createTableAndIndexes(DatabaseProtocol& database) {
    database.inTransaction([](DatabaseProtocol& transaction) { executeCreateTableAndIndexes(transaction); });
}

void AccountTable::createAccountMembershipsTable(DatabaseProtocol& database) {
    database.execute(
        "CREATE TABLE account_memberships ("
        "timeline_id TEXT NOT NULL, "
        "account_id TEXT NOT NULL, "
        "PRIMARY KEY (timeline_id, account_id), "
        "FOREIGN KEY (timeline_id) REFERENCES timelines (id) ON DELETE CASCADE);");
}

void AccountTable::insert(const Models::Account& account, DatabaseProtocol& database) {
    database.write(
        "INSERT INTO accounts (id, generation, name, metadata, sealing_public_key, signing_public_key, created_at) "
        "VALUES (:id, :generation, :name, :metadata, :sealing_public_key, :signing_public_key, :created_at);",
        asArguments(account));
}

void AccountTable::upsert(const Models::Account& account, DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        auto arguments = asArguments(account);
        auto rows = transaction.read("SELECT id FROM accounts WHERE id=:id;", {{"id", sqliteValue(account.id)}});
        if (rows.empty()) return insert(account, transaction);
        transaction.write(
            "UPDATE accounts SET generation=:generation, name=:name, metadata=:metadata, "
            "sealing_public_key=:sealing_public_key, signing_public_key=:signing_public_key, "
            "created_at=:created_at WHERE id=:id;",
            arguments);
    });
}

std::vector<Identifier> AccountTable::getJoinedTimelineIDsForID(const Identifier& id, DatabaseProtocol& database) {
    return compactMapIDs(database.read(getJoinedTimelineIDsForIDSQL, {{"id", sqliteValue(id)}}), "timeline_id");
}

std::optional<Models::Account> AccountTable::getOwner(const Identifier& spaceID, DatabaseProtocol& database) {
    return firstRecord(database.read(getOwnerForSpaceIDSQL, {{"space_id", sqliteValue(spaceID)}}));
}

void AccountTable::insertMemberships(const std::vector<Identifier>& accountIDs, const Identifier& timelineID,
                                     const std::string& sql, DatabaseProtocol& database) {
    for (const auto& accountID : accountIDs) {
        database.write(sql, {{"timeline_id", sqliteValue(timelineID)}, {"account_id", sqliteValue(accountID)}});
    }
}

void AccountTable::deleteMemberships(const std::vector<Identifier>& accountIDs, const Identifier& timelineID,
                                     DatabaseProtocol& database) {
    database.write("DELETE FROM account_memberships WHERE timeline_id=:timeline_id AND account_id IN (" +
                       quotedIdentifiers(accountIDs, ",") + ");",
                   {{"timeline_id", sqliteValue(timelineID)}});
}

}  // namespace quoril::Database
