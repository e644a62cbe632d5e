#include "Database/Publishers/ActivityPublishers.hpp"

#include "Database/Tables/ActivityTable.hpp"
#include "Database/Publishers/QueryPublishers.hpp"
#include "Database/QueueRows.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Platform/Reactive/CombineLatest.hpp"

#include <unordered_set>

namespace quoril::Database::ActivitiesPublisher {

namespace {

AnyPublisher<OffsetMap> offsets(const std::shared_ptr<Database>& database, const char* sql) {
    return QueryPublishers::rows(database, sql) | map([](const Rows& result) {
               OffsetMap offsets;
               for (const auto& row : result) {
                   auto id = SQLite::optionalValue<Identifier>(row, "id");
                   auto offset = SQLite::optionalValue<std::int64_t>(row, "offset");
                   if (id && offset) offsets.insert_or_assign(std::move(*id), *offset);
               }
               return offsets;
           });
}

using TimelineSet = std::unordered_set<Identifier>;

// Whether the activity is for the user: a timeline activity when the timeline is joined; otherwise an account
// activity of the user's account, or a device activity of a user without an account.
bool isForUser(const Models::Activity& activity, const Models::CurrentUser& user, const TimelineSet& joined) {
    if (auto timelineID = activity.timelineID()) return joined.contains(*timelineID);
    const auto& account = user.account();
    if (account) {
        if (auto accountID = activity.accountID()) return *accountID == account->id;
    }
    if (auto deviceID = activity.deviceID()) return !account && *deviceID == user.device().id;
    return false;
}

std::vector<Models::Activity> forUser(std::vector<Models::Activity> activities, const Models::CurrentUser& user,
                                      const TimelineSet& joined) {
    std::erase_if(activities, [&](const Models::Activity& activity) { return !isForUser(activity, user, joined); });
    return activities;
}

// Reads the pending rows through their index only; the joined timelines' count puts the timelines among the
// tables whose changes re-run it, since joining one makes its pending activities the user's.
constexpr const char* unprocessedActivityChangesSQL =
    "SELECT (SELECT COUNT(*) FROM activities WHERE is_processed=0 AND deleted_at IS NULL AND type!='unknown') "
    "AS count,\n(SELECT COUNT(*) FROM timelines WHERE is_local_only=0 AND is_joined=1) AS joined;";

}  // namespace

AnyPublisher<OffsetMap> nextAccountActivityOffsets(const std::shared_ptr<Database>& database) {
    return offsets(database, "SELECT id, offset FROM sync_offsets WHERE type='account';");
}

AnyPublisher<OffsetMap> nextDeviceActivityOffsets(const std::shared_ptr<Database>& database) {
    return offsets(database, "SELECT id, offset FROM sync_offsets WHERE type='device';");
}

AnyPublisher<OffsetMap> nextTimelineActivityOffsets(const std::shared_ptr<Database>& database) {
    return offsets(database, "SELECT id, offset FROM sync_offsets WHERE type='timeline';");
}

AnyPublisher<ActivityOffsets> nextActivityOffsets(const std::shared_ptr<Database>& database) {
    return nextAccountActivityOffsets(database) |
           combineLatest(nextDeviceActivityOffsets(database), nextTimelineActivityOffsets(database)) |
           map([](auto latest) {
               auto& [accounts, devices, timelines] = latest;
               return ActivityOffsets{std::move(accounts), std::move(devices), std::move(timelines)};
           });
}

AnyPublisher<std::vector<Models::Activity>> unprocessedActivities(const Models::CurrentUser& user,
                                                                  const std::shared_ptr<Database>& database) {
    // A pending row that does not decode is logged and skipped: it would otherwise hold up every later activity.
    auto pending = QueryPublishers::rows(database, ActivityTable::getAllUnprocessedSQL) |
                   map([](const Rows& rows) { return queueRecords<ActivityTable>(rows, "activity-skipped"); });
    auto joined = QueryPublishers::strictIDs(QueryPublishers::rows(database, TimelineTable::getAllJoinedIDsSQL), "id") |
                  map([](const std::vector<Identifier>& identifiers) {
                      return TimelineSet(identifiers.begin(), identifiers.end());
                  });
    return std::move(pending) | combineLatest(std::move(joined)) | map([user](auto latest) {
               auto& [activities, joinedTimelines] = latest;
               return forUser(std::move(activities), user, joinedTimelines);
           }) |
           removeDuplicates();
}

std::vector<Models::Activity> getUnprocessedActivities(const Models::CurrentUser& user, DatabaseProtocol& database) {
    const auto joined = TimelineTable::getAllJoinedIDs(database);
    return forUser(ActivityTable::getAllUnprocessed(database), user, TimelineSet(joined.begin(), joined.end()));
}

AnyPublisher<std::int64_t> unprocessedActivityChanges(const std::shared_ptr<Database>& database) {
    return QueryPublishers::rows(database, unprocessedActivityChangesSQL) | map([](const Rows& rows) {
               return rows.empty() ? std::int64_t{0}
                                   : SQLite::optionalValue<std::int64_t>(rows.front(), "count").value_or(0);
           });
}

}  // namespace quoril::Database::ActivitiesPublisher
