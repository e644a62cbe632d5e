#include "ApplicationStore/Workflows/RemoveSpaceWorkflows.hpp"

#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "Database/Sync.hpp"
#include "Database/Tables/ActivityTable.hpp"
#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Database/Tables/SpaceKeyPairTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineLinkTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Platform/Error/Error.hpp"

namespace quoril::ApplicationStore {

using Models::OutgoingTimelineActivity;

std::string_view DeleteSpaceWorkflowErrorTraits::caseName(Case errorCase) noexcept {
    return errorCase == Case::unauthorized ? "unauthorized" : "missingTimelineForSpace";
}

std::string_view LeaveSpaceWorkflowErrorTraits::caseName(Case errorCase) noexcept {
    return errorCase == Case::cannotLeaveAccountSpace ? "cannotLeaveAccountSpace" : "missingTimelineForSpace";
}

namespace {

const Logger& deleteLog() {
    static const Logger log = Logs::makeLog("delete-space");
    return log;
}

const Logger& leaveLog() {
    static const Logger log = Logs::makeLog("leave-space");
    return log;
}

Models::OutgoingActivity activity(const Identifier& timelineID, OutgoingTimelineActivity::Type type) {
    return Models::OutgoingActivity(
        OutgoingTimelineActivity(Workflow::newIdentifier(), timelineID, std::move(type), 0, false, Workflow::now()));
}

// The shared removal, in one transaction.
void removeSpace(const Identifier& spaceID, const Identifier& timelineID, const Models::OutgoingActivity& activity,
                 SQLite::DatabaseProtocol& database) {
    database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
        Database::Sync::removeOffsetForTimelineWithID(timelineID, transaction);
        Database::SpaceTable::deleteWithID(spaceID, transaction);
        Database::SpaceKeyPairTable::deleteAllForSpaceID(spaceID, transaction);
        Database::TimelineTable::deleteWithID(timelineID, transaction);
        Database::TimelineLinkTable::deleteWithTimelineID(timelineID, transaction);
        Database::ActivityTable::deleteAllWithTimelineID(timelineID, transaction);
        Database::OutgoingActivityTable::insertAndCompact(activity, transaction);
    });
}

}  // namespace

Task<void> DeleteSpaceWorkflow::run(Identifier id, Authentication::Authentication authentication,
                                    std::shared_ptr<Database::Database> database) {
    const auto& log = deleteLog();
    log.info("start", {logPublic("id", id.base64URLEncodedString())});
    std::exception_ptr failure;
    try {
        const auto account = authentication.currentAccount();
        std::optional<Identifier> accountID;
        if (account) accountID = account->id;
        auto check = [id, accountID](SQLite::DatabaseProtocol& transaction) {
            if (!Database::SpaceTable::canSpaceWithIDBeDeletedBy(id, accountID, transaction))
                throw DeleteSpaceWorkflowError(DeleteSpaceWorkflowError::Case::unauthorized);
            auto timeline = Database::TimelineTable::getForSpaceID(id, transaction);
            if (!timeline) throw DeleteSpaceWorkflowError(DeleteSpaceWorkflowError::Case::missingTimelineForSpace, id);
            return *timeline;
        };
        auto checking = database->inTransactionAsync(std::move(check));
        const auto timeline = co_await std::move(checking);
        const auto queued = activity(timeline.id, {OutgoingTimelineActivity::DeleteTimeline{}});
        auto remove = [id, timelineID = timeline.id, queued](SQLite::DatabaseProtocol& transaction) {
            removeSpace(id, timelineID, queued, transaction);
        };
        auto removing = database->inTransactionAsync(std::move(remove));
        co_await std::move(removing);
        log.info("finish", {logPublic("id", id.base64URLEncodedString()),
                            logPublic("timelineID", timeline.id.base64URLEncodedString())});
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    log.error("fail", {logPublic("id", id.base64URLEncodedString()), logPublic("error", errorDescription(failure))});
    std::rethrow_exception(failure);
}

Task<void> LeaveSpaceWorkflow::run(Identifier id, Authentication::Authentication,
                                   std::shared_ptr<Database::Database> database) {
    const auto& log = leaveLog();
    log.info("start", {logPublic("id", id.base64URLEncodedString())});
    std::exception_ptr failure;
    try {
        auto timeline = Database::TimelineTable::getForSpaceID(id, *database);
        if (!timeline) throw LeaveSpaceWorkflowError(LeaveSpaceWorkflowError::Case::missingTimelineForSpace, id);
        // Leaving the account's own space would take it off this device for good; the server refuses it too.
        if (timeline->isAccountTimeline)
            throw LeaveSpaceWorkflowError(LeaveSpaceWorkflowError::Case::cannotLeaveAccountSpace, id);
        const auto queued = activity(timeline->id, {OutgoingTimelineActivity::LeaveTimeline{}});
        auto remove = [id, timelineID = timeline->id, queued](SQLite::DatabaseProtocol& transaction) {
            removeSpace(id, timelineID, queued, transaction);
        };
        auto removing = database->inTransactionAsync(std::move(remove));
        co_await std::move(removing);
        log.info("finish", {logPublic("id", id.base64URLEncodedString()),
                            logPublic("timelineID", timeline->id.base64URLEncodedString())});
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    log.error("fail", {logPublic("id", id.base64URLEncodedString()), logPublic("error", errorDescription(failure))});
    std::rethrow_exception(failure);
}

}  // namespace quoril::ApplicationStore
