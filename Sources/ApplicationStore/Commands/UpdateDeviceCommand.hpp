#pragma once

#include "ApplicationStore/Commands/SignInAnonymously.hpp"
#include "ApplicationStore/Workflows/ExposeThisMacWorkflow.hpp"
#include "Models/Accounts/DeviceColor.hpp"

namespace quoril::ApplicationStore::Command {

// This device's name, colour and icon through the device update workflow (a name of only blanks is refused
// with the device-name error, code 30000); then this Mac's entry for the account's AI sharing is refreshed
// with them. Returns its task at once; a failure is shown through showError.
TaskHandle<void> updateDevice(std::optional<std::string> name, std::optional<Models::DeviceColor> color,
                              std::optional<std::string> iconName, Authentication::Authentication authentication,
                              std::shared_ptr<Database::Database> database,
                              ExposeThisMacWorkflow::Environment exposeEnvironment, Perform perform);

}  // namespace quoril::ApplicationStore::Command
