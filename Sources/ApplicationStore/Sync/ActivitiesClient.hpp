#pragma once

#include "Models/Accounts/CurrentUser.hpp"
#include "Platform/Async/Task.hpp"

#include <cstdint>
#include <functional>

namespace quoril::ApplicationStore {

// How the sync process has stored activities applied to the local records, without knowing how.
struct ActivitiesClient {
    // Rewrites activities stored as unknown that are now recognised; never fails.
    std::function<Task<void>()> processUnknownActivities;
    // Drains the user's own log (the account log, or the device log for a device-only user).
    std::function<Task<void>(Models::CurrentUser)> processUserActivities;
    // Drains every unprocessed activity stored at or below the row bound.
    std::function<Task<void>(Models::CurrentUser, std::int64_t maxRowID)> processTimelineActivities;
    // Applies activities as they become unprocessed until cancelled; never fails.
    std::function<Task<void>(Models::CurrentUser)> startProcessingAllActivities;
    std::function<std::int64_t()> getUnprocessedActivityCount;
};

}  // namespace quoril::ApplicationStore
