#pragma once

#include "Database/Database.hpp"
#include "Models/IncomingActivities/Activity.hpp"
#include "Models/Accounts/CurrentUser.hpp"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace quoril::Database {

// Change-driven queries of the sync engine: the received activities that wait to be applied and the offsets
// each log has reached.
namespace ActivitiesPublisher {

using OffsetMap = std::unordered_map<Identifier, std::int64_t>;

struct ActivityOffsets {
    OffsetMap accountOffsets;
    OffsetMap deviceOffsets;
    OffsetMap timelineOffsets;

    bool isEmpty() const { return accountOffsets.empty() && deviceOffsets.empty() && timelineOffsets.empty(); }
    friend bool operator==(const ActivityOffsets&, const ActivityOffsets&) = default;
};

// The stored offset of each log of the kind; rows whose id is no identifier or whose offset is no integer are
// left out, and a repeated id keeps the later row.
AnyPublisher<OffsetMap> nextAccountActivityOffsets(const std::shared_ptr<Database>& database);
AnyPublisher<OffsetMap> nextDeviceActivityOffsets(const std::shared_ptr<Database>& database);
AnyPublisher<OffsetMap> nextTimelineActivityOffsets(const std::shared_ptr<Database>& database);
// Sent once all three kinds have been read, then on every new value of any.
AnyPublisher<ActivityOffsets> nextActivityOffsets(const std::shared_ptr<Database>& database);
// The pending activities, by offset, that are for the user: of a joined timeline, of the user's account, or
// (for a user without an account) of the user's device. Sent when the list changes.
AnyPublisher<std::vector<Models::Activity>> unprocessedActivities(const Models::CurrentUser& user,
                                                                  const std::shared_ptr<Database>& database);
// The same list read once, for a consumer that reads it itself when it is ready for more.
std::vector<Models::Activity> getUnprocessedActivities(const Models::CurrentUser& user, DatabaseProtocol& database);
// How many activities of all logs wait, sent now and after every change of the activities or of the timelines,
// equal values included. Cheap to re-read on every commit: a consumer applying a long backlog wakes on it and
// reads the list once it is done, where a list re-read after each of its chunks would make the backlog
// quadratic.
AnyPublisher<std::int64_t> unprocessedActivityChanges(const std::shared_ptr<Database>& database);

}  // namespace ActivitiesPublisher

}  // namespace quoril::Database
