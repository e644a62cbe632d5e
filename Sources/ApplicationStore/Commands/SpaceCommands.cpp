#include "ApplicationStore/Commands/SpaceCommands.hpp"

#include "ApplicationClient/DayArithmetic.hpp"
#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Workflows/SpaceSharingWorkflows.hpp"
#include "ApplicationStore/Workflows/UpdateSpaceWorkflow.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "HTTPClient/HTTPClientLog.hpp"

namespace quoril::ApplicationStore::Command {

namespace {

// Runs the step and shows its failure with the key.
Task<void> shownOnFailure(Task<void> step, const Perform& perform, std::string_view key) {
    std::exception_ptr failure;
    try {
        co_await std::move(step);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) showCommandError(perform, failure, key);
}

Task<void> setLocked(bool isLocked, Identifier id, std::int64_t uiVersion, std::shared_ptr<Database::Database> database,
                     Perform perform) {
    auto updating = UpdateSpaceWorkflow::update(isLocked, uiVersion, id, database);
    auto shown = shownOnFailure(std::move(updating), perform, "lock_space_error_description");
    co_await std::move(shown);
}

}  // namespace

Task<void> updateSpace(bool isGroupedByDay, Identifier id, std::shared_ptr<Database::Database> database,
                       Perform perform) {
    try {
        Database::SpaceTable::updateIsGroupedByDay(isGroupedByDay, id, *database);
    } catch (...) {
        showCommandError(perform, std::current_exception(),
                         isGroupedByDay ? "group_space_error_description" : "ungroup_space_error_description");
        co_return;
    }
    if (isGroupedByDay) {
        // Marked as no account space whatever the space is: the day view does not ask.
        perform(iOSAppAction(iOSAppAction::SelectDaySpace{Models::DaySpace(ApplicationClient::today(), id, false)}));
    } else {
        perform(iOSAppAction(iOSAppAction::SelectSpace{id}));
    }
}

Task<void> lockSpace(Identifier id, std::int64_t uiVersion, std::shared_ptr<Database::Database> database,
                     Perform perform) {
    return setLocked(true, std::move(id), uiVersion, std::move(database), std::move(perform));
}

Task<void> unlockSpace(Identifier id, std::int64_t uiVersion, std::shared_ptr<Database::Database> database,
                       Perform perform) {
    return setLocked(false, std::move(id), uiVersion, std::move(database), std::move(perform));
}

Task<void> markSpaceAsViewed(Identifier id, Date date, std::shared_ptr<Database::Database> database) {
    try {
        Database::SpaceTable::setLocalViewedAt(date, id, *database);
    } catch (...) {
        Logs::makeLog("mark-space-as-viewed")
            .error("could not mark space as viewed",
                   {logPublic("id", id.description()),
                    logPublic("error", HTTPClient::errorText(std::current_exception()))});
    }
    co_return;
}

Task<void> removeSpaceEmail(Identifier spaceID, std::shared_ptr<Database::Database> database, Perform perform) {
    auto removing = RemoveSpaceEmailWorkflow::remove(spaceID, database);
    auto shown = shownOnFailure(std::move(removing), perform, "remove_space_email_error_description");
    co_await std::move(shown);
}

Task<void> regenerateSpaceEmail(Identifier spaceID, std::shared_ptr<Database::Database> database, Perform perform) {
    auto regenerating = RegenerateSpaceEmailWorkflow::regenerate(spaceID, database);
    auto shown = shownOnFailure(std::move(regenerating), perform, "regenerate_space_email_error_description");
    co_await std::move(shown);
}

}  // namespace quoril::ApplicationStore::Command
