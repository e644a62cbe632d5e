#include "ApplicationStore/Commands/RemoveSpace.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Commands/DeletionCommands.hpp"
#include "ApplicationStore/Workflows/LocalDeletionWorkflows.hpp"
#include "ApplicationStore/Workflows/RemoveSpaceWorkflows.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/SpaceTable.hpp"

#include <functional>

namespace quoril::ApplicationStore::Command {

namespace {

using SpaceWorkflow =
    std::function<Task<void>(Identifier, Authentication::Authentication, std::shared_ptr<Database::Database>)>;

Task<void> removeSpace(SpaceWorkflow workflow, std::string_view key, Identifier id,
                       Authentication::Authentication authentication, std::shared_ptr<Database::Database> database,
                       FileSystem fileSystem, LocalDeletionClients clients, Perform perform) {
    perform(iOSAppAction(iOSAppAction::DeselectSpace{id}));
    std::exception_ptr failure;
    try {
        // Read while the space still holds its items.
        const auto itemIDs = Database::SpaceTable::getItemIDsForID(id, *database);
        auto removing = workflow(id, std::move(authentication), database);
        co_await std::move(removing);
        if (!itemIDs.empty()) {
            auto purging =
                DeleteItemsIfNeededWorkflow::run(itemIDs, std::move(fileSystem), std::move(clients), database);
            co_await std::move(purging);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) showCommandError(perform, failure, key);
}

}  // namespace

Task<void> deleteSpace(Identifier id, Authentication::Authentication authentication,
                       std::shared_ptr<Database::Database> database, FileSystem fileSystem,
                       HTTPClient::HTTPClient httpClient, ImportClient::ImportClient importClient,
                       SpotlightClient::SpotlightClient spotlight, Perform perform) {
    return removeSpace(DeleteSpaceWorkflow::run, "delete_space_error_description", std::move(id),
                       std::move(authentication), std::move(database), std::move(fileSystem),
                       localDeletionClients(httpClient, importClient, spotlight), std::move(perform));
}

Task<void> leaveSpace(Identifier id, Authentication::Authentication authentication,
                      std::shared_ptr<Database::Database> database, FileSystem fileSystem,
                      HTTPClient::HTTPClient httpClient, ImportClient::ImportClient importClient,
                      SpotlightClient::SpotlightClient spotlight, Perform perform) {
    return removeSpace(LeaveSpaceWorkflow::run, "leave_space_error_description", std::move(id),
                       std::move(authentication), std::move(database), std::move(fileSystem),
                       localDeletionClients(httpClient, importClient, spotlight), std::move(perform));
}

}  // namespace quoril::ApplicationStore::Command
