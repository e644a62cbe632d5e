#include "ApplicationStore/Sync/TimelineSync.hpp"

#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Sync/SyncClient.hpp"
#include "Database/Sync.hpp"
#include "Database/Tables/ActivityTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Platform/Async/TaskGroup.hpp"

#include <algorithm>

namespace quoril::ApplicationStore::SyncClientLive {

namespace {

const Logger& log() {
    static const Logger logger(Logs::makeLog("sync-client"));
    return logger;
}

constexpr std::int64_t pageLimit = 100;
constexpr std::size_t chunkSize = 25;
constexpr double connectionTimeout = 10;
constexpr std::size_t timelinesAtOnce = 10;

// The refusal code that makes this device drop the timeline, or 0 for any other error.
int refusalCode(const std::exception_ptr& error) {
    if (PhoenixClient::isGoneError(error)) return 410;
    if (PhoenixClient::isForbiddenError(error)) return 403;
    if (PhoenixClient::isNotFoundError(error)) return 404;
    return 0;
}

}  // namespace

namespace {

// One timeline of the group: true when it was pulled, or refused and its space deleted.
Task<bool> syncTimelineOfGroup(Identifier timelineID, std::shared_ptr<PhoenixClient::PhoenixClient> client,
                               std::shared_ptr<Database::Database> database, DeleteSpace deleteSpace) {
    std::exception_ptr failure;
    try {
        Task<void> pulling = syncTimeline(timelineID, client, database, deleteSpace);
        co_await std::move(pulling);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return true;
    log().error("sync timeline", {logPublic("id", timelineID.base64URLEncodedString()), logPublic("error", errorDescription(failure))});
    if (PhoenixClient::isForbiddenError(failure) || PhoenixClient::isGoneError(failure)) {
        deleteTimeline(timelineID, *database, deleteSpace);
        co_return true;
    }
    co_return false;
}

}  // namespace

Task<void> syncTimelineActivities(std::shared_ptr<PhoenixClient::PhoenixClient> client,
                                  std::shared_ptr<Database::Database> database, DeleteSpace deleteSpace) {
    std::vector<Identifier> ids = Database::TimelineTable::getJoinedIDsOrderedByMostRecentActivity(*database);
    Task<void> connected = client->isConnected(connectionTimeout);
    co_await std::move(connected);
    int succeeded = 0;
    int failed = 0;
    auto pullAll = [&](TaskGroup<bool>& group) -> Task<void> {
        std::size_t next = 0;
        auto startNext = [&] { group.addTask(syncTimelineOfGroup, ids[next++], client, database, deleteSpace); };
        while (next < ids.size() && next < timelinesAtOnce) startNext();
        for (;;) {
            auto ended = co_await group.nextResult();
            if (!ended) co_return;
            if (TaskBase::isCancelled()) {
                group.cancelAll();  // the group waits for them; their outcomes are not counted
                co_return;
            }
            if (ended->isSuccess() && ended->get()) ++succeeded;
            else ++failed;
            if (next < ids.size()) startNext();
        }
    };
    Task<void> grouping = withTaskGroup<bool>(pullAll);
    co_await std::move(grouping);
    TaskBase::checkCancellation();
    log().debug("timeline sync complete", {logPublic("succeeded", succeeded), logPublic("failed", failed)});
}

std::optional<std::int64_t> getMaxActivityRowID(Database::Database& database) {
    return Database::RecordTable<Models::Activity>::getMaxRowID(database);
}

void deleteTimeline(const Identifier& timelineID, Database::Database& database, const DeleteSpace& deleteSpace) {
    std::optional<Models::Timeline> timeline;
    try {
        timeline = Database::RecordTable<Models::Timeline>::getForID(timelineID, database);
    } catch (...) {
        log().error("delete timeline", {logPublic("id", timelineID.base64URLEncodedString()),
                                        logPublic("error", errorDescription(std::current_exception()))});
        return;
    }
    if (!timeline) return;
    deleteSpace(timeline->spaceID);
    log().debug("delete timeline", {logPublic("id", timelineID.base64URLEncodedString()),
                                    logPublic("spaceID", timeline->spaceID.base64URLEncodedString())});
}

Task<void> syncTimeline(Identifier timelineID, std::shared_ptr<PhoenixClient::PhoenixClient> client,
                        std::shared_ptr<Database::Database> database, DeleteSpace deleteSpace) {
    Task<void> connected = client->isConnected(connectionTimeout);
    co_await std::move(connected);
    const std::string idText = timelineID.base64URLEncodedString();
    const std::string topic = "timelines:" + idText;
    std::int64_t after = Database::Sync::offsetForTimelineWithID(timelineID, *database);
    // A server that asks for a full resync twice in one pull, or answers a page that does not move towards
    // its maximum, would keep this loop asking forever: such a reply is refused instead.
    bool fullSyncRequested = false;
    bool firstPage = true;
    for (;;) {
        TaskBase::checkCancellation();
        JSON payload = JSON::dictionary({{"after_offset", JSON(after)}, {"limit", JSON(pageLimit)}});
        std::exception_ptr failure;
        bool joinedChannel = false;
        JSON reply;
        try {
            Task<Phoenix::Channel> obtaining = client->channel(topic, JSON::dictionary());
            Phoenix::Channel channel = co_await std::move(obtaining);
            Task<JSON> joining = channel.join();
            JSON joined = co_await std::move(joining);
            (void)joined;
            joinedChannel = true;
            Task<JSON> requesting = channel.request("get_activities", std::move(payload));
            reply = co_await std::move(requesting);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // Refused for good: the local copy of the space goes, and asking again would only be refused again.
            if (int code = refusalCode(failure)) {
                log().error("timeline refused, deleting its space", {logPublic("id", idText), logPublic("code", code)});
                deleteTimeline(timelineID, *database, deleteSpace);
                Task<void> removing = client->remove(topic);
                co_await std::move(removing);
                co_return;
            }
            if (firstPage && !joinedChannel) throw SyncClientError::couldNotJoinChannel(topic);
            std::rethrow_exception(failure);
        }
        firstPage = false;
        SyncActivityResult result = SyncActivityResult::fromJSON(reply);
        log().debug("sync timeline", {logPublic("id", idText), logPublic("bottomOffset", result.bottomOffset),
                                      logPublic("topOffset", result.topOffset)});
        if (result.needsFullSync) {
            if (fullSyncRequested) throw SyncClientError::invalidSyncResult();
            fullSyncRequested = true;
            Database::RecordTable<Models::Activity>::deleteAllWithTimelineID(timelineID, *database);
            after = 0;
            continue;
        }
        if (result.topOffset < result.maxOffset && result.topOffset <= after) throw SyncClientError::invalidSyncResult();
        for (std::size_t start = 0; start < result.activities.size(); start += chunkSize) {
            std::size_t end = std::min(result.activities.size(), start + chunkSize);
            database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
                for (std::size_t index = start; index < end; ++index) {
                    Database::RecordTable<Models::Activity>::insertOrIgnore(result.activities[index], transaction);
                }
            });
        }
        if (result.topOffset < result.maxOffset) {
            after = result.topOffset;
            continue;
        }
        Database::Sync::setOffsetForTimelineWithID(result.topOffset, timelineID, *database);
        co_return;
    }
}

}  // namespace quoril::ApplicationStore::SyncClientLive
