#include "ApplicationStore/Commands/AccountSettingsCommands.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Commands/CommandSupport.hpp"
#include "ApplicationStore/Errors/AppError.hpp"
#include "ApplicationStore/Workflows/UpdateAccountWorkflow.hpp"
#include "Database/ApplicationDatabase.hpp"
#include "Database/Database.hpp"

namespace quoril::ApplicationStore::Command {

namespace {

using Workflow = UpdateAccountWorkflow;

TaskHandle<void> start(std::function<Task<void>()> update, Perform perform,
                       std::function<std::exception_ptr(std::exception_ptr)> shown = nullptr) {
    return startShowingFailure(std::move(update), std::move(perform), std::move(shown));
}

Task<void> storingCredential(Models::IntegrationCredential credential, Authentication::Authentication authentication,
                             std::shared_ptr<Database::Database> database, std::shared_ptr<Clock> clock) {
    Task<void> opening = Database::ApplicationDatabase::isOpen(database, std::chrono::seconds(1), clock);
    co_await std::move(opening);
    Task<void> updating = Workflow::updateEncryptedMetadata(
        std::move(authentication), std::move(database),
        [credential](Models::CurrentAccount& account) { account.encryptedMetadata.setCredential(credential); });
    co_await std::move(updating);
}

}  // namespace

TaskHandle<void> updateAccountToken(Models::IntegrationType::Token provider, std::optional<std::string> token,
                                    Authentication::Authentication authentication,
                                    std::shared_ptr<Database::Database> database, Perform perform) {
    return start([=] { return Workflow::setToken(authentication, database, provider, token); }, std::move(perform));
}

TaskHandle<void> updateAccountCustomSystemPrompt(std::optional<std::string> prompt,
                                                 Authentication::Authentication authentication,
                                                 std::shared_ptr<Database::Database> database, Perform perform) {
    return start([=] { return Workflow::setCustomSystemPrompt(authentication, database, prompt); }, std::move(perform));
}

TaskHandle<void> updateAdvancedAIMode(bool isEnabled, Authentication::Authentication authentication,
                                      std::shared_ptr<Database::Database> database, Perform perform) {
    return start([=] { return Workflow::setAdvancedAIModeEnabled(authentication, database, isEnabled); },
                 std::move(perform));
}

TaskHandle<void> updateAccountColor(std::optional<Models::AccountColor> color, std::optional<std::string> emoji,
                                    Authentication::Authentication authentication,
                                    std::shared_ptr<Database::Database> database, Perform perform) {
    return start(
        [=]() -> Task<void> {
            if (!color && !emoji) return []() -> Task<void> { co_return; }();
            return Workflow::setColor(authentication, database, color, emoji);
        },
        std::move(perform));
}

TaskHandle<void> updateAccountCredential(Models::IntegrationCredential credential,
                                         Authentication::Authentication authentication,
                                         std::shared_ptr<Database::Database> database, Perform perform,
                                         std::shared_ptr<Clock> clock) {
    return start([=] { return storingCredential(credential, authentication, database, clock); }, std::move(perform));
}

TaskHandle<void> updateAccountRemoveCredentials(Models::IntegrationType type,
                                                Authentication::Authentication authentication,
                                                std::shared_ptr<Database::Database> database, Perform perform) {
    return start([=] { return Workflow::removeCredential(authentication, database, type); }, std::move(perform));
}

TaskHandle<void> updateAccountIgnoreSuggestion(Models::IntegrationType type,
                                               Authentication::Authentication authentication,
                                               std::shared_ptr<Database::Database> database, Perform perform) {
    return start([=] { return Workflow::setIgnoreSuggestion(authentication, database, type); }, std::move(perform));
}

TaskHandle<void> updateAccountName(std::string name, Authentication::Authentication authentication,
                                   std::shared_ptr<Database::Database> database, Perform perform) {
    auto shown = [](std::exception_ptr error) -> std::exception_ptr {
        try {
            std::rethrow_exception(error);
        } catch (const UpdateAccountWorkflowError& refusal) {
            if (refusal.errorCase() == UpdateAccountWorkflowErrorTraits::Case::invalidName)
                return std::make_exception_ptr(AppError::invalidAccountName());
        } catch (...) {
        }
        return error;
    };
    return start([=] { return Workflow::updateName(name, authentication, database); }, std::move(perform), shown);
}

}  // namespace quoril::ApplicationStore::Command
