#pragma once

#include "ApplicationStore/Actions/ProcessActions.hpp"
#include "Platform/Async/TaskHandle.hpp"
#include "Platform/Error/Error.hpp"

#include <exception>
#include <functional>
#include <string_view>

// What every command shares: its way of reporting to the store.
namespace quoril::ApplicationStore::Command {

// Hands one action to the store; callable from any thread.
using Perform = std::function<void(UIAction)>;

void perform(const Perform& perform, iOSAppAction action);
// showError with the error as it stands.
void showError(const Perform& perform, std::exception_ptr error);
// showError with a CommandError around the error, described by the localized text of the key.
void showCommandError(const Perform& perform, std::exception_ptr error, std::string_view descriptionKey);

// Starts `update` and shows its failure, if any; `shown` may replace the error with the one the user sees.
TaskHandle<void> startShowingFailure(std::function<Task<void>()> update, Perform perform,
                                     std::function<std::exception_ptr(std::exception_ptr)> shown = nullptr);

// The error as a domain error: itself when it is one, else its domain form with it as the underlying error.
Error domainError(const std::exception_ptr& error);

}  // namespace quoril::ApplicationStore::Command
