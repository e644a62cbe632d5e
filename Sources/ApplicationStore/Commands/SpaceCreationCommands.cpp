#include "ApplicationStore/Commands/SpaceCreationCommands.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Errors/AppError.hpp"
#include "ApplicationStore/Errors/UserReadable.hpp"
#include "ApplicationStore/Workflows/CreateSpaceWorkflow.hpp"
#include "ApplicationStore/Workflows/CreateTimelineLinkWorkflow.hpp"
#include "ApplicationStore/Workflows/SpaceSharingWorkflows.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Database/Tables/UsageData.hpp"

namespace quoril::ApplicationStore::Command {

namespace {

enum class Caller { application, shareExtension };

// The blocking database work, on the global pool while the task waits.
Task<void> createLocally(Identifier id, std::string name, Models::Space::Theme theme, Models::CurrentUser user,
                         std::optional<Identifier> accountTimelineID, std::shared_ptr<Database::Database> database) {
    co_await hopTo(globalPool());
    CreateSpaceWorkflow::createLocally(id, name, theme, user, *database);
    const auto timelineID = Database::TimelineTable::getIDForSpaceID(id, *database);
    if (timelineID != accountTimelineID) CreateTimelineLinkWorkflow::run(id, *database);
}

Task<void> createSpace(Identifier id, std::string name, Models::Space::Theme theme,
                       Authentication::Authentication authentication, std::shared_ptr<Database::Database> database,
                       Perform perform, Caller caller, std::optional<iOSAppAction> followUp) {
    std::exception_ptr failure;
    try {
        if (auto user = authentication.currentUser()) {
            if (name.empty()) throw AppError::invalidSpaceName();
            const auto account = authentication.currentAccount();
            auto creating = createLocally(id, name, theme, std::move(*user),
                                          account ? account->timelineID : std::nullopt, database);
            co_await std::move(creating);
        }
        Database::UsageData::incrementCreateSpaceCount(*database);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (caller == Caller::shareExtension) {
            perform(UIAction(BrevantAction(BrevantAction::CouldNotImportLocalAssets{domainError(failure)})));
        } else {
            showCommandError(perform, failure, "create_space_error_description");
        }
        co_return;
    }
    if (caller == Caller::shareExtension) co_return;
    Command::perform(perform, iOSAppAction::SelectSpace{id});
    if (followUp) Command::perform(perform, std::move(*followUp));
}

TaskHandle<void> startCreation(Identifier id, std::string name, Models::Space::Theme theme,
                               Authentication::Authentication authentication,
                               std::shared_ptr<Database::Database> database, Perform perform, Caller caller,
                               std::optional<iOSAppAction> followUp) {
    return startTask(createSpace, std::move(id), std::move(name), theme, std::move(authentication), std::move(database),
                     std::move(perform), caller, std::move(followUp));
}

}  // namespace

TaskHandle<void> createSpaceFromIOSApp(Identifier id, std::string name, Models::Space::Theme theme,
                                       Authentication::Authentication authentication,
                                       std::shared_ptr<Database::Database> database, Perform perform) {
    return startCreation(std::move(id), std::move(name), theme, std::move(authentication), std::move(database),
                         std::move(perform), Caller::application, std::nullopt);
}

TaskHandle<void> createSpaceAndOpenSmartDocument(Identifier id, std::string name, Models::Space::Theme theme,
                                                 SmartDocumentModalContent documentContent,
                                                 Authentication::Authentication authentication,
                                                 std::shared_ptr<Database::Database> database, Perform perform) {
    return startCreation(std::move(id), std::move(name), theme, std::move(authentication), std::move(database),
                         std::move(perform), Caller::application,
                         iOSAppAction(iOSAppAction::ShowSmartDocumentModal{std::move(documentContent)}));
}

TaskHandle<void> createSpaceAndOpenConversation(Identifier id, std::string name, Models::Space::Theme theme,
                                                SmartDocumentModalContent conversationContent,
                                                Authentication::Authentication authentication,
                                                std::shared_ptr<Database::Database> database, Perform perform) {
    return startCreation(std::move(id), std::move(name), theme, std::move(authentication), std::move(database),
                         std::move(perform), Caller::application,
                         iOSAppAction(iOSAppAction::ShowConversationModal{std::move(conversationContent)}));
}

TaskHandle<void> createSpaceFromBrevant(Identifier id, std::string name, Models::Space::Theme theme,
                                        Authentication::Authentication authentication,
                                        std::shared_ptr<Database::Database> database, Perform perform) {
    return startCreation(std::move(id), std::move(name), theme, std::move(authentication), std::move(database),
                         std::move(perform), Caller::shareExtension, std::nullopt);
}

Task<void> createSpaceEmail(Identifier spaceID, std::shared_ptr<Database::Database> database, Perform perform) {
    std::exception_ptr failure;
    try {
        auto creating = CreateSpaceEmailWorkflow::create(std::move(spaceID), std::move(database));
        co_await std::move(creating);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) showCommandError(perform, failure, "create_space_email_error_description");
}

}  // namespace quoril::ApplicationStore::Command
