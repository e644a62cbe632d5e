#pragma once

#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Authentication/Authentication.hpp"
#include "Database/Database.hpp"
#include "Models/Accounts/DeviceColor.hpp"
#include "Platform/Async/Task.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quoril::ApplicationStore {

struct UpdateDeviceWorkflowErrorTraits {
    enum class Case { invalidName, unauthenticated };
    static constexpr std::string_view domain = "UpdateDeviceWorkflowError";
    static std::string_view caseName(Case errorCase) noexcept {
        return errorCase == Case::invalidName ? "invalidName" : "unauthenticated";
    }
};
using UpdateDeviceWorkflowError = WorkflowError<UpdateDeviceWorkflowErrorTraits>;

// Renames this device or changes its colour or icon: stores its public record and queues update_device in
// one transaction, updates the signed-in user (and the account's copy of the device), then refreshes this
// device's exposed-Mac entries in the spaces that list it. An absent value leaves that field as it is.
struct UpdateDeviceWorkflow {
    static Task<void> update(std::optional<std::string> name, std::optional<Models::DeviceColor> color,
                             std::optional<std::string> iconName, Authentication::Authentication authentication,
                             std::shared_ptr<Database::Database> database);
};

}  // namespace quoril::ApplicationStore
