#include "ApplicationStore/Sync/RealtimeActivityStreams.hpp"

#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Sync/SyncClient.hpp"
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

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return TaskBase::isCancelled();
    }
}

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return caught.what();
    } catch (...) {
        return "unknown error";
    }
}

// Stores the pushed activity when it continues its log; pulls the log otherwise. Never throws.
Task<void> receive(const StreamKind& kind, const Identifier& id, const Phoenix::Message& message,
                   std::shared_ptr<PhoenixClient::PhoenixClient> client, std::shared_ptr<Database::Database> database) {
    if (message.event.stringValue() != "activity" || !message.payload.isObject()) co_return;
    std::optional<Models::Activity> activity;
    try {
        activity = kind.decode(message.payload);
    } catch (...) {
        co_return;
    }
    bool stored = false;
    try {
        stored = Database::RecordTable<Models::Activity>::insertFromRealtime(*activity, *database);
    } catch (...) {
    }
    if (stored) co_return;
    try {
        Task<void> pulling = kind.pull(id, client, database);
        co_await std::move(pulling);
    } catch (...) {
        // The next push or the periodic pull tries again.
    }
}

// One attempt: the socket, the channel, its join, then every message until the stream ends. Throws what
// failed before listening.
Task<void> listen(const StreamKind& kind, Identifier id, std::string topic,
                  std::shared_ptr<PhoenixClient::PhoenixClient> client, std::shared_ptr<Database::Database> database) {
    Task<void> connected = client->isConnected(connectionTimeout);
    co_await std::move(connected);
    Task<Phoenix::Channel> obtaining = client->channel(topic, JSON::dictionary());
    Phoenix::Channel channel = co_await std::move(obtaining);
    Task<JSON> joining = channel.join();
    JSON joined = co_await std::move(joining);
    (void)joined;
    AsyncStream<Phoenix::Message> messages = channel.messages();
    auto iterator = messages.makeAsyncIterator();
    for (;;) {
        std::optional<Phoenix::Message> message = co_await iterator.next();
        if (!message || TaskBase::isCancelled()) co_return;
        Task<void> receiving = receive(kind, id, *message, client, database);
        co_await std::move(receiving);
    }
}

Task<void> follow(StreamKind kind, Identifier id, std::shared_ptr<PhoenixClient::PhoenixClient> client,
                  std::shared_ptr<Database::Database> database, std::shared_ptr<Clock> clock) {
    const std::string idText = id.base64URLEncodedString();
    log().debug(kind.startMessage, {logPublic("id", idText)});
    if (TaskBase::isCancelled()) co_return;
    const std::string topic = kind.topicPrefix + idText;
    double retryDelay = std::min(maximumDelay, baseDelay);
    for (;;) {
        double delay = retryDelay;
        std::exception_ptr failure;
        try {
            Task<void> listening = listen(kind, id, topic, client, database);
            co_await std::move(listening);
        } catch (...) {
            failure = std::current_exception();
        }
        if (TaskBase::isCancelled()) co_return;
        if (failure) {
            if (isCancellation(failure)) co_return;
            log().error(kind.failedMessage, {logPublic("id", idText), logPublic("error", describe(failure))});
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

const StreamKind accountStream{"accounts:", "start realtime for account", "account realtime finished",
                               "account realtime failed", accountActivity, syncAccountActivities};
const StreamKind deviceStream{"devices:", "start realtime for device", "device realtime finished",
                              "device realtime failed", deviceActivity, syncDeviceActivities};

}  // namespace

Task<void> startRealtimeForAccount(Identifier accountID, std::shared_ptr<PhoenixClient::PhoenixClient> client,
                                   std::shared_ptr<Database::Database> database, std::shared_ptr<Clock> clock) {
    Task<void> following = follow(accountStream, std::move(accountID), std::move(client), std::move(database),
                                  std::move(clock));
    co_await std::move(following);
}

Task<void> startRealtimeForDevice(Identifier deviceID, std::shared_ptr<PhoenixClient::PhoenixClient> client,
                                  std::shared_ptr<Database::Database> database, std::shared_ptr<Clock> clock) {
    Task<void> following = follow(deviceStream, std::move(deviceID), std::move(client), std::move(database),
                                  std::move(clock));
    co_await std::move(following);
}

}  // namespace quoril::ApplicationStore::SyncClientLive
