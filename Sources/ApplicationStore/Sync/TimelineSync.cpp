#include "ApplicationStore/Sync/TimelineSync.hpp"

#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Sync/SyncClient.hpp"
#include "Database/Sync.hpp"
#include "Database/Tables/ActivityTable.hpp"
#include "Database/Tables/TimelineTable.hpp"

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

// The refusal code that makes this device drop the timeline, or 0 for any other error.
int refusalCode(const std::exception_ptr& error) {
    if (PhoenixClient::isGoneError(error)) return 410;
    if (PhoenixClient::isForbiddenError(error)) return 403;
    if (PhoenixClient::isNotFoundError(error)) return 404;
    return 0;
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

}  // namespace

void deleteTimeline(const Identifier& timelineID, Database::Database& database, const DeleteSpace& deleteSpace) {
    std::optional<Models::Timeline> timeline;
    try {
        timeline = Database::RecordTable<Models::Timeline>::getForID(timelineID, database);
    } catch (...) {
        log().error("delete timeline", {logPublic("id", timelineID.base64URLEncodedString()),
                                        logPublic("error", describe(std::current_exception()))});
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
