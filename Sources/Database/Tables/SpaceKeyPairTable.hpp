#pragma once

#include "Database/Tables/DatabaseTable.hpp"
#include "Models/Spaces/SpaceKeyPair.hpp"

namespace quoril::Database {

// A space's key pairs, at most one per generation; the private key is sealed at rest.
template <>
struct RecordTable<Models::SpaceKeyPair> : TableOperations<Models::SpaceKeyPair, RecordTable<Models::SpaceKeyPair>> {
    static constexpr std::string_view tableName = "space_key_pairs";

    static constexpr const char* getAllForSpaceIDSQL =
        "SELECT *\nFROM space_key_pairs\nWHERE space_id=:space_id\nORDER BY generation DESC;";

    static Arguments asArguments(const Models::SpaceKeyPair& pair);
    static Models::SpaceKeyPair fromRow(const Row& row);

    static void executeCreateTableAndIndexes(DatabaseProtocol& database);
    static void createTableAndIndexes(DatabaseProtocol& database);
    static void insert(const Models::SpaceKeyPair& pair, DatabaseProtocol& database);
    // A stored pair changes only for a higher generation.
    static void upsert(const Models::SpaceKeyPair& pair, DatabaseProtocol& database);
    // Newest generation first.
    static std::vector<Models::SpaceKeyPair> getAllForSpaceID(const Identifier& spaceID, DatabaseProtocol& database);
    static void deleteAllForSpaceID(const Identifier& spaceID, DatabaseProtocol& database);
};

using SpaceKeyPairTable = RecordTable<Models::SpaceKeyPair>;

}  // namespace quoril::Database
