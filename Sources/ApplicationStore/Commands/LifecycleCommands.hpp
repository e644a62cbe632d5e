#pragma once

#include "ApplicationClient/ApplicationClient.hpp"
#include "ApplicationStore/Commands/CommandSupport.hpp"
#include "ApplicationStore/RunningState/RunningState.hpp"
#include "Authentication/Authentication.hpp"
#include "HTTPClient/HTTPClient.hpp"
#include "LocalEnvironment/SettingsStore.hpp"
#include "Platform/Async/Task.hpp"

#include <memory>

namespace quoril::Database {
class Database;
}

namespace quoril::ApplicationStore {

// Posts the saved shortcut to the bridge, a disabled one included; nothing without a Mac state or shortcut.
void postBrainstormHotKey(const ApplicationClient::ApplicationClient& application, const RunningState& runningState);

namespace Command {

// The lifecycle commands each do their synchronous part before they return and give the rest as a task for
// the main executor, not yet started.
//
// Before it returns: marks interrupted upload encodings failed, tells the store whether a registered user is
// signed in, and counts the launch. The task cleans the transfer records no live transfer backs and, for a
// loaded user, hands the shortcut to the bridge.
Task<void> applicationDidLaunch(ApplicationClient::ApplicationClient application,
                                Authentication::Authentication authentication,
                                std::shared_ptr<Database::Database> database, HTTPClient::HTTPClient httpClient,
                                RunningState runningState, LocalEnvironment::SettingsStore settings, Perform perform);
// The task moves the running smart-document uploads to the background session and logs how many.
Task<void> applicationWillResignActive(HTTPClient::HTTPClient httpClient);
// Lets the client's transfers finish and invalidates its sessions before it returns; the task does nothing.
Task<void> applicationWillTerminate(HTTPClient::HTTPClient httpClient);

}  // namespace Command
}  // namespace quoril::ApplicationStore
