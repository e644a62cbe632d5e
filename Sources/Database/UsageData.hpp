#pragma once

#include "Identifier/Identifier.hpp"
#include "SQLite/DatabaseProtocol.hpp"

// The device's usage counters: one row of the table "usage_data" whose "data" is one JSON object, a member
// per counter. Every change is one UPDATE whose arithmetic runs inside SQLite, so increments from several
// processes each add one.
namespace quoril::Database::UsageData {

// The row's key: the identifier whose text is "dXNhZ2VfZGF0YV9pZA" (the bytes of "usage_data_id").
const Identifier& id();

void createTableAndIndexes(SQLite::DatabaseProtocol& database);

// Each adds one to its member, creating the row ({} and the current time) when there is none.
void incrementAccountGenerationInconsistencyCount(SQLite::DatabaseProtocol& database);
void incrementMissingKeyPairsForAccountCount(SQLite::DatabaseProtocol& database);
void incrementMissingKeyPairsForDeviceCount(SQLite::DatabaseProtocol& database);

}  // namespace quoril::Database::UsageData
