#pragma once

#include "Database/Tables/SyncOffset.hpp"
#include "Models/IncomingActivities/Activity.hpp"

namespace quoril::Database::Sync {

// Writes a log's offset, replacing whatever was stored (a smaller value as readily as a larger one).
void setOffsetForAccountWithID(std::int64_t offset, const Identifier& id, DatabaseProtocol& database);
void setOffsetForDeviceWithID(std::int64_t offset, const Identifier& id, DatabaseProtocol& database);
void setOffsetForTimelineWithID(std::int64_t offset, const Identifier& id, DatabaseProtocol& database);

// A log never written, or a stored value that is not an integer, reads 0.
std::int64_t offsetForAccountWithID(const Identifier& id, DatabaseProtocol& database);
std::int64_t offsetForDeviceWithID(const Identifier& id, DatabaseProtocol& database);
std::int64_t offsetForTimelineWithID(const Identifier& id, DatabaseProtocol& database);

// Only that kind's row of the identifier goes.
void removeOffsetForAccountWithID(const Identifier& id, DatabaseProtocol& database);
void removeOffsetForDeviceWithID(const Identifier& id, DatabaseProtocol& database);
void removeOffsetForTimelineWithID(const Identifier& id, DatabaseProtocol& database);
void removeAllOffsets(DatabaseProtocol& database);

// Stores each received activity (an activity already stored keeps its row) and sets its log's offset to
// the activity's, each in its own transaction; the log is the account's, else the timeline's, else the
// device's. The first error stops the loop; the activities before it stay saved.
void saveActivities(const std::vector<Models::Activity>& activities, DatabaseProtocol& database);

// The upsert behind the setters, for any kind.
void setOffset(std::int64_t offset, SyncOffset::Type type, const Identifier& id, DatabaseProtocol& database);

}  // namespace quoril::Database::Sync
