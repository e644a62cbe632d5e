#pragma once

#include "Database/Database.hpp"
#include "Models/Accounts/CurrentUser.hpp"

#include <cstdint>

// The copy of the signed-in user in the shared database, for the processes that read it there: one row,
// never a real key.
namespace quoril::Authentication {

// Writes the user with every key pair replaced by placeholders. A row of another device, of another account
// or of a newer account generation stays as it is.
void storeUserInDatabase(Database::Database& database, const Models::CurrentUser& user);
void deleteUserInDatabase(Database::Database& database);

// After a failed wait for an account newer than `generation`: counts the inconsistency when the database
// already holds such an account. Never fails.
void countGenerationInconsistency(Database::Database& database, std::int64_t generation) noexcept;

}  // namespace quoril::Authentication
