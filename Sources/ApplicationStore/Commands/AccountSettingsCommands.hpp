#pragma once

#include "ApplicationStore/Commands/SignInAnonymously.hpp"
#include "Models/Accounts/AccountColor.hpp"
#include "Models/Accounts/IntegrationCredential.hpp"
#include "Models/Accounts/IntegrationType.hpp"

#include <optional>
#include <string>

namespace quoril::ApplicationStore::Command {

// The settings screens' changes to the signed-in account, each through the account update workflow, which
// queues the change (private settings sealed to the account) for the server and the other devices. Each
// returns its task at once; a failure is shown through showError.

// A provider's own API key: trimmed; nothing left (or none given) removes the stored key.
TaskHandle<void> updateAccountToken(Models::IntegrationType::Token provider, std::optional<std::string> token,
                                    Authentication::Authentication authentication,
                                    std::shared_ptr<Database::Database> database, Perform perform);
TaskHandle<void> updateAccountCustomSystemPrompt(std::optional<std::string> prompt,
                                                 Authentication::Authentication authentication,
                                                 std::shared_ptr<Database::Database> database, Perform perform);
TaskHandle<void> updateAdvancedAIMode(bool isEnabled, Authentication::Authentication authentication,
                                      std::shared_ptr<Database::Database> database, Perform perform);
// Nothing happens when both are absent.
TaskHandle<void> updateAccountColor(std::optional<Models::AccountColor> color, std::optional<std::string> emoji,
                                    Authentication::Authentication authentication,
                                    std::shared_ptr<Database::Database> database, Perform perform);
// Waits (at most a second) for the database to be open, then replaces the credential of its type.
TaskHandle<void> updateAccountCredential(Models::IntegrationCredential credential,
                                         Authentication::Authentication authentication,
                                         std::shared_ptr<Database::Database> database, Perform perform,
                                         std::shared_ptr<Clock> clock = Clock::continuous());
TaskHandle<void> updateAccountRemoveCredentials(Models::IntegrationType type,
                                                Authentication::Authentication authentication,
                                                std::shared_ptr<Database::Database> database, Perform perform);
TaskHandle<void> updateAccountIgnoreSuggestion(Models::IntegrationType type,
                                               Authentication::Authentication authentication,
                                               std::shared_ptr<Database::Database> database, Perform perform);
// A name of only blanks is refused with the account-name error (code 30000); others are stored as given.
TaskHandle<void> updateAccountName(std::string name, Authentication::Authentication authentication,
                                   std::shared_ptr<Database::Database> database, Perform perform);

}  // namespace quoril::ApplicationStore::Command
