#include "ApplicationStore/Sync/OutgoingActivitySender.hpp"

#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Sync/ActivitySupport.hpp"
#include "AsyncExtensions/PublisherAsyncValues.hpp"
#include "Database/Streams/OutgoingActivitySequence.hpp"
#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Platform/Async/AnyAsyncSequence.hpp"
#include "Platform/Async/AsyncCombineLatest.hpp"

#include <algorithm>
#include <chrono>

namespace quoril::ApplicationStore::SyncClientLive {

namespace {

const Logger& log() {
    static const Logger logger(Logs::makeLog("sync-client"));
    return logger;
}

using Batch = Database::OutgoingActivitySequence::Batch;

constexpr double restartDelayCap = 60;
constexpr double connectionTimeout = 10;
constexpr double pauseAfterTimeout = 1;
constexpr std::int64_t attemptsBeforeFailed = 5;
constexpr const char* syncingKey = "outgoing-activities";

Clock::Duration seconds(double value) {
    return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(value));
}

// A pause that ends early, without an error, when the task is cancelled.
Task<void> pause(double duration, std::shared_ptr<Clock> clock) {
    try {
        Task<void> sleeping = TaskBase::sleep(seconds(duration), std::move(clock));
        co_await std::move(sleeping);
    } catch (const CancellationError&) {
    }
}

std::string idText(const Models::OutgoingActivity& activity) {
    return activity.id().base64URLEncodedString();
}

// One value at once, then one at every reconnection of the socket.
struct StartAndReconnections {
    AnyAsyncSequence<Reconnection> reconnections;

    struct Iterator {
        AnyAsyncIterator<Reconnection> base;
        std::shared_ptr<bool> started = std::make_shared<bool>(false);
        Task<std::optional<Reconnection>> next() const {
            if (!*started) {
                *started = true;
                co_return Reconnection{};
            }
            auto iterator = base;
            auto value = co_await iterator.next();
            co_return value;
        }
    };
    Iterator makeAsyncIterator() const { return Iterator{reconnections.makeAsyncIterator()}; }
};

// The batches of the queue; with a reconnection stream, the latest batch is delivered again after every
// reconnection, so that a batch abandoned while the socket was down is tried again.
struct OutgoingBatches {
    std::shared_ptr<Database::Database> database;
    std::optional<AnyAsyncSequence<Reconnection>> reconnections;
    std::shared_ptr<Clock> clock;

    struct Iterator {
        std::function<Task<std::optional<Batch>>()> nextBatch;
        Task<std::optional<Batch>> next() const { return nextBatch(); }
    };

    Iterator makeAsyncIterator() const {
        AnyAsyncSequence<Batch> queue(Database::OutgoingActivitySequence(database, clock));
        if (!reconnections) {
            auto iterator = queue.makeAsyncIterator();
            return Iterator{[iterator] { return iterator.next(); }};
        }
        auto combined = combineLatest(AnyAsyncSequence<Reconnection>(StartAndReconnections{*reconnections}), queue);
        auto iterator = std::make_shared<decltype(combined.makeAsyncIterator())>(combined.makeAsyncIterator());
        return Iterator{[iterator, combined]() -> Task<std::optional<Batch>> {
            auto pair = co_await iterator->next();
            if (!pair) co_return std::nullopt;
            co_return std::move(pair->second);
        }};
    }
};

// The first matching class of a refused or failed push decides the activity's fate.
Task<bool> classifyFailure(OutgoingSender sender, Models::OutgoingActivity activity, std::string topic,
                           std::exception_ptr failure) {
    const std::string id = idText(activity);
    // A push given up because the sender was stopped says nothing about the activity: no attempt counts.
    if (isCancellation(failure) && TaskBase::isCancelled()) co_return false;
    if (isTimeout(failure)) {
        log().error("outgoing activity timeout", {logPublic("id", id)});
        countFailedAttempt(activity, *sender.database);
        co_return false;
    }
    if (PhoenixClient::isIncorrectGenerationError(failure)) {
        log().error("outgoing activity incorrect generation", {logPublic("id", id)});
        Task<bool> recovering = recoverFromIncorrectGeneration(sender, activity);
        co_return co_await std::move(recovering);
    }
    if (PhoenixClient::isDuplicateError(failure)) {
        log().error("outgoing activity duplicate", {logPublic("id", id)});
        Task<bool> recovering = recoverFromDuplicate(sender, activity);
        co_return co_await std::move(recovering);
    }
    const bool gone = PhoenixClient::isGoneError(failure);
    if (gone || PhoenixClient::isForbiddenError(failure)) {
        // The change is dropped for good: say so with the code, since a wrong refusal loses the user's work.
        log().error(gone ? "outgoing activity gone" : "outgoing activity forbidden",
                    {logPublic("id", id), logPublic("code", gone ? 410 : 403)});
        try {
            Database::OutgoingActivityTable::deleteWithID(activity.id(), *sender.database);
        } catch (...) {
        }
        Task<void> removing = sender.client->remove(topic);
        co_await std::move(removing);
        co_return true;
    }
    if (PhoenixClient::isNotFoundError(failure)) {
        log().error("outgoing activity not found", {logPublic("id", id)});
        Task<bool> recovering = recoverFromNotFound(sender, activity);
        co_return co_await std::move(recovering);
    }
    log().error("outgoing activity error",
                {logPublic("id", id), logPublic("error", errorDescription(failure))});
    countFailedAttempt(activity, *sender.database);
    co_return false;
}

// The outcome of one batch for the loop: go on with the next batch, after which pause (if any).
Task<void> processBatch(const OutgoingSender& sender, const Batch& batch) {
    std::size_t count = 0;
    for (const auto& group : batch) count += group.size();
    log().debug("send outgoing activities", {logPublic("count", static_cast<std::int64_t>(count))});
    sender.setIsSyncing(syncingKey, true);

    bool connected = true;
    try {
        Task<void> waiting = sender.client->isConnected(connectionTimeout);
        co_await std::move(waiting);
    } catch (...) {
        connected = false;
    }
    if (!connected) {
        log().error("outgoing activity timeout");
        Task<void> pausing = pause(pauseAfterTimeout, sender.clock);
        co_await std::move(pausing);
        sender.setIsSyncing(syncingKey, false);
        co_return;
    }

    for (const auto& group : batch) {
        if (TaskBase::isCancelled()) break;
        for (const auto& output : group) {
            std::optional<Models::OutgoingActivity> activity;
            bool unreadable = false;
            try {
                Task<std::optional<Models::OutgoingActivity>> reading = output.activity();
                activity = co_await std::move(reading);
            } catch (...) {
                // A cancelled hold-back or a failed read: the batch is given up here, and the notifier is
                // still told that this batch is over.
                unreadable = true;
            }
            if (unreadable) {
                sender.setIsSyncing(syncingKey, false);
                co_return;
            }
            if (!activity) {
                log().debug("skip outgoing activity", {logPublic("topic", output.topic())});
                continue;
            }
            bool handled = false;
            bool threw = false;
            try {
                Task<bool> sending = sendOutgoingActivity(sender, *activity);
                handled = co_await std::move(sending);
            } catch (...) {
                threw = true;
            }
            if (threw) {
                log().error("outgoing activity timeout");
                Task<void> pausing = pause(pauseAfterTimeout, sender.clock);
                co_await std::move(pausing);
                sender.setIsSyncing(syncingKey, false);
                co_return;
            }
            if (!handled) {
                Task<void> pausing = pause(sender.baseDelay, sender.clock);
                co_await std::move(pausing);
                sender.setIsSyncing(syncingKey, false);
                co_return;
            }
            output.finish();
        }
    }
    sender.setIsSyncing(syncingKey, false);
}

}  // namespace

std::string outgoingTopic(const Models::OutgoingActivity& activity) {
    if (auto id = activity.accountID()) return "accounts:" + id->base64URLEncodedString();
    if (auto id = activity.deviceID()) return "devices:" + id->base64URLEncodedString();
    if (auto id = activity.timelineID()) return "timelines:" + id->base64URLEncodedString();
    throw SyncClientError::missingAccountDeviceTimelineIDs();
}

void countFailedAttempt(const Models::OutgoingActivity& activity, Database::Database& database) {
    const std::int64_t attempts = activity.attemptCount() + 1;
    const std::optional<bool> failed =
        attempts >= attemptsBeforeFailed ? std::optional<bool>(true) : std::optional<bool>(std::nullopt);
    try {
        Database::OutgoingActivityTable::update(attempts, failed, activity.id(), database);
    } catch (...) {
        // The row keeps its count and is tried again with the next batch.
    }
}

void completeOutgoingActivity(const Models::OutgoingActivity& activity, SQLite::DatabaseProtocol& transaction) {
    Database::OutgoingActivityTable::onSuccess(activity, transaction);
    Database::OutgoingActivityTable::deleteWithID(activity.id(), transaction);
}

Task<bool> sendOutgoingActivity(OutgoingSender sender, Models::OutgoingActivity activity) {
    if (TaskBase::isCancelled()) co_return false;
    const std::string topic = outgoingTopic(activity);
    log().debug("outgoing activity start", {logPublic("id", idText(activity))});
    std::exception_ptr failure;
    try {
        Task<Phoenix::Channel> obtaining = sender.client->channel(topic, JSON::dictionary());
        Phoenix::Channel channel = co_await std::move(obtaining);
        Task<JSON> joining = channel.join();
        JSON joined = co_await std::move(joining);
        (void)joined;
        Task<JSON> requesting = channel.request(std::string(activity.event()), activity.json());
        JSON reply = co_await std::move(requesting);
        (void)reply;
        sender.database->inTransaction(
            [&](SQLite::DatabaseProtocol& transaction) { completeOutgoingActivity(activity, transaction); });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        Task<bool> classifying = classifyFailure(sender, activity, topic, failure);
        co_return co_await std::move(classifying);
    }
    log().debug("outgoing activity finish", {logPublic("id", idText(activity))});
    co_return true;
}

Task<void> startSendingOutgoingActivities(OutgoingSender sender) {
    std::optional<AnyAsyncSequence<Reconnection>> reconnecting;
    try {
        Task<AnyPublisher<Reconnection, Never>> obtaining = reconnections(sender.client);
        auto publisher = co_await std::move(obtaining);
        reconnecting.emplace(publisher | AsyncExtensions::allAsyncValues());
    } catch (...) {
        // Batches then come with changes of the queue only.
    }
    const double firstDelay = std::min(restartDelayCap, sender.baseDelay);
    double restartDelay = firstDelay;
    const OutgoingBatches batches{sender.database, reconnecting, sender.clock};

    for (;;) {
        if (TaskBase::isCancelled()) co_return;
        auto iterator = batches.makeAsyncIterator();
        bool firstRequest = true;
        for (;;) {
            if (!firstRequest) restartDelay = firstDelay;
            firstRequest = false;
            std::optional<Batch> batch;
            std::exception_ptr failure;
            try {
                Task<std::optional<Batch>> asking = iterator.next();
                batch = co_await std::move(asking);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure || !batch) {
                if (failure)
                    log().error("send outgoing activities iterator failed",
                                {logPublic("error", errorDescription(failure))});
                if (TaskBase::isCancelled()) co_return;
                if (!failure) log().error("send outgoing activities iterator finished");
                Task<void> pausing = pause(restartDelay, sender.clock);
                co_await std::move(pausing);
                if (TaskBase::isCancelled()) co_return;
                restartDelay = std::min(restartDelayCap, 2 * restartDelay);
                break;
            }
            if (batch->empty()) continue;
            Task<void> processing = processBatch(sender, *batch);
            co_await std::move(processing);
        }
    }
}

}  // namespace quoril::ApplicationStore::SyncClientLive
