#include "ApplicationStore/Sync/SyncClient.hpp"

#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Helpers/PhoenixClientSignIn.hpp"
#include "ApplicationStore/Sync/ActivitySupport.hpp"
#include "Database/Sync.hpp"
#include "Database/Tables/ActivityTable.hpp"
#include "Platform/Reactive/CompactMap.hpp"
#include "Platform/Reactive/RemoveDuplicates.hpp"
#include "Synchronized/Locked.hpp"

namespace quoril::ApplicationStore {

namespace {

const Logger& log() {
    static const Logger logger(Logs::makeLog("sync-client"));
    return logger;
}

using ActivityTable = Database::RecordTable<Models::Activity>;

// What tells the account log's pull from the device log's.
struct LogKind {
    const char* topicPrefix;
    const char* joinFailedMessage;
    std::int64_t (*offset)(const Identifier&, SQLite::DatabaseProtocol&);
    void (*setOffset)(std::int64_t, const Identifier&, SQLite::DatabaseProtocol&);
    void (*deleteAll)(const Identifier&, SQLite::DatabaseProtocol&);
};

constexpr LogKind accountLog{"accounts:", "sync account activities join failed", Database::Sync::offsetForAccountWithID,
                             Database::Sync::setOffsetForAccountWithID, ActivityTable::deleteAllWithAccountID};
constexpr LogKind deviceLog{"devices:", "sync device activities join failed", Database::Sync::offsetForDeviceWithID,
                            Database::Sync::setOffsetForDeviceWithID, ActivityTable::deleteAllWithDeviceID};

constexpr std::int64_t pageLimit = 100;
constexpr double connectionTimeout = 10;

Task<void> syncLog(LogKind kind, Identifier id, std::shared_ptr<PhoenixClient::PhoenixClient> client,
                   std::shared_ptr<Database::Database> database) {
    Task<void> connected = client->isConnected(connectionTimeout);
    co_await std::move(connected);
    std::string topic = kind.topicPrefix + id.base64URLEncodedString();
    std::int64_t offset = kind.offset(id, *database);
    TaskBase::checkCancellation();
    // A server that asks for a full sync twice in one pull, or answers a page that does not move towards
    // its maximum, would keep this loop asking forever: such a reply is refused instead.
    bool fullSyncRequested = false;
    for (;;) {
        std::optional<Phoenix::Channel> channel;
        std::exception_ptr joinError;
        try {
            Task<Phoenix::Channel> obtaining = client->channel(topic, JSON::dictionary());
            Phoenix::Channel obtained = co_await std::move(obtaining);
            Task<JSON> joining = obtained.join();
            JSON joined = co_await std::move(joining);
            (void)joined;
            channel = std::move(obtained);
        } catch (...) {
            joinError = std::current_exception();
        }
        if (joinError) {
            log().error(kind.joinFailedMessage,
                        {logPublic("topic", topic), logPublic("error", errorDescription(joinError))});
            throw SyncClientError::couldNotJoinChannel(topic);
        }
        JSON payload = JSON::dictionary({{"after_offset", JSON(offset)}, {"limit", JSON(pageLimit)}});
        Task<JSON> requesting = channel->request("get_activities", std::move(payload));
        JSON reply = co_await std::move(requesting);
        SyncActivityResult result = SyncActivityResult::fromJSON(reply);
        if (result.needsFullSync) {
            if (fullSyncRequested) throw SyncClientError::invalidSyncResult();
            fullSyncRequested = true;
            kind.deleteAll(id, *database);
            TaskBase::checkCancellation();
            offset = 0;
            continue;
        }
        if (result.topOffset < result.maxOffset && result.topOffset <= offset)
            throw SyncClientError::invalidSyncResult();
        database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
            for (const Models::Activity& activity : result.activities)
                ActivityTable::insertOrIgnore(activity, transaction);
        });
        if (result.topOffset < result.maxOffset) {
            TaskBase::checkCancellation();
            offset = result.topOffset;
            continue;
        }
        kind.setOffset(result.topOffset, id, *database);
        co_return;
    }
}

}  // namespace

SyncClientError::SyncClientError(Case errorCase, std::string caseName, std::string topic)
    : CaseError("SyncClientError", errorCase, std::move(caseName)), topic_(std::move(topic)) {}

SyncClientError SyncClientError::couldNotJoinChannel(std::string topic) {
    return SyncClientError(Case::couldNotJoinChannel, "couldNotJoinChannel", std::move(topic));
}

SyncClientError SyncClientError::invalidSyncResult() {
    return SyncClientError(Case::invalidSyncResult, "invalidSyncResult");
}

SyncClientError SyncClientError::missingAccountDeviceTimelineIDs() {
    return SyncClientError(Case::missingAccountDeviceTimelineIDs, "missingAccountDeviceTimelineIDs");
}

SyncActivityResult SyncActivityResult::fromJSON(const JSON& json) {
    const JSON* activities = json.find("activities");
    if (!activities || !activities->isArray()) throw SyncClientError::invalidSyncResult();
    const JSON* needsFullSync = json.find("needs_full_sync");
    if (!needsFullSync || !needsFullSync->boolValue()) throw SyncClientError::invalidSyncResult();
    auto integer = [&](std::string_view key) {
        const JSON* value = json.find(key);
        if (!value || !value->isInteger()) throw SyncClientError::invalidSyncResult();
        return *value->integerValue();
    };
    std::int64_t bottomOffset = integer("bottom_offset");
    std::int64_t topOffset = integer("top_offset");
    std::int64_t maxOffset = integer("max_offset");
    return SyncActivityResult{Models::Activity::decode(*activities), *needsFullSync->boolValue(), bottomOffset,
                              topOffset, maxOffset};
}

namespace SyncClientLive {

Task<void> connect(std::shared_ptr<PhoenixClient::PhoenixClient> client, LocalEnvironment::SettingsStore settings,
                   Models::CurrentUser currentUser) {
    bool signedOut = false;
    try {
        Task<void> connecting = client->connect();
        co_await std::move(connecting);
    } catch (const PhoenixClient::PhoenixClient::Error&) {
        signedOut = true;
    }
    if (!signedOut) co_return;
    Task<void> signingOut = client->signOut();
    co_await std::move(signingOut);
    try {
        Task<void> reconnecting = signInAndConnect(client, currentUser.device(), std::move(settings));
        co_await std::move(reconnecting);
    } catch (...) {
        // Left to the pulls, which wait for a connected socket and report the time-out.
    }
}

Task<void> disconnect(std::shared_ptr<PhoenixClient::PhoenixClient> client) {
    Task<void> disconnecting = client->disconnect();
    co_await std::move(disconnecting);
}

Task<void> signOut(std::shared_ptr<PhoenixClient::PhoenixClient> client) {
    Task<void> signingOut = client->signOut();
    co_await std::move(signingOut);
}

Task<AnyPublisher<Reconnection, Never>> reconnections(std::shared_ptr<PhoenixClient::PhoenixClient> client) {
    auto lastKnown = std::make_shared<Locked<std::optional<bool>>>(std::nullopt);
    Task<AnyPublisher<bool, Never>> obtaining = client->isConnectedPublisher();
    AnyPublisher<bool, Never> connected = co_await std::move(obtaining);
    co_return eraseToAnyPublisher(connected | removeDuplicates() |
                                  compactMap([lastKnown](bool isConnected) -> std::optional<Reconnection> {
                                      bool reconnected = lastKnown->access([&](std::optional<bool>& state) {
                                          bool wasDisconnected = state == false;
                                          state = isConnected;
                                          return wasDisconnected && isConnected;
                                      });
                                      if (!reconnected) return std::nullopt;
                                      return Reconnection{};
                                  }));
}

Task<void> syncUserActivities(std::shared_ptr<PhoenixClient::PhoenixClient> client,
                              std::shared_ptr<Database::Database> database, Models::CurrentUser currentUser) {
    Task<void> pulling = currentUser.account()
                             ? syncAccountActivities(currentUser.account()->id, std::move(client), std::move(database))
                             : syncDeviceActivities(currentUser.device().id, std::move(client), std::move(database));
    co_await std::move(pulling);
}

Task<void> syncAccountActivities(Identifier accountID, std::shared_ptr<PhoenixClient::PhoenixClient> client,
                                 std::shared_ptr<Database::Database> database) {
    Task<void> pulling = syncLog(accountLog, std::move(accountID), std::move(client), std::move(database));
    co_await std::move(pulling);
}

Task<void> syncDeviceActivities(Identifier deviceID, std::shared_ptr<PhoenixClient::PhoenixClient> client,
                                std::shared_ptr<Database::Database> database) {
    Task<void> pulling = syncLog(deviceLog, std::move(deviceID), std::move(client), std::move(database));
    co_await std::move(pulling);
}

}  // namespace SyncClientLive

}  // namespace quoril::ApplicationStore
