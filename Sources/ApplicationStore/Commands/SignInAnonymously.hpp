#pragma once

#include "ApplicationStore/Actions/ProcessActions.hpp"
#include "ApplicationStore/Errors/UserReadable.hpp"
#include "Authentication/Authentication.hpp"
#include "HTTPClient/HTTPClient.hpp"
#include "Models/Accounts/DeviceColor.hpp"
#include "Platform/Async/TaskHandle.hpp"
#include "Platform/Error/Error.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quoril::Database {
class Database;
}

namespace quoril::ApplicationStore {

using Perform = std::function<void(UIAction)>;

// The anonymous sign-in's own failure: another sign-in replaced the device while this one registered it.
class SignInAnonymouslyError : public Error, public LocalizedError {
public:
    SignInAnonymouslyError() : Error("SignInAnonymouslyError", 0, "incorrectDeviceID") {}
    std::optional<std::string> recoverySuggestion() const override;
};

namespace Command {

// This computer's name as the system reports it; absent when it has none.
std::optional<std::string> computerName();
// A random user emoji followed, without a space, by the computer name.
std::string deviceName(const std::optional<std::string>& computerName = Command::computerName());
// The symbol that pictures the computer, chosen from its name.
std::string deviceIconName(const std::optional<std::string>& computerName = Command::computerName());

// Makes this installation a registered device without an account: a new identity, registered and proven
// with the server's challenge, its sync offsets reset, made the current user. Reports didLoadUser with the
// device, or showError with the sign-in error; a failure leaves no current user.
TaskHandle<void> signInAnonymously(std::optional<Models::DeviceColor> color,
                                   Authentication::Authentication authentication,
                                   std::shared_ptr<Database::Database> database, HTTPClient::HTTPClient httpClient,
                                   Perform perform);

}  // namespace Command

}  // namespace quoril::ApplicationStore
