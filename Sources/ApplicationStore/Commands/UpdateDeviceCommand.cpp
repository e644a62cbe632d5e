#include "ApplicationStore/Commands/UpdateDeviceCommand.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Errors/AppError.hpp"
#include "ApplicationStore/Workflows/UpdateDeviceWorkflow.hpp"

namespace quoril::ApplicationStore::Command {

namespace {

std::exception_ptr shown(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const UpdateDeviceWorkflowError& refusal) {
        if (refusal.errorCase() == UpdateDeviceWorkflowErrorTraits::Case::invalidName)
            return std::make_exception_ptr(AppError::invalidDeviceName());
    } catch (...) {
    }
    return error;
}

Task<void> updatingDevice(std::optional<std::string> name, std::optional<Models::DeviceColor> color,
                          std::optional<std::string> iconName, Authentication::Authentication authentication,
                          std::shared_ptr<Database::Database> database,
                          ExposeThisMacWorkflow::Environment exposeEnvironment, Perform perform) {
    std::exception_ptr failure;
    try {
        Task<void> updating = UpdateDeviceWorkflow::update(std::move(name), std::move(color), std::move(iconName),
                                                           authentication, database);
        co_await std::move(updating);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        perform(UIAction(iOSAppAction(iOSAppAction::ShowError{shown(failure)})));
        co_return;
    }
    auto user = authentication.currentUser();
    if (!user) co_return;
    Task<void> exposing = ExposeThisMacWorkflow::run(*user, authentication, database, std::move(exposeEnvironment));
    co_await std::move(exposing);
}

}  // namespace

TaskHandle<void> updateDevice(std::optional<std::string> name, std::optional<Models::DeviceColor> color,
                              std::optional<std::string> iconName, Authentication::Authentication authentication,
                              std::shared_ptr<Database::Database> database,
                              ExposeThisMacWorkflow::Environment exposeEnvironment, Perform perform) {
    return startTask(updatingDevice, std::move(name), std::move(color), std::move(iconName), std::move(authentication),
                     std::move(database), std::move(exposeEnvironment), std::move(perform));
}

}  // namespace quoril::ApplicationStore::Command
