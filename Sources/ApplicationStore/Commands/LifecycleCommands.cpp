#include "ApplicationStore/Commands/LifecycleCommands.hpp"

#include "ApplicationClient/NotificationNames.hpp"
#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Commands/CleanInvalidTasks.hpp"
#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/UsageData.hpp"
#include "HTTPClient/HTTPClientLog.hpp"

#include <any>
#include <map>

namespace quoril::ApplicationStore {

namespace {

constexpr const char* resetEncodingStatement =
    "UPDATE attachments\nSET upload_encoding_state = 'failed'\nWHERE upload_encoding_state = 'started';";

Logger lifecycleLog() {
    return Logs::makeLog("application-lifecycle");
}

Task<void> launch(std::shared_ptr<Database::Database> database, HTTPClient::HTTPClient httpClient, bool hasUser,
                  ApplicationClient::ApplicationClient application, RunningState runningState) {
    // The clean-up suspends on the client and the database writer, never blocking the main executor.
    auto cleaning = cleanInvalidTasks(database, std::move(httpClient));
    co_await std::move(cleaning);
    if (!hasUser) co_return;
    postBrainstormHotKey(application, runningState);
}

Task<void> nothing() {
    co_return;
}

}  // namespace

void postBrainstormHotKey(const ApplicationClient::ApplicationClient& application, const RunningState& runningState) {
    const auto mac = runningState.mac();
    if (!mac || !mac->brainstormHotKey) return;
    const auto& hotKey = *mac->brainstormHotKey;
    std::map<std::string, std::any> userInfo{
        {"keyCode", hotKey.keyCode}, {"modifiers", hotKey.modifiers}, {"isEnabled", hotKey.isEnabled}};
    application.postNotification(std::string(ApplicationClient::NotificationName::updateGlobalNewBrainstormShortcut),
                                 nullptr, std::move(userInfo));
}

namespace Command {

Task<void> applicationDidLaunch(ApplicationClient::ApplicationClient application,
                                Authentication::Authentication authentication,
                                std::shared_ptr<Database::Database> database, HTTPClient::HTTPClient httpClient,
                                RunningState runningState, LocalEnvironment::SettingsStore, Perform perform) {
    try {
        database->write(resetEncodingStatement);
    } catch (const std::exception& error) {
        Logs::database().error("could not reset upload encoding state",
                               {logPublic("error", std::string(error.what()))});
    }
    const auto user = authentication.currentUser();
    const bool hasUser = user && user->device().registrationState.isRegistered();
    if (hasUser) {
        Command::perform(perform, iOSAppAction::DidLoadUser{*user});
    } else {
        Command::perform(perform, iOSAppAction::PromptUserToAuthenticate{});
    }
    try {
        Database::UsageData::incrementLaunchAppCount(*database);
    } catch (...) {
    }
    return launch(std::move(database), std::move(httpClient), hasUser, std::move(application), std::move(runningState));
}

Task<void> applicationWillResignActive(HTTPClient::HTTPClient httpClient) {
    auto moving = httpClient.moveInProgressSmartDocumentUploadsToBackground();
    const auto count = co_await std::move(moving);
    lifecycleLog().info("move smart document uploads to background", {logPublic("count", count)});
}

Task<void> applicationWillTerminate(HTTPClient::HTTPClient httpClient) {
    httpClient.finishTasksAndInvalidate();
    return nothing();
}

}  // namespace Command
}  // namespace quoril::ApplicationStore
