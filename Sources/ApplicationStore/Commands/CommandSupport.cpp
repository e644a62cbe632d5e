#include "ApplicationStore/Commands/CommandSupport.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Errors/CommandError.hpp"
#include "ApplicationStore/Errors/UserReadable.hpp"
#include "Localization/Localization.hpp"

namespace quoril::ApplicationStore::Command {

void perform(const Perform& perform, iOSAppAction action) {
    perform(UIAction(std::move(action)));
}

void showError(const Perform& perform, std::exception_ptr error) {
    Command::perform(perform, iOSAppAction::ShowError{std::move(error)});
}

void showCommandError(const Perform& perform, std::exception_ptr error, std::string_view descriptionKey) {
    showError(perform,
              std::make_exception_ptr(CommandError(std::move(error), Localization::localized(descriptionKey))));
}

namespace {

Task<void> showingFailure(std::function<Task<void>()> update, Perform perform,
                          std::function<std::exception_ptr(std::exception_ptr)> shown) {
    std::exception_ptr failure;
    try {
        Task<void> updating = update();
        co_await std::move(updating);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    if (shown) failure = shown(failure);
    showError(perform, std::move(failure));
}

}  // namespace

TaskHandle<void> startShowingFailure(std::function<Task<void>()> update, Perform perform,
                                     std::function<std::exception_ptr(std::exception_ptr)> shown) {
    return startTask(showingFailure, std::move(update), std::move(perform), std::move(shown));
}

Error domainError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& domain) {
        return domain;
    } catch (...) {
    }
    auto form = errorForm(error);
    return Error(form.domain, form.code, form.domain, form.userInfo, error);
}

}  // namespace quoril::ApplicationStore::Command
