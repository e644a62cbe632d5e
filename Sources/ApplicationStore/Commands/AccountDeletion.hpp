#pragma once

#include "ApplicationClient/ApplicationClient.hpp"
#include "ApplicationStore/Commands/CommandSupport.hpp"
#include "ApplicationStore/Errors/UserReadable.hpp"
#include "Authentication/Authentication.hpp"
#include "LocalEnvironment/SecureStore.hpp"
#include "PhoenixClient/PhoenixClient.hpp"
#include "Platform/Async/Clock.hpp"
#include "Platform/Async/TaskHandle.hpp"
#include "SpotlightClient/SpotlightClient.hpp"

#include <memory>

namespace quoril::Database {
class Database;
}

namespace quoril::ApplicationStore {

// The only error the user sees from an account deletion.
class DeleteAccountError : public std::exception, public LocalizedError {
public:
    std::optional<std::string> errorDescription() const override;
    std::optional<std::string> recoverySuggestion() const override;
    const char* what() const noexcept override { return "DeleteAccountError"; }
    bool operator==(const DeleteAccountError&) const noexcept { return true; }
};

// Nobody, or a device without an account, is signed in.
class RemoteDeleteAccountError : public Error {
public:
    enum class Case { accountIsMissing };
    RemoteDeleteAccountError() : Error("RemoteDeleteAccountError", 0, "accountIsMissing") {}
};

namespace Command {

// What one job of the clean-up after the server's deletion gave.
enum class TaskType { cleanUp, timeout };

// Asks the server to delete the signed-in account, then wipes it here: the device's push registration, the
// donated intents and the search index (together, for at most 5 s on the clock), the account key, every
// record, and the signed-in user; ends with signOut. An account the server no longer knows (404) counts as
// deleted, so that a wipe that failed after the server's deletion can be tried again.
TaskHandle<void> deleteAccount(ApplicationClient::ApplicationClient application,
                               Authentication::Authentication authentication,
                               std::shared_ptr<Database::Database> database, LocalEnvironment::SecureStore secureStore,
                               std::shared_ptr<PhoenixClient::PhoenixClient> socket,
                               SpotlightClient::SpotlightClient spotlight, Perform perform,
                               std::shared_ptr<Clock> clock = Clock::continuous());

}  // namespace Command
}  // namespace quoril::ApplicationStore
