#include "ApplicationStore/Commands/ItemUpdateCommands.hpp"

#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Workflows/ItemMembershipWorkflows.hpp"
#include "ApplicationStore/Workflows/UpdateAttachmentWorkflow.hpp"
#include "Database/Database.hpp"

#include <functional>

namespace quoril::ApplicationStore::Command {

namespace {

Task<void> settingAppIcon(Models::AppIcon icon, ApplicationClient::ApplicationClient application, Perform perform) {
    std::exception_ptr failure;
    try {
        Task<void> setting = application.setNewAppIcon(icon);
        co_await std::move(setting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) showError(perform, failure);
}

// One transaction of the attachment workflow; its failure is only logged under the category.
Task<void> updatingAttachment(std::function<void(SQLite::DatabaseProtocol&)> update, Identifier id,
                              std::shared_ptr<Database::Database> database, std::string category) {
    try {
        database->inTransaction(update);
    } catch (...) {
        Logs::makeLog(category).error(
            "could not update attachment",
            {logPublic("id", id.description()), logPublic("error", errorDescription(std::current_exception()))});
    }
    co_return;
}

Task<void> togglingReaction(std::string emoji, std::optional<std::int64_t> uiVersion, Identifier id, Identifier spaceID,
                            std::optional<Models::CurrentUser> user, std::shared_ptr<Database::Database> database,
                            Perform perform) {
    if (!user) co_return;
    std::exception_ptr failure;
    try {
        Task<void> toggling =
            ToggleItemReactionWorkflow::run(std::move(emoji), uiVersion, id, spaceID, std::move(*user), database);
        co_await std::move(toggling);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) showCommandError(perform, failure, "toggle_reaction_error_description");
}

}  // namespace

TaskHandle<void> updateAppIcon(Models::AppIcon icon, ApplicationClient::ApplicationClient application,
                               Perform perform) {
    return startTask(settingAppIcon, std::move(icon), std::move(application), std::move(perform));
}

Task<void> changingVisibility(std::vector<Identifier> itemIDs, FocusClient focus, bool appeared) {
    if (appeared) {
        focus.insertVisibleItemIDs(itemIDs);
    } else {
        focus.removeVisibleItemIDs(itemIDs);
    }
    co_return;
}

TaskHandle<void> didAppear(std::vector<Identifier> itemIDs, FocusClient focus) {
    return startTask(changingVisibility, std::move(itemIDs), std::move(focus), true);
}

TaskHandle<void> didDisappear(std::vector<Identifier> itemIDs, FocusClient focus) {
    return startTask(changingVisibility, std::move(itemIDs), std::move(focus), false);
}

TaskHandle<void> updateNote(std::string name, std::string text, std::int64_t uiVersion,
                            std::optional<Models::Attachment::CompareBase> compareBase, Identifier forID,
                            Identifier deviceID, std::optional<Identifier> accountID,
                            std::shared_ptr<Database::Database> database) {
    auto update = [=](SQLite::DatabaseProtocol& transaction) {
        UpdateAttachmentWorkflow::updateNote(name, text, uiVersion, compareBase, forID, deviceID, accountID,
                                             transaction);
    };
    return startTask(updatingAttachment, std::function<void(SQLite::DatabaseProtocol&)>(update), forID,
                     std::move(database), std::string("update-note"));
}

TaskHandle<void> updateMediaTimestamp(std::optional<Models::MediaTimestamp> timestamp, Identifier forID,
                                      Identifier deviceID, std::optional<Identifier> accountID,
                                      std::shared_ptr<Database::Database> database) {
    auto update = [=](SQLite::DatabaseProtocol& transaction) {
        UpdateAttachmentWorkflow::updateMediaTimestamp(timestamp, forID, deviceID, accountID, transaction);
    };
    return startTask(updatingAttachment, std::function<void(SQLite::DatabaseProtocol&)>(update), forID,
                     std::move(database), std::string("update-attachment-metadata"));
}

TaskHandle<void> updatePageDestination(std::optional<Models::PageDestination> destination, Identifier forID,
                                       Identifier deviceID, std::optional<Identifier> accountID,
                                       std::shared_ptr<Database::Database> database) {
    auto update = [=](SQLite::DatabaseProtocol& transaction) {
        UpdateAttachmentWorkflow::updatePageDestination(destination, forID, deviceID, accountID, transaction);
    };
    return startTask(updatingAttachment, std::function<void(SQLite::DatabaseProtocol&)>(update), forID,
                     std::move(database), std::string("update-attachment-metadata"));
}

TaskHandle<void> toggleItemReaction(std::string emoji, std::optional<std::int64_t> uiVersion, Identifier id,
                                    Identifier spaceID, std::optional<Models::CurrentUser> user,
                                    std::shared_ptr<Database::Database> database, Perform perform) {
    return startTask(togglingReaction, std::move(emoji), uiVersion, id, spaceID, std::move(user), std::move(database),
                     std::move(perform));
}

}  // namespace quoril::ApplicationStore::Command
