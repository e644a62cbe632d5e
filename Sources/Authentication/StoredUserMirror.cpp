#include "Authentication/StoredUserMirror.hpp"

#include "Authentication/PlaceholderKeys.hpp"
#include "Database/Tables/CurrentUserTable.hpp"
#include "Database/Tables/UsageData.hpp"

namespace quoril::Authentication {

void storeUserInDatabase(Database::Database& database, const Models::CurrentUser& user) {
    Database::CurrentUserTable::upsert(withPlaceholderKeys(user), database);
}

void deleteUserInDatabase(Database::Database& database) {
    Database::CurrentUserTable::deleteUser(database);
}

void countGenerationInconsistency(Database::Database& database, std::int64_t generation) noexcept {
    try {
        auto stored = Database::CurrentUserTable::get(database);
        if (!stored || !stored->account() || stored->account()->generation <= generation) return;
        Database::UsageData::incrementAccountGenerationInconsistencyCount(database);
    } catch (...) {
        // Diagnostics only: an unreadable row counts as none, a failed count is dropped.
    }
}

}  // namespace quoril::Authentication
