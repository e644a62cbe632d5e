#pragma once

#include "SQLite/Connection.hpp"

namespace quoril::SQLite {

// Registers the five built-in collations (ICU collators of the process's locale, one set per connection)
// and then the caller's own on the connection. Throws SQLiteError when SQLite refuses one.
void registerCollations(sqlite3* connection, const CollationSequences* collationSequences);

}  // namespace quoril::SQLite
