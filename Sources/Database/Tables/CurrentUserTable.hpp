#pragma once

#include "Database/Tables/DatabaseTable.hpp"
#include "Models/Accounts/CurrentUser.hpp"

namespace quoril::Database {

// The signed-in user of this device, in at most one row under a fixed key, shared by every process. The
// private keys and the account's opened metadata are sealed with the storage key inside the JSON.
template <>
struct RecordTable<Models::CurrentUser> : TableOperations<Models::CurrentUser, RecordTable<Models::CurrentUser>> {
    static constexpr std::string_view tableName = "current_user";
    // The row's key on every device: the base64url text of "current_user_id".
    static const Identifier& rowID();

    // Throws DatabaseTableCodingError invalidUTF8 for JSON that is not UTF-8, KeyMaterial errors when the
    // storage key is not loaded.
    static Arguments asArguments(const Models::CurrentUser& user);
    static Models::CurrentUser fromRow(const Row& row);

    static void createTableAndIndexes(DatabaseProtocol& database);
    // Fails with the engine's constraint error when a user is stored already.
    static void insert(const Models::CurrentUser& user, DatabaseProtocol& database);
    // Writes the user unless the stored one is of another device, of another account, an account user
    // meeting a device-only user, or of a newer generation; a refused write is no error.
    static void upsert(const Models::CurrentUser& user, DatabaseProtocol& database);

    static std::optional<Models::CurrentUser> get(DatabaseProtocol& database);
    static std::vector<Models::CurrentUser> getAll(DatabaseProtocol& database);
    // The account's identifier, or the device's for a device-only user.
    static std::vector<Identifier> getAllIDs(DatabaseProtocol& database);
    static std::optional<Models::CurrentUser> getForID(const Identifier& userID, DatabaseProtocol& database);
    static std::vector<Models::CurrentUser> getForIDs(const std::vector<Identifier>& userIDs,
                                                      DatabaseProtocol& database);
    // Sign-out: deletes whichever user is stored ("delete" is a keyword in C++).
    static void deleteUser(DatabaseProtocol& database);
    // Deletes the row only when its user has this identifier.
    static void deleteWithID(const Identifier& userID, DatabaseProtocol& database);
};

using CurrentUserTable = RecordTable<Models::CurrentUser>;

}  // namespace quoril::Database
