#include "Database/Tables/SpaceKeyPairTable.hpp"

#include "Database/KeyMaterial.hpp"

namespace quoril::Database {

using SQLite::sqliteValue;
using SQLite::value;

namespace {
constexpr const char* insertSQL =
    "INSERT INTO space_key_pairs (id, space_id, generation, public_key, private_key) "
    "VALUES (:id, :space_id, :generation, :public_key, :private_key);";
}

Arguments SpaceKeyPairTable::asArguments(const Models::SpaceKeyPair& pair) {
    return {
        {"id", sqliteValue(pair.id)},
        {"space_id", sqliteValue(pair.spaceID)},
        {"generation", sqliteValue(pair.generation)},
        {"public_key", sqliteValue(pair.publicKey)},
        {"private_key", KeyMaterial::sealedArgument(pair.privateKey)},
    };
}

Models::SpaceKeyPair SpaceKeyPairTable::fromRow(const Row& row) {
    auto id = value<Identifier>(row, "id");
    auto spaceID = value<Identifier>(row, "space_id");
    auto generation = value<std::int64_t>(row, "generation");
    auto publicKey = value<Data>(row, "public_key");
    auto privateKey = KeyMaterial::openedColumn(row, "private_key");
    return Models::SpaceKeyPair{std::move(id), std::move(spaceID), generation, std::move(publicKey),
                                std::move(privateKey)};
}

void SpaceKeyPairTable::executeCreateTableAndIndexes(DatabaseProtocol& database) {
    database.execute(
        "CREATE TABLE space_key_pairs (\n"
        "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'),\n"
        "space_id TEXT CHECK(typeof(space_id) = 'text'),\n"
        "generation INTEGER CHECK(typeof(generation) = 'integer'),\n"
        "public_key BLOB CHECK(typeof(public_key) = 'blob'),\n"
        "private_key BLOB CHECK(typeof(private_key) = 'blob'));");
    database.execute(
        "CREATE UNIQUE INDEX space_key_pairs_space_id_generation_unique_index\n"
        "ON space_key_pairs (space_id, generation);");
}

void SpaceKeyPairTable::createTableAndIndexes(DatabaseProtocol& database) {
    database.inTransaction([](DatabaseProtocol& transaction) { executeCreateTableAndIndexes(transaction); });
}

void SpaceKeyPairTable::insert(const Models::SpaceKeyPair& pair, DatabaseProtocol& database) {
    database.write(insertSQL, asArguments(pair));
}

void SpaceKeyPairTable::upsert(const Models::SpaceKeyPair& pair, DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        auto rows = transaction.read("SELECT id FROM space_key_pairs WHERE id=:id;", {{"id", sqliteValue(pair.id)}});
        auto arguments = asArguments(pair);
        if (rows.empty()) return transaction.write(insertSQL, arguments);
        transaction.write(
            "UPDATE space_key_pairs\nSET space_id=:space_id,\ngeneration=:generation,\npublic_key=:public_key,\n"
            "private_key=:private_key\nWHERE id=:id AND generation<:generation;",
            arguments);
    });
}

std::vector<Models::SpaceKeyPair> SpaceKeyPairTable::getAllForSpaceID(const Identifier& spaceID,
                                                                      DatabaseProtocol& database) {
    return records(database.read(getAllForSpaceIDSQL, {{"space_id", sqliteValue(spaceID)}}));
}

void SpaceKeyPairTable::deleteAllForSpaceID(const Identifier& spaceID, DatabaseProtocol& database) {
    database.write("DELETE FROM space_key_pairs\nWHERE space_id=:space_id;", {{"space_id", sqliteValue(spaceID)}});
}

}  // namespace quoril::Database
