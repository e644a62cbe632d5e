#include "ApplicationStore/Commands/SignOut.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Helpers/PhoenixClientSignIn.hpp"
#include "Database/ApplicationDatabase.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Localization/Localization.hpp"
#include "Platform/Async/TaskGroup.hpp"

namespace quoril::ApplicationStore {

std::optional<std::string> SignOutError::errorDescription() const {
    return Localization::localized("sign_out_error_description");
}

std::optional<std::string> SignOutError::recoverySuggestion() const {
    return Localization::localized("sign_out_recovery_suggestion");
}

namespace Command {

namespace {

enum class TaskType { cleanUp, timeout };

void performAction(const Perform& perform, iOSAppAction action) {
    perform(UIAction(std::move(action)));
}

// Every clean-up ends as cleanUp whatever happened: its failure must not hold the sign-out.
Task<TaskType> ignoringFailure(std::function<Task<void>()> work) {
    try {
        Task<void> running = work();
        co_await std::move(running);
    } catch (...) {
    }
    co_return TaskType::cleanUp;
}

Task<TaskType> timeLimit(std::shared_ptr<Clock> clock) {
    try {
        Task<void> waiting = TaskBase::sleep(std::chrono::duration_cast<Clock::Duration>(signOutCleanUpLimit), clock);
        co_await std::move(waiting);
    } catch (...) {
    }
    co_return TaskType::timeout;
}

Task<void> signingOut(bool force, std::shared_ptr<Database::Database> database, Perform perform,
                      ApplicationClient::ApplicationClient application, Authentication::Authentication authentication,
                      std::shared_ptr<PhoenixClient::PhoenixClient> socket,
                      std::function<Task<void>()> deleteSearchIndex, std::shared_ptr<Clock> clock) {
    std::vector<Identifier> pending;
    try {
        pending = Database::OutgoingActivityTable::getAllPendingIDs(*database);
    } catch (const std::exception&) {
        performAction(perform, iOSAppAction(iOSAppAction::ShowError{std::make_exception_ptr(SignOutError())}));
        co_return;
    }
    if (!force && !pending.empty()) {
        performAction(perform, iOSAppAction(iOSAppAction::ShowSignOutConfirmationModal{}));
        co_return;
    }
    performAction(perform, iOSAppAction(iOSAppAction::DidDismissSignOutConfirmationModal{}));
    performAction(perform, iOSAppAction(iOSAppAction::StartSigningOut{}));

    std::function<Task<void>()> removeToken = [] { return []() -> Task<void> { co_return; }(); };
    if (auto device = authentication.currentDevice()) {
        removeToken = [socket, device = *device] { return removeAPNSDeviceToken(socket, device); };
    }
    auto deleteIntents = application.deleteAllDonatedIntents;
    auto race = [&](TaskGroup<TaskType>& group) -> Task<void> {
        group.addTask(ignoringFailure, removeToken);
        group.addTask(ignoringFailure, deleteIntents);
        group.addTask(ignoringFailure, deleteSearchIndex);
        group.addTask(timeLimit, clock);
        int remaining = 3;
        while (true) {
            Task<std::optional<TaskType>> next = group.next();
            std::optional<TaskType> result = co_await std::move(next);
            if (!result) break;
            if (*result == TaskType::timeout) {
                group.cancelAll();
                continue;
            }
            if (remaining == 1) group.cancelAll();
            --remaining;
        }
    };
    Task<void> racing = withTaskGroup<TaskType>(race);
    co_await std::move(racing);

    Task<void> signingOutSocket = socket->signOut();
    co_await std::move(signingOutSocket);
    try {
        Database::ApplicationDatabase::deleteEverything(*database);
    } catch (const std::exception&) {
        performAction(perform, iOSAppAction(iOSAppAction::ShowError{std::make_exception_ptr(SignOutError())}));
        co_return;
    }
    authentication.removeCurrentUser();
    performAction(perform, iOSAppAction(iOSAppAction::SignOut{}));
}

}  // namespace

TaskHandle<void> signOut(bool force, std::shared_ptr<Database::Database> database, Perform perform,
                         ApplicationClient::ApplicationClient application,
                         Authentication::Authentication authentication,
                         std::shared_ptr<PhoenixClient::PhoenixClient> socket,
                         std::function<Task<void>()> deleteSearchIndex, std::shared_ptr<Clock> clock) {
    return startTask(signingOut, force, std::move(database), std::move(perform), std::move(application),
                     std::move(authentication), std::move(socket), std::move(deleteSearchIndex), std::move(clock));
}

}  // namespace Command

}  // namespace quoril::ApplicationStore
