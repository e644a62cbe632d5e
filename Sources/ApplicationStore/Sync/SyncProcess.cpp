#include "ApplicationStore/Sync/SyncProcess.hpp"

#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Sync/ActivitySupport.hpp"
#include "AsyncExtensions/PublisherAsyncValues.hpp"
#include "Database/Streams/TimelineStream.hpp"
#include "Platform/Async/AnyAsyncSequence.hpp"
#include "Platform/Async/AsyncMerge.hpp"
#include "Platform/Async/AsyncThrottleSequence.hpp"
#include "Platform/Async/AsyncTimerSequence.hpp"
#include "Platform/Error/Error.hpp"

#include <cstdio>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace quoril::ApplicationStore {

namespace {

const Logger& log() {
    static const Logger logger(Logs::makeLog("sync-process"));
    return logger;
}

using Trigger = std::monostate;

// Any sequence's elements, each seen only as a trigger.
template <typename T>
struct AsTriggers {
    AnyAsyncSequence<T> base;

    struct Iterator {
        AnyAsyncIterator<T> base;
        Task<std::optional<Trigger>> next() const {
            auto iterator = base;
            auto value = co_await iterator.next();
            if (!value) co_return std::nullopt;
            co_return Trigger{};
        }
    };
    Iterator makeAsyncIterator() const { return Iterator{base.makeAsyncIterator()}; }
};

template <typename T>
AnyAsyncSequence<Trigger> asTriggers(AnyAsyncSequence<T> base) {
    return AnyAsyncSequence<Trigger>(AsTriggers<T>{std::move(base)});
}

// A single trigger, given at once.
struct OneTrigger {
    struct Iterator {
        std::shared_ptr<bool> given = std::make_shared<bool>(false);
        Task<std::optional<Trigger>> next() const {
            if (*given) co_return std::nullopt;
            *given = true;
            co_return Trigger{};
        }
    };
    Iterator makeAsyncIterator() const { return {}; }
};

Task<AnyAsyncSequence<Trigger>> reconnectionTriggers(SyncClient syncClient) {
    try {
        auto obtaining = syncClient.reconnections();
        auto publisher = co_await std::move(obtaining);
        co_return asTriggers(
            AnyAsyncSequence<SyncClientLive::Reconnection>(publisher | AsyncExtensions::allAsyncValues()));
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        // Without reconnections the first trigger and the timer still run.
        co_return AnyAsyncSequence<Trigger>(merge<Trigger>({}));
    }
}

Task<void> followJoinedTimelines(SyncClient syncClient, std::shared_ptr<Database::Database> database,
                                 std::shared_ptr<AsyncExtensions::TaskStore> tasks,
                                 std::shared_ptr<SyncProcess::StartGate> gate, std::uint64_t start) {
    const std::string prefix = "timelines:";
    auto stream = Database::TimelinesStream::idsForJoinedOrderedByMostRecentActivity(database, 10);
    auto iterator = stream.makeAsyncIterator();
    for (;;) {
        std::vector<Identifier> ids;
        bool ended = false;
        try {
            auto next = co_await iterator.next();
            if (next) {
                ids = std::move(*next);
            } else {
                ended = true;
            }
        } catch (const CancellationError&) {
            co_return;
        } catch (...) {
            // A failed read counts as no joined timeline; the stream ends with it.
            ended = true;
        }
        if (TaskBase::isCancelled()) co_return;
        std::set<std::string> keys;
        for (const Identifier& id : ids) keys.insert(prefix + id.base64URLEncodedString());
        const bool stored = gate->storeUnlessStopped(start, [&] {
            tasks->cancelAll([&](const std::string& key) { return key.starts_with(prefix) && !keys.contains(key); });
            for (const Identifier& id : ids) {
                tasks->storedNewTask(prefix + id.base64URLEncodedString(), std::nullopt,
                                     [syncClient, id] { return syncClient.startRealtimeForTimeline(id); });
            }
        });
        if (!stored || ended) co_return;
    }
}

struct PeriodicSync {
    SyncClient syncClient;
    SyncNotifier::Setter setIsSyncing;
    Models::CurrentUser currentUser;
    std::weak_ptr<SyncProcess> process;
    Clock::Duration syncInterval;
    Clock::Duration minimumInterval;
    std::shared_ptr<Clock> clock;
};

Task<void> runPeriodicSync(PeriodicSync sync) {
    auto obtaining = reconnectionTriggers(sync.syncClient);
    AnyAsyncSequence<Trigger> reconnections = co_await std::move(obtaining);
    std::vector<AnyAsyncSequence<Trigger>> inputs{
        AnyAsyncSequence<Trigger>(OneTrigger{}),
        asTriggers(AnyAsyncSequence<Clock::Instant>(AsyncTimerSequence(sync.syncInterval, sync.clock))),
        std::move(reconnections)};
    auto triggers = throttle(AnyAsyncSequence<Trigger>(merge(std::move(inputs))), sync.minimumInterval, sync.clock);
    auto iterator = triggers.makeAsyncIterator();
    for (;;) {
        auto trigger = co_await iterator.next();
        if (!trigger || TaskBase::isCancelled() || sync.process.expired()) co_return;

        sync.setIsSyncing("periodic-sync", true);
        const auto started = std::chrono::system_clock::now();
        log().debug("start periodic sync");
        log().debug("periodic sync user activities");
        try {
            auto pulling = sync.syncClient.syncUserActivities(sync.currentUser);
            co_await std::move(pulling);
        } catch (...) {
            log().error("periodic sync user activities",
                        {logPublic("error", errorDescription(std::current_exception()))});
        }
        log().debug("periodic sync timeline activities");
        try {
            auto pulling = sync.syncClient.syncTimelineActivities();
            co_await std::move(pulling);
        } catch (...) {
            log().error("periodic sync timeline activities",
                        {logPublic("error", errorDescription(std::current_exception()))});
        }
        const std::chrono::duration<double> seconds = std::chrono::system_clock::now() - started;
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", seconds.count());
        log().debug("finish periodic sync", {logPublic("seconds", std::string_view(text))});
        sync.setIsSyncing("periodic-sync", false);
    }
}

}  // namespace

std::uint64_t SyncProcess::StartGate::current() {
    std::lock_guard lock(mutex);
    return stops;
}

bool SyncProcess::StartGate::storeUnlessStopped(std::uint64_t start, const std::function<void()>& store) {
    std::lock_guard lock(mutex);
    if (stops != start || TaskBase::isCancelled()) return false;
    store();
    return true;
}

void SyncProcess::StartGate::stopped() {
    std::lock_guard lock(mutex);
    ++stops;
}

std::shared_ptr<SyncProcess> SyncProcess::make(SyncClient syncClient, ActivitiesClient activitiesClient,
                                               ApplicationClient::ApplicationClient application,
                                               Authentication::Authentication authentication,
                                               std::shared_ptr<Database::Database> database,
                                               InitialSyncFlag runningState, SyncNotifier::Setter setIsSyncing,
                                               std::shared_ptr<Clock> clock) {
    auto process = std::shared_ptr<SyncProcess>(new SyncProcess(
        std::move(syncClient), std::move(activitiesClient), application, authentication, std::move(database),
        std::move(runningState), std::move(setIsSyncing), std::move(clock)));
    process->state_ = ProcessState::make(application, std::move(authentication));
    std::weak_ptr<SyncProcess> weak = process;
    process->state_->configure(
        [weak](Models::CurrentUser user) -> Task<void> {
            auto self = weak.lock();
            if (!self) co_return;
            Task<void> starting = self->update(std::move(user));
            co_await std::move(starting);
        },
        [weak, application]() -> Task<void> {
            if (auto self = weak.lock()) {
                Task<void> stopping = self->stop();
                co_await std::move(stopping);
                co_return;
            }
            Task<void> enabling = application.setIdleTimerDisabled(false);
            co_await std::move(enabling);
            log().debug("stop sync process");
        },
        false, false);
    return process;
}

SyncProcess::SyncProcess(SyncClient syncClient, ActivitiesClient activitiesClient,
                         ApplicationClient::ApplicationClient application,
                         Authentication::Authentication authentication, std::shared_ptr<Database::Database> database,
                         InitialSyncFlag runningState, SyncNotifier::Setter setIsSyncing, std::shared_ptr<Clock> clock)
    : syncClient_(std::move(syncClient)),
      activitiesClient_(std::move(activitiesClient)),
      application_(std::move(application)),
      authentication_(std::move(authentication)),
      database_(std::move(database)),
      runningState_(std::move(runningState)),
      setIsSyncing_(std::move(setIsSyncing)),
      clock_(std::move(clock)) {}

SyncProcess::~SyncProcess() {
    tasks_->cancelAll();
}

Task<void> SyncProcess::update(Models::CurrentUser currentUser) {
    const std::uint64_t start = gate_->current();
    log().debug("start sync process");
    auto processingUnknown = activitiesClient_.processUnknownActivities();
    co_await std::move(processingUnknown);
    auto connecting = syncClient_.connect(currentUser);
    co_await std::move(connecting);
    gate_->storeUnlessStopped(start, [&] {
        tasks_->storedNewTask("outgoing-activities", std::nullopt,
                              [syncClient = syncClient_] { return syncClient.startSendingOutgoingActivities(); });
    });

    if (!runningState_.isInitialSyncCompleted()) {
        auto disabling = application_.setIdleTimerDisabled(true);
        co_await std::move(disabling);
        std::exception_ptr failure;
        try {
            auto syncing = initialSync(currentUser);
            co_await std::move(syncing);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            log().error("initial sync failed", {logPublic("error", errorDescription(failure))});
        auto enabling = application_.setIdleTimerDisabled(false);
        co_await std::move(enabling);
        if (failure) co_return;
    }
    // A start cancelled by a stop stores nothing more: the stop may already have cancelled the rest.
    startRealtime(currentUser, start);
    startContinuousProcessing(currentUser, start);
    startPeriodicSync(currentUser, start);
}

// A retry is another turn of the loop, not a nested call, so endless time-outs hold nothing of the
// attempts before.
Task<void> SyncProcess::initialSync(Models::CurrentUser currentUser) {
    for (;;) {
        try {
            log().debug("initial sync downloading user activities");
            auto downloadingUser = syncClient_.syncUserActivities(currentUser);
            co_await std::move(downloadingUser);
            TaskBase::checkCancellation();

            log().debug("initial sync processing user activities");
            auto processingUser = activitiesClient_.processUserActivities(currentUser);
            co_await std::move(processingUser);
            TaskBase::checkCancellation();

            log().debug("initial sync downloading timeline activities");
            auto downloadingTimelines = syncClient_.syncTimelineActivities();
            co_await std::move(downloadingTimelines);
            TaskBase::checkCancellation();

            std::int64_t maxRowID = 0;
            try {
                maxRowID = syncClient_.getMaxActivityRowID().value_or(0);
            } catch (...) {
                // An unreadable bound is no error: everything stored is drained.
            }
            log().debug("initial sync processing timeline activities");
            auto processingTimelines = activitiesClient_.processTimelineActivities(currentUser, maxRowID);
            co_await std::move(processingTimelines);
            break;
        } catch (const TimeoutError&) {
            log().error("initial sync time out");
        } catch (const SyncClientError& error) {
            if (error.errorCase() != SyncClientErrorCase::couldNotJoinChannel) throw;
            log().error("initial sync could not join channel");
        }
        auto pausing = TaskBase::sleep(initialSyncRetryDelay, clock_);
        co_await std::move(pausing);
    }
    runningState_.setInitialSyncCompleted(true);
    log().debug("initial sync completed");
}

void SyncProcess::startRealtime(const Models::CurrentUser& currentUser, std::uint64_t start) {
    gate_->storeUnlessStopped(start, [&] { storeRealtime(currentUser, start); });
}

void SyncProcess::storeRealtime(const Models::CurrentUser& currentUser, std::uint64_t start) {
    const Identifier deviceID = currentUser.device().id;
    if (const auto& account = currentUser.account()) {
        const Identifier accountID = account->id;
        tasks_->storedNewTask(
            "accounts:" + accountID.base64URLEncodedString(), std::nullopt,
            [syncClient = syncClient_, accountID] { return syncClient.startRealtimeForAccount(accountID); });
    }
    tasks_->storedNewTask("devices:" + deviceID.base64URLEncodedString(), std::nullopt,
                          [syncClient = syncClient_, deviceID] { return syncClient.startRealtimeForDevice(deviceID); });
    tasks_->storedNewTask(
        "timelines-realtime", std::nullopt,
        [syncClient = syncClient_, database = database_, tasks = std::weak_ptr(tasks_), gate = gate_,
         start]() -> Task<void> {
            auto store = tasks.lock();
            if (!store) co_return;
            auto following = followJoinedTimelines(syncClient, database, store, gate, start);
            co_await std::move(following);
        });
}

void SyncProcess::startContinuousProcessing(const Models::CurrentUser& currentUser, std::uint64_t start) {
    gate_->storeUnlessStopped(start, [&] {
        tasks_->storedNewTask("continuous-processing", std::nullopt,
                              [activitiesClient = activitiesClient_, currentUser] {
                                  return activitiesClient.startProcessingAllActivities(currentUser);
                              });
    });
}

void SyncProcess::startPeriodicSync(const Models::CurrentUser& currentUser, std::uint64_t start) {
    PeriodicSync sync{
        syncClient_, setIsSyncing_, currentUser, weak_from_this(), syncInterval, minimumPeriodicSyncInterval, clock_};
    gate_->storeUnlessStopped(
        start, [&] { tasks_->storedNewTask("periodic-sync", std::nullopt, [sync] { return runPeriodicSync(sync); }); });
}

Task<void> SyncProcess::stop() {
    // After this, no start that began earlier stores anything: what the cancelling below misses is never
    // stored.
    gate_->stopped();
    tasks_->cancelAll();
    auto enabling = application_.setIdleTimerDisabled(false);
    co_await std::move(enabling);
    if (authentication_.currentDevice()) {
        auto disconnecting = syncClient_.disconnect();
        co_await std::move(disconnecting);
    } else {
        auto signingOut = syncClient_.signOut();
        co_await std::move(signingOut);
    }
    log().debug("stop sync process");
}

}  // namespace quoril::ApplicationStore
