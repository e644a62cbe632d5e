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
               std::vector<Models::Activity> accepted;
               for (auto& activity : activities) {
                   if (isForUser(activity, user, joinedTimelines)) accepted.push_back(std::move(activity));
               }
               return accepted;
           }) |
           removeDuplicates();
}

}  // namespace quoril::Database::ActivitiesPublisher
