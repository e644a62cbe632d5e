#include "ApplicationStore/Sync/LiveActivitiesClient.hpp"
#include "ApplicationStore/Sync/ActivitySupport.hpp"

#include "AsyncExtensions/AsyncThrowingFuture.hpp"
#include "AsyncExtensions/PublisherAsyncValues.hpp"
#include "Database/Publishers/ActivityPublishers.hpp"
#include "Database/Tables/ActivityTable.hpp"
#include "Platform/Async/Dispatch.hpp"
#include "Platform/Async/TaskCancellationHandler.hpp"
#include "Platform/Reactive/Catch.hpp"
#include "Synchronized/Locked.hpp"

#include <algorithm>
#include <atomic>
#include <span>
#include <unordered_set>

namespace quoril::ApplicationStore::LiveActivitiesClient {

namespace {

using Database::ActivityTable;
using Models::Activity;
using Models::CurrentUser;
using Future = AsyncExtensions::AsyncThrowingFuture<bool>;

std::atomic<std::int64_t> givenUp{0};

std::string typeDescription(const Activity& activity) {
    return std::visit(
        [](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Models::UnknownActivity>) {
                return "unknown";
            } else {
                return std::string(value.type.description());
            }
        },
        activity.value());
}

// The state one drain run (or one continuous batch) shares between its chunks and its waiting caller.
struct Run {
    Locked<bool> stopped{false};
    std::unordered_set<Identifier> attempted;

    bool isStopped() const {
        return stopped.access([](bool value) { return value; });
    }
    void stop() const {
        stopped.access([](bool& value) { value = true; });
    }
};

// Applies one activity inside the chunk's transaction, routed by its kind and the kind of user.
void route(const ActivityProcessor& processor, const Activity& activity, const CurrentUser& user,
           SQLite::DatabaseProtocol& transaction, std::vector<FollowUpAction>& actions) {
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Models::AccountActivity>) {
                if (!user.account()) {
                    ActivitySupport::log().error("process account activity while anonymous",
                                                 {logPublic("type", std::string(value.type.description()))});
                    return;
                }
                processor.applyAccountActivity(value, *user.account(), transaction);
            } else if constexpr (std::is_same_v<T, Models::DeviceActivity>) {
                if (user.account()) {
                    ActivitySupport::log().error("process device activity while signed in with account",
                                                 {logPublic("type", std::string(value.type.description()))});
                    return;
                }
                processor.applyDeviceActivity(value, user.device(), transaction);
            } else if constexpr (std::is_same_v<T, Models::TimelineActivity>) {
                auto produced = processor.applyTimelineActivity(value, user, transaction);
                std::move(produced.begin(), produced.end(), std::back_inserter(actions));
            }
        },
        activity.value());
}

// One chunk: one write transaction, then its follow-up actions. False when the run was stopped before it began.
bool applyChunk(const std::weak_ptr<ActivityProcessor>& weakProcessor, std::span<const Activity> chunk,
                const CurrentUser& user, Run& run, Database::Database& database) {
    if (run.isStopped()) return false;
    std::vector<FollowUpAction> actions;
    try {
        actions = database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
            std::vector<FollowUpAction> gathered;
            for (const auto& activity : chunk) {
                auto processor = weakProcessor.lock();
                if (!processor || run.isStopped()) return std::vector<FollowUpAction>{};
                run.attempted.insert(activity.id());
                route(*processor, activity, user, transaction, gathered);
            }
            return gathered;
        });
    } catch (...) {
        ActivitySupport::log().error("activity processing transaction error",
                                     {logPublic("error", errorDescription(std::current_exception()))});
        actions.clear();
    }
    if (auto processor = weakProcessor.lock()) processor->runFollowUpActions(actions, user, database);
    return true;
}

// Applies the list chunk by chunk; false when the run was stopped.
bool applyPass(const std::weak_ptr<ActivityProcessor>& processor, const std::vector<Activity>& activities,
               const CurrentUser& user, Run& run, Database::Database& database) {
    for (std::size_t start = 0; start < activities.size(); start += chunkSize) {
        const auto count = std::min(chunkSize, activities.size() - start);
        if (!applyChunk(processor, std::span(activities).subspan(start, count), user, run, database)) return false;
    }
    return true;
}

using Fetch = std::function<std::vector<Activity>(Database::Database&)>;

// The queue work of one drain: two passes, then the give-up of what was attempted and is still unprocessed.
void drain(const std::weak_ptr<ActivityProcessor>& processor, const std::shared_ptr<Database::Database>& database,
           const Fetch& fetch, const CurrentUser& user, const std::shared_ptr<Run>& run,
           const std::shared_ptr<Future>& future) {
    try {
        const auto cancelled = [&] { future->fail(std::make_exception_ptr(CancellationError())); };
        if (!applyPass(processor, fetch(*database), user, *run, *database)) return cancelled();
        auto second = fetch(*database);
        if (second.empty()) return future->resolve(!run->attempted.empty());
        if (!applyPass(processor, second, user, *run, *database)) return cancelled();
        std::vector<Identifier> stuck;
        for (const auto& activity : fetch(*database)) {
            if (!run->attempted.contains(activity.id())) continue;
            ActivitySupport::log().error("skipping activity during initial sync",
                                         {logPublic("id", activity.id().base64URLEncodedString()),
                                          logPublic("type", typeDescription(activity))});
            stuck.push_back(activity.id());
        }
        if (!stuck.empty()) {
            ActivityTable::updateIsProcessedForActivityIDs(true, stuck, *database);
            givenUp.fetch_add(static_cast<std::int64_t>(stuck.size()), std::memory_order_relaxed);
        }
        future->resolve(!run->attempted.empty());
    } catch (...) {
        future->fail(std::current_exception());
    }
}

// Sets the run's stop flag the moment the waiting task is cancelled, so that the queue work stops before its next
// activity even while the waiter is still being woken.
struct StopOnCancel {
    std::shared_ptr<Run> run;
    void operator()() const { run->stop(); }
};

// Hands the run to the queue and waits for its outcome.
Task<quoril::Result<bool>> dispatchDrain(std::shared_ptr<ActivityProcessor> processor, CurrentUser user, Fetch fetch,
                                         std::shared_ptr<Run> run) {
    auto future = Future::make();
    std::weak_ptr<ActivityProcessor> weak = processor;
    auto database = processor->database();
    dispatch(processor->queue(),
             [weak, database, fetch, user, run, future] { drain(weak, database, fetch, user, run, future); });
    auto waiting = future->result();
    auto outcome = co_await std::move(waiting);
    co_return outcome;
}

Task<void> runDrain(std::shared_ptr<ActivityProcessor> processor, CurrentUser user, Fetch fetch) {
    auto run = std::make_shared<Run>();
    // Installed before the run is handed to the queue, so that no activity is applied after a cancellation.
    StopOnCancel onCancel{run};
    auto waiting = withTaskCancellationHandler(dispatchDrain(processor, user, std::move(fetch), run), onCancel);
    auto outcome = co_await std::move(waiting);
    run->stop();
    if (!outcome.isSuccess()) std::rethrow_exception(outcome.error());
    if (outcome.get()) {
        auto schedule = processor->dependencies().scheduleDeleteProcessedActivities();
        co_await std::move(schedule);
    }
}

void rewriteUnknownActivities(Database::Database& database) {
    try {
        database.inTransaction([](SQLite::DatabaseProtocol& transaction) {
            for (const auto& activity : ActivityTable::getAllUnknown(transaction)) {
                if (std::holds_alternative<Models::UnknownActivity>(activity.value())) continue;
                try {
                    ActivityTable::replaceUnknownActivity(activity, transaction);
                } catch (...) {
                    // One row that cannot be rewritten stays unknown; the others go on.
                }
            }
        });
    } catch (...) {
        ActivitySupport::log().error("could not process unknown activity",
                                     {logPublic("error", errorDescription(std::current_exception()))});
    }
}

}  // namespace

Task<void> processUnknownActivities(std::shared_ptr<ActivityProcessor> processor) {
    auto done = AsyncExtensions::AsyncThrowingFuture<void>::make();
    auto database = processor->database();
    dispatch(processor->queue(), [database, done] {
        rewriteUnknownActivities(*database);
        done->resolve();
    });
    auto waiting = done->result();
    co_await std::move(waiting);
}

Task<void> processUserActivities(std::shared_ptr<ActivityProcessor> processor, CurrentUser user) {
    Fetch fetch;
    if (user.account()) {
        fetch = [id = user.account()->id](Database::Database& database) {
            return ActivityTable::getAllUnprocessedForAccountID(id, database);
        };
    } else {
        fetch = [id = user.device().id](Database::Database& database) {
            return ActivityTable::getAllUnprocessedForDeviceID(id, database);
        };
    }
    auto running = runDrain(std::move(processor), std::move(user), std::move(fetch));
    co_await std::move(running);
}

Task<void> processTimelineActivities(std::shared_ptr<ActivityProcessor> processor, CurrentUser user,
                                     std::int64_t rowBound) {
    Fetch fetch = [rowBound](Database::Database& database) {
        return ActivityTable::getAllUnprocessedThroughRowID(rowBound, database);
    };
    auto running = runDrain(std::move(processor), std::move(user), std::move(fetch));
    co_await std::move(running);
}

Task<void> startProcessingAllActivities(std::shared_ptr<ActivityProcessor> processor, CurrentUser user) {
    // The change signal only wakes the loop; the list is read on the queue once the previous batch has committed,
    // so that a long backlog is read once rather than once per chunk, and never arrives stale.
    auto stream = Database::ActivitiesPublisher::unprocessedActivityChanges(processor->database()) |
                  replaceError(std::int64_t{0}) | AsyncExtensions::asyncValues();
    auto iterator = stream.makeAsyncIterator();
    std::weak_ptr<ActivityProcessor> weak = processor;
    auto database = processor->database();
    // The list the previous batch applied: read again unchanged, it would only fail the same way again.
    auto previous = std::make_shared<std::vector<Activity>>();
    while (true) {
        auto next = co_await iterator.next();
        if (!next || Task<void>::isCancelled()) co_return;
        if (*next == 0) continue;
        auto done = AsyncExtensions::AsyncThrowingFuture<bool>::make();
        dispatch(processor->queue(), [weak, database, user, previous, done] {
            std::vector<Activity> activities;
            try {
                activities = Database::ActivitiesPublisher::getUnprocessedActivities(user, *database);
            } catch (...) {
                ActivitySupport::log().error("activity processing read error",
                                             {logPublic("error", errorDescription(std::current_exception()))});
            }
            if (activities.empty() || activities == *previous) return done->resolve(false);
            Run run;  // a batch's own; nothing reads what it attempted
            applyPass(weak, activities, user, run, *database);
            *previous = std::move(activities);
            done->resolve(true);
        });
        auto waiting = done->result();
        auto applied = co_await std::move(waiting);
        if (!applied.isSuccess()) co_return;
        if (!applied.get()) continue;
        auto schedule = processor->dependencies().scheduleDeleteProcessedActivities();
        co_await std::move(schedule);
    }
}

std::int64_t getUnprocessedActivityCount(Database::Database& database) {
    return ActivityTable::getUnprocessedCount(database);
}

std::int64_t givenUpActivityCount() {
    return givenUp.load(std::memory_order_relaxed);
}

}  // namespace quoril::ApplicationStore::LiveActivitiesClient
