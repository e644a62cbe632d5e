#include "ApplicationStore/Commands/AddingCommands.hpp"

#include "ApplicationClient/DayArithmetic.hpp"
#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Commands/SpaceCreationCommands.hpp"
#include "ApplicationStore/Helpers/LocalAssetsFromText.hpp"
#include "ApplicationStore/Workflows/ItemMembershipWorkflows.hpp"
#include "ApplicationStore/Workflows/SpaceSharingWorkflows.hpp"
#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/UsageData.hpp"
#include "Localization/Localization.hpp"

namespace quoril::ApplicationStore::Command {

namespace {

void copyItems(const std::vector<Identifier>& ids, const Identifier& spaceID, const Models::DayDate& day,
               Database::Database& database) {
    database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
        AddItemsToSpaceWorkflow::run(ids, spaceID, day, transaction);
        UpdateItemMembershipMetadataWorkflow::add(day, spaceID, ids, transaction);
        Database::UsageData::incrementCopyItemToSpaceCount(transaction);
    });
}

enum class Target { today, tomorrow };

Task<void> copyItemsToAccountSpace(std::vector<Identifier> ids, std::shared_ptr<Database::Database> database,
                                   Perform perform, Target target) {
    try {
        const auto space = Database::SpaceTable::getAccountSpace(*database);
        if (!space) co_return;
        const auto today = ApplicationClient::today();
        copyItems(ids, space->id, target == Target::today ? today : ApplicationClient::nextDay(today), *database);
    } catch (...) {
        showCommandError(perform, std::current_exception(), "copy_items_to_space_error_description");
        co_return;
    }
    const auto key =
        target == Target::today ? "copy_items_to_today_success_message" : "copy_items_to_tomorrow_success_message";
    Command::perform(perform, iOSAppAction::ShowConfirmationMessage{Localization::localized(key)});
}

}  // namespace

TaskHandle<void> addAccount(Identifier accountID, Identifier spaceID, std::shared_ptr<Database::Database> database,
                            Perform perform) {
    return startTask(
        [](Identifier accountID, Identifier spaceID, std::shared_ptr<Database::Database> database,
           Perform perform) -> Task<void> {
            try {
                AddAccountToSpaceWorkflow::run(accountID, spaceID, *database);
            } catch (...) {
                showError(perform, std::current_exception());
            }
            co_return;
        },
        std::move(accountID), std::move(spaceID), std::move(database), std::move(perform));
}

TaskHandle<void> addItemsToSpace(std::vector<Identifier> ids, Identifier spaceID, Models::DayDate day,
                                 std::shared_ptr<Database::Database> database, Perform perform) {
    return startTask(
        [](std::vector<Identifier> ids, Identifier spaceID, Models::DayDate day,
           std::shared_ptr<Database::Database> database, Perform perform) -> Task<void> {
            try {
                AddItemsToSpaceWorkflow::run(ids, spaceID, day, *database);
            } catch (...) {
                showCommandError(perform, std::current_exception(), "add_items_to_space_error_description");
            }
            co_return;
        },
        std::move(ids), std::move(spaceID), std::move(day), std::move(database), std::move(perform));
}

TaskHandle<void> createSpaceAndAddItems(std::vector<Identifier> ids, std::string name, Models::Space::Theme theme,
                                        Models::DayDate day, Authentication::Authentication authentication,
                                        std::shared_ptr<Database::Database> database, Perform perform) {
    return startTask(
        [](std::vector<Identifier> ids, std::string name, Models::Space::Theme theme, Models::DayDate day,
           Authentication::Authentication authentication, std::shared_ptr<Database::Database> database,
           Perform perform) -> Task<void> {
            const auto spaceID = Workflow::newIdentifier();
            auto creation = createSpaceFromIOSApp(spaceID, name, theme, authentication, database, perform);
            const auto created = co_await creation.result();
            (void)created;
            try {
                AddItemsToSpaceWorkflow::run(ids, spaceID, day, *database);
            } catch (...) {
                showCommandError(perform, std::current_exception(), "add_items_to_space_error_description");
            }
        },
        std::move(ids), std::move(name), theme, std::move(day), std::move(authentication), std::move(database),
        std::move(perform));
}

TaskHandle<void> copyItemsToSpace(std::vector<Identifier> ids, Identifier spaceID, Models::DayDate day,
                                  std::shared_ptr<Database::Database> database, Perform perform) {
    return startTask(
        [](std::vector<Identifier> ids, Identifier spaceID, Models::DayDate day,
           std::shared_ptr<Database::Database> database, Perform perform) -> Task<void> {
            try {
                copyItems(ids, spaceID, day, *database);
            } catch (...) {
                showCommandError(perform, std::current_exception(), "copy_items_to_space_error_description");
            }
            co_return;
        },
        std::move(ids), std::move(spaceID), std::move(day), std::move(database), std::move(perform));
}

TaskHandle<void> showCopyItemsToSpaceModal(std::vector<Identifier> ids, Perform perform) {
    return startTask(
        [](std::vector<Identifier> ids, Perform perform) -> Task<void> {
            Command::perform(perform, iOSAppAction::ShowCopyItemsToSpacePicker{std::move(ids)});
            co_return;
        },
        std::move(ids), std::move(perform));
}

TaskHandle<void> copyItemsToToday(std::vector<Identifier> ids, std::shared_ptr<Database::Database> database,
                                  Perform perform) {
    return startTask(copyItemsToAccountSpace, std::move(ids), std::move(database), std::move(perform), Target::today);
}

TaskHandle<void> copyItemsToTomorrow(std::vector<Identifier> ids, std::shared_ptr<Database::Database> database,
                                     Perform perform) {
    return startTask(copyItemsToAccountSpace, std::move(ids), std::move(database), std::move(perform),
                     Target::tomorrow);
}

Task<void> addLinksOrNote(std::string text, LinkExtractor linkExtractor, Perform perform) {
    auto converting = localAssetsFromText(std::move(text), std::move(linkExtractor));
    auto assets = co_await std::move(converting);
    Command::perform(perform, iOSAppAction::StartImportingLocalAssets{std::move(assets)});
}

}  // namespace quoril::ApplicationStore::Command
