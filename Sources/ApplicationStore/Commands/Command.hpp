#pragma once

#include "ApplicationStore/Actions/ProcessActions.hpp"

#include <exception>
#include <functional>
#include <string_view>

// What every command shares: the store's perform, and the one way a failure reaches the user.
namespace quoril::ApplicationStore::Command {

// The store's perform, callable from any thread.
using Perform = std::function<void(UIAction)>;

// Shows the failure once: a CommandError carrying it, described by the localized text of the command's key.
void showError(const Perform& perform, std::exception_ptr error, std::string_view descriptionKey);

}  // namespace quoril::ApplicationStore::Command
