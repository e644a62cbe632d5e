#include "ApplicationStore/Sync/RealtimeActivityStreams.hpp"

#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Sync/SyncClient.hpp"
#include "Database/Sync.hpp"
#include "Database/Tables/ActivityTable.hpp"

#include <algorithm>
#include <chrono>

namespace quoril::ApplicationStore::SyncClientLive {

namespace {

const Logger& log() {
    static const Logger logger(Logs::makeLog("sync-client"));
    return logger;
}

constexpr double baseDelay = 0.5;
constexpr double maximumDelay = 60;
constexpr double connectionTimeout = 10;

using Pull = Task<void> (*)(Identifier, std::shared_ptr<PhoenixClient::PhoenixClient>, std::shared_ptr<Database::Database>);

struct StreamKind {
    bool isTimeline;
    const char* topicPrefix;
    const char* startMessage;
    const char* finishedMessage;
    const char* failedMessage;
    Models::Activity (*decode)(const JSON&);
    Pull pull;
};

Models::Activity accountActivity(const JSON& json) {
    return Models::Activity(Models::AccountActivity::fromWire(json));
}

Models::Activity deviceActivity(const JSON& json) {
    return Models::Activity(Models::DeviceActivity::fromWire(json));
}

Models::Activity timelineActivity(const JSON& json) {
    return Models::Activity(Models::TimelineActivity::fromWire(json));
}

// What one stream follows.
struct Followed {
    const StreamKind& kind;
    Identifier id;
    std::shared_ptr<PhoenixClient::PhoenixClient> client;
    std::shared_ptr<Database::Database> database;
    DeleteSpace deleteSpace;  // timelines only
};

Task<void> pullLog(const Followed& followed) {
    if (followed.kind.isTimeline) {
        return syncTimeline(followed.id, followed.client, followed.database, followed.deleteSpace);
    }
    return followed.kind.pull(followed.id, followed.client, followed.database);
}

int refusalCode(const std::exception_ptr& error) {
    if (PhoenixClient::isGoneError(error)) return 410;
    if (PhoenixClient::isForbiddenError(error)) return 403;
    if (PhoenixClient::isNotFoundError(error)) return 404;
    return 0;
}

// Stores the pushed activity when it continues its log; pulls the log otherwise. Never throws.
Task<void> receive(const Followed& followed, const Phoenix::Message& message) {
    if (message.event.stringValue() != "activity" || !message.payload.isObject()) co_return;
    std::optional<Models::Activity> activity;
    try {
        activity = followed.kind.decode(message.payload);
    } catch (...) {
        co_return;
    }
    bool stored = false;
    try {
        stored = Database::RecordTable<Models::Activity>::insertFromRealtime(*activity, *followed.database);
    } catch (...) {
    }
    if (stored) co_return;
    try {
        Task<void> pulling = pullLog(followed);
        co_await std::move(pulling);
    } catch (...) {
        // The next push or the periodic pull tries again.
    }
}

enum class Attempt { ended, refused };

// One attempt: the socket, the channel, its join, then every message until the stream ends. Throws what
// failed before listening. A timeline the server refuses (403, 404, 410) has its space deleted and its
// channel removed: there is nothing left to follow.
Task<Attempt> listen(const Followed& followed, std::string topic) {
    if (followed.kind.isTimeline) {
        std::int64_t offset = 0;
        try {
            offset = Database::Sync::offsetForTimelineWithID(followed.id, *followed.database);
        } catch (...) {
        }
        if (offset == 0) {
            try {
                Task<void> pulling = pullLog(followed);
                co_await std::move(pulling);
            } catch (...) {
            }
        }
    }
    Task<void> connected = followed.client->isConnected(connectionTimeout);
    co_await std::move(connected);
    Task<Phoenix::Channel> obtaining = followed.client->channel(topic, JSON::dictionary());
    Phoenix::Channel channel = co_await std::move(obtaining);
    std::exception_ptr joinError;
    try {
        Task<JSON> joining = channel.join();
        JSON joined = co_await std::move(joining);
        (void)joined;
    } catch (...) {
        joinError = std::current_exception();
    }
    if (joinError) {
        if (!followed.kind.isTimeline || TaskBase::isCancelled()) std::rethrow_exception(joinError);
        int code = refusalCode(joinError);
        if (!code) throw SyncClientError::couldNotJoinChannel(topic);
        log().error("timeline refused, deleting its space",
                    {logPublic("id", followed.id.base64URLEncodedString()), logPublic("code", code)});
        deleteTimeline(followed.id, *followed.database, followed.deleteSpace);
        Task<void> removing = followed.client->remove(topic);
        co_await std::move(removing);
        co_return Attempt::refused;
    }
    AsyncStream<Phoenix::Message> messages = channel.messages();
    auto iterator = messages.makeAsyncIterator();
    for (;;) {
        std::optional<Phoenix::Message> message = co_await iterator.next();
        if (!message || TaskBase::isCancelled()) co_return Attempt::ended;
        Task<void> receiving = receive(followed, *message);
        co_await std::move(receiving);
    }
}

Task<void> follow(Followed followed, std::shared_ptr<Clock> clock) {
    const StreamKind& kind = followed.kind;
    const std::string idText = followed.id.base64URLEncodedString();
    log().debug(kind.startMessage, {logPublic("id", idText)});
    if (TaskBase::isCancelled()) co_return;
    const std::string topic = kind.topicPrefix + idText;
    double retryDelay = std::min(maximumDelay, baseDelay);
    for (;;) {
        double delay = retryDelay;
        std::exception_ptr failure;
        Attempt attempt = Attempt::ended;
        try {
            Task<Attempt> listening = listen(followed, topic);
            attempt = co_await std::move(listening);
        } catch (...) {
            failure = std::current_exception();
        }
        if (TaskBase::isCancelled() || (!failure && attempt == Attempt::refused)) co_return;
        if (failure) {
            if (isCancellation(failure)) co_return;
            log().error(kind.failedMessage, {logPublic("id", idText), logPublic("error", errorDescription(failure))});
        } else {
            log().error(kind.finishedMessage, {logPublic("id", idText)});
            delay = std::min(maximumDelay, baseDelay);
        }
        try {
            auto duration = std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(delay));
            Task<void> sleeping = TaskBase::sleep(duration, clock);
            co_await std::move(sleeping);
        } catch (...) {
            co_return;  // only a cancellation cuts a sleep short
        }
        if (TaskBase::isCancelled()) co_return;
        retryDelay = std::min(maximumDelay, delay * 2);
    }
}

const StreamKind accountStream{false, "accounts:", "start realtime for account", "account realtime finished",
                               "account realtime failed", accountActivity, syncAccountActivities};
const StreamKind deviceStream{false, "devices:", "start realtime for device", "device realtime finished",
                              "device realtime failed", deviceActivity, syncDeviceActivities};
const StreamKind timelineStream{true, "timelines:", "start realtime for timeline", "timeline realtime finished",
                                "timeline realtime failed", timelineActivity, nullptr};

}  // namespace

Task<void> startRealtimeForAccount(Identifier accountID, std::shared_ptr<PhoenixClient::PhoenixClient> client,
                                   std::shared_ptr<Database::Database> database, std::shared_ptr<Clock> clock) {
    Task<void> following = follow(Followed{accountStream, std::move(accountID), std::move(client), std::move(database), {}},
                                  std::move(clock));
    co_await std::move(following);
}

Task<void> startRealtimeForDevice(Identifier deviceID, std::shared_ptr<PhoenixClient::PhoenixClient> client,
                                  std::shared_ptr<Database::Database> database, std::shared_ptr<Clock> clock) {
    Task<void> following = follow(Followed{deviceStream, std::move(deviceID), std::move(client), std::move(database), {}},
                                  std::move(clock));
    co_await std::move(following);
}

Task<void> startRealtimeForTimeline(Identifier timelineID, std::shared_ptr<PhoenixClient::PhoenixClient> client,
                                    std::shared_ptr<Database::Database> database, DeleteSpace deleteSpace,
                                    std::shared_ptr<Clock> clock) {
    Task<void> following = follow(Followed{timelineStream, std::move(timelineID), std::move(client), std::move(database),
                                           std::move(deleteSpace)},
                                  std::move(clock));
    co_await std::move(following);
}

}  // namespace quoril::ApplicationStore::SyncClientLive
