#pragma once

#include "Database/Tables/DatabaseTable.hpp"
#include "Models/Accounts/Account.hpp"

namespace quoril::Database {

// The accounts this device knows, as others see them, and which accounts belong to which timeline.
template <>
struct RecordTable<Models::Account> : TableOperations<Models::Account, RecordTable<Models::Account>> {
    static constexpr std::string_view tableName = "accounts";

    // Ordered by name, descending, then identifier: the text the account publishers run.
    static constexpr const char* getAllSQL = "SELECT * FROM accounts ORDER BY name DESC, id;";
    static constexpr const char* getJoinedTimelineIDsForIDSQL =
        "SELECT timeline_id FROM account_memberships WHERE account_id=:id;";
    static constexpr const char* getOwnerForSpaceIDSQL =
        "SELECT a.* FROM timelines t JOIN accounts a ON t.owner_id = a.id WHERE t.space_id=:space_id;";
    static constexpr const char* insertMembershipSQL =
        "INSERT OR IGNORE INTO account_memberships (timeline_id, account_id) VALUES (:timeline_id, :account_id);";

    // Throws DatabaseTableCodingError invalidUTF8 when the encoded metadata is not UTF-8.
    static Arguments asArguments(const Models::Account& account);
    static Models::Account fromRow(const Row& row);

    static void executeCreateTableAndIndexes(DatabaseProtocol& database);
    static void createTableAndIndexes(DatabaseProtocol& database);
    static void createAccountMembershipsTable(DatabaseProtocol& database);
    static void insert(const Models::Account& account, DatabaseProtocol& database);
    // Overwrites every column of a stored account whatever its generation (the last write wins).
    static void upsert(const Models::Account& account, DatabaseProtocol& database);

    // Memberships whose timeline text is not an identifier are skipped.
    static std::vector<Identifier> getJoinedTimelineIDsForID(const Identifier& id, DatabaseProtocol& database);
    static std::optional<Models::Account> getOwner(const Identifier& spaceID, DatabaseProtocol& database);
    // Runs the statement once per account, with :timeline_id and :account_id; the first error stops it.
    static void insertMemberships(const std::vector<Identifier>& accountIDs, const Identifier& timelineID,
                                  const std::string& sql, DatabaseProtocol& database);
    // One DELETE; an empty list matches no row.
    static void deleteMemberships(const std::vector<Identifier>& accountIDs, const Identifier& timelineID,
                                  DatabaseProtocol& database);
};

using AccountTable = RecordTable<Models::Account>;

}  // namespace quoril::Database
