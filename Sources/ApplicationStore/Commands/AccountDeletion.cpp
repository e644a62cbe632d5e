#include "ApplicationStore/Commands/AccountDeletion.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Helpers/PhoenixClientSignIn.hpp"
#include "Database/ApplicationDatabase.hpp"
#include "Database/Database.hpp"
#include "Localization/Localization.hpp"
#include "Platform/Async/TaskGroup.hpp"

namespace quoril::ApplicationStore {

std::optional<std::string> DeleteAccountError::errorDescription() const {
    return Localization::localized("delete_account_error_description");
}

std::optional<std::string> DeleteAccountError::recoverySuggestion() const {
    return Localization::localized("delete_account_recovery_suggestion");
}

namespace Command {

namespace {

constexpr double connectionTimeout = 10;
constexpr auto cleanUpLimit = std::chrono::seconds(5);

// Asks the server to delete the account; a server that no longer knows it has deleted it already.
Task<void> requestDeletion(std::shared_ptr<PhoenixClient::PhoenixClient> socket, Identifier accountID) {
    auto connecting = socket->isConnected(connectionTimeout);
    co_await std::move(connecting);
    std::exception_ptr failure;
    try {
        auto obtaining = socket->channel("accounts:" + accountID.base64URLEncodedString(), JSON::dictionary());
        auto channel = co_await std::move(obtaining);
        auto joining = channel.join();
        const auto joined = co_await std::move(joining);
        (void)joined;
        auto deleting = channel.request("delete_account", JSON::dictionary());
        const auto reply = co_await std::move(deleting);
        (void)reply;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !PhoenixClient::isNotFoundError(failure)) std::rethrow_exception(failure);
}

// A clean-up job: it reports its end however it ended.
Task<TaskType> cleanUp(std::function<Task<void>()> job) {
    try {
        auto running = job();
        co_await std::move(running);
    } catch (...) {
    }
    co_return TaskType::cleanUp;
}

Task<TaskType> timeLimit(std::shared_ptr<Clock> clock) {
    try {
        auto sleeping = TaskBase::sleep(cleanUpLimit, std::move(clock));
        co_await std::move(sleeping);
    } catch (...) {
    }
    co_return TaskType::timeout;
}

struct CleanUpGroup {
    std::function<Task<void>()> removePushToken;
    std::function<Task<void>()> deleteIntents;
    std::function<Task<void>()> deleteSearchIndex;
    std::shared_ptr<Clock> clock;

    Task<void> operator()(TaskGroup<TaskType>& group) const {
        group.addTask(cleanUp, removePushToken);
        group.addTask(cleanUp, deleteIntents);
        group.addTask(cleanUp, deleteSearchIndex);
        group.addTask(timeLimit, clock);
        int outstanding = 3;
        for (;;) {
            auto next = group.next();
            const auto result = co_await std::move(next);
            if (!result) co_return;
            if (*result == TaskType::timeout) {
                group.cancelAll();
                continue;
            }
            if (outstanding == 1) group.cancelAll();
            --outstanding;
        }
    }
};

Task<void> deleteAccountBody(ApplicationClient::ApplicationClient application,
                             Authentication::Authentication authentication,
                             std::shared_ptr<Database::Database> database, LocalEnvironment::SecureStore secureStore,
                             std::shared_ptr<PhoenixClient::PhoenixClient> socket,
                             SpotlightClient::SpotlightClient spotlight, Perform perform,
                             std::shared_ptr<Clock> clock) {
    bool failed = false;
    try {
        const auto user = authentication.currentUser();
        if (!user || !user->account()) throw RemoteDeleteAccountError();
        const auto account = *user->account();
        const auto device = user->device();

        auto requesting = requestDeletion(socket, account.id);
        co_await std::move(requesting);

        CleanUpGroup cleanUpGroup{
            .removePushToken = [socket, device] { return removeAPNSDeviceToken(socket, device); },
            .deleteIntents = application.deleteAllDonatedIntents,
            .deleteSearchIndex = spotlight.deleteAll,
            .clock = clock,
        };
        auto cleaning = withTaskGroup<TaskType>(cleanUpGroup);
        co_await std::move(cleaning);

        try {
            secureStore.setAccountKeyForAccountID(std::nullopt, account.id);
        } catch (...) {
        }
        Database::ApplicationDatabase::deleteEverything(*database);
    } catch (...) {
        failed = true;
    }
    if (failed) {
        showError(perform, std::make_exception_ptr(DeleteAccountError()));
        co_return;
    }
    authentication.removeCurrentUser();
    Command::perform(perform, iOSAppAction::SignOut{});
}

}  // namespace

TaskHandle<void> deleteAccount(ApplicationClient::ApplicationClient application,
                               Authentication::Authentication authentication,
                               std::shared_ptr<Database::Database> database, LocalEnvironment::SecureStore secureStore,
                               std::shared_ptr<PhoenixClient::PhoenixClient> socket,
                               SpotlightClient::SpotlightClient spotlight, Perform perform,
                               std::shared_ptr<Clock> clock) {
    return startTask(deleteAccountBody, std::move(application), std::move(authentication), std::move(database),
                     std::move(secureStore), std::move(socket), std::move(spotlight), std::move(perform),
                     std::move(clock));
}

}  // namespace Command
}  // namespace quoril::ApplicationStore
