#pragma once

#include "ApplicationStore/Commands/CommandSupport.hpp"
#include "ApplicationStore/Errors/UserReadable.hpp"
#include "Authentication/Authentication.hpp"
#include "LocalEnvironment/SecureStore.hpp"
#include "Platform/Error/Error.hpp"
#include "PhoenixClient/PhoenixClient.hpp"

#include <memory>

namespace quoril::ApplicationStore {

// No account is signed in, or the server answered with another account's record.
class MissingAccount : public Error, public LocalizedError {
public:
    MissingAccount() : Error("MissingAccount", 0, "missingAccount") {}
    std::optional<std::string> errorDescription() const override;
    std::optional<std::string> recoverySuggestion() const override;
};

namespace Command {

// Opens the sheet with the signed-in account's key: the stored one, or else the key that opens the account's
// server record fetched on the device's channel. Every failure shows the command's error.
Task<void> showAccountKey(Authentication::Authentication authentication, LocalEnvironment::SecureStore secureStore,
                          std::shared_ptr<PhoenixClient::PhoenixClient> socket, Perform perform);

}  // namespace Command
}  // namespace quoril::ApplicationStore
