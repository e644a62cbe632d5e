#pragma once

#include "ApplicationClient/ApplicationClient.hpp"
#include "ApplicationStore/Commands/SignInAnonymously.hpp"
#include "PhoenixClient/PhoenixClient.hpp"
#include "Platform/Async/Clock.hpp"

namespace quoril::ApplicationStore {

// Shown as it is when the pending changes cannot be read or the database cannot be emptied.
class SignOutError : public Error, public LocalizedError {
public:
    SignOutError() : Error("SignOutError", 0, "signOutError") {}
    std::optional<std::string> errorDescription() const override;
    std::optional<std::string> recoverySuggestion() const override;
};

namespace Command {

// How long the sign-out waits for its clean-ups before it goes on without them.
inline constexpr std::chrono::seconds signOutCleanUpLimit{5};

// Asks first while changes wait to be sent (unless forced); then removes the push token, the donated
// intents and the search index (at most signOutCleanUpLimit, cut off after), signs the socket out, empties
// the database and forgets the user. `deleteSearchIndex` removes the whole search index of the application.
TaskHandle<void> signOut(bool force, std::shared_ptr<Database::Database> database, Perform perform,
                         ApplicationClient::ApplicationClient application,
                         Authentication::Authentication authentication,
                         std::shared_ptr<PhoenixClient::PhoenixClient> socket,
                         std::function<Task<void>()> deleteSearchIndex,
                         std::shared_ptr<Clock> clock = Clock::continuous());

}  // namespace Command

}  // namespace quoril::ApplicationStore
