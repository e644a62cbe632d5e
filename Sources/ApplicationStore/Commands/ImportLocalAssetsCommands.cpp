#include "ApplicationStore/Commands/ImportLocalAssetsCommands.hpp"

#include "ApplicationClient/DayArithmetic.hpp"
#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Commands/SpaceCreationCommands.hpp"
#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Helpers/SpaceSuggestionImage.hpp"
#include "ApplicationStore/Workflows/ImportLocalAssets.hpp"
#include "ApplicationStore/Workflows/ItemMembershipWorkflows.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/UsageData.hpp"
#include "Localization/Localization.hpp"
#include "UIKitResources/AppSuggestion.hpp"

#include <algorithm>

namespace quoril::ApplicationStore::Command {

namespace {

const Logger& importLog() {
    static const Logger logger = Logs::makeLog("import-local-assets");
    return logger;
}

void logFailure(std::string_view message, const std::optional<Identifier>& spaceID, const std::exception_ptr& error) {
    if (spaceID) {
        importLog().error(message,
                          {logPublic("id", spaceID->description()), logPublic("error", errorDescription(error))});
    } else {
        importLog().error(message, {logPublic("error", errorDescription(error))});
    }
}

bool hasPrimary(const std::vector<LocalAsset>& assets) {
    return std::any_of(assets.begin(), assets.end(), [](const LocalAsset& asset) { return !asset.parentID(); });
}

// The error of the count, or null.
std::exception_ptr countCreation(Database::Database& database) {
    try {
        Database::UsageData::incrementCreateItemCount(database);
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

Task<void> importInto(std::vector<LocalAsset> assets, Identifier spaceID, std::optional<Models::DayDate> day,
                      ImportClient::ImportClient importClient, Perform perform) {
    auto onError = [perform](Error error) { showError(perform, std::make_exception_ptr(std::move(error))); };
    auto importing = importPrimariesThenChildren(std::move(assets), std::move(spaceID), std::move(day),
                                                 std::move(importClient), std::move(onError));
    co_await std::move(importing);
}

// A space that cannot be read, or whose picture cannot be made, is offered to nobody.
void donateForExistingSpace(const Identifier& spaceID, const ApplicationClient::ApplicationClient& application,
                            Database::Database& database, const Previews::PreviewCache& previewCache) {
    std::optional<Models::Space> space;
    std::optional<Data> thumbnail;
    try {
        space = Database::SpaceTable::getForID(spaceID, database);
        if (!space) return;
        thumbnail = appSuggestionImage(*space, database, previewCache);
    } catch (...) {
        return;
    }
    auto name = space->isAccountSpace ? Localization::localized("app_intent_account_space_name") : space->name;
    application.donateIntent(ApplicationClient::AppIntent{spaceID, std::move(name), std::move(thumbnail)});
}

void donateForCreatedSpace(const Identifier& spaceID, const std::string& name,
                           const ApplicationClient::ApplicationClient& application) {
    application.donateIntent(ApplicationClient::AppIntent{spaceID, name, UIKitResources::appSuggestionPNG()});
}

void selectTarget(const Perform& perform, const Identifier& spaceID, const std::optional<Models::DayDate>& day) {
    if (day) {
        Command::perform(perform, iOSAppAction::SelectDaySpace{Models::DaySpace(*day, spaceID, true)});
    } else {
        Command::perform(perform, iOSAppAction::SelectSpace{spaceID});
    }
}

Task<void> primarySteps(std::vector<LocalAsset> assets, Identifier spaceID, std::optional<Models::DayDate> day,
                        ApplicationClient::ApplicationClient application, std::shared_ptr<Database::Database> database,
                        ImportClient::ImportClient importClient, Previews::PreviewCache previewCache, Perform perform) {
    donateForExistingSpace(spaceID, application, *database, previewCache);
    const auto resolvedDay = day.value_or(ApplicationClient::today());
    Command::perform(perform, iOSAppAction::DidStartImportingLocalAssets{assets});
    const bool counts = hasPrimary(assets);
    auto importing = importInto(std::move(assets), spaceID, resolvedDay, std::move(importClient), perform);
    co_await std::move(importing);
    if (!counts) co_return;
    if (auto failure = countCreation(*database)) {
        logFailure("could not import primary local assets to space", spaceID, failure);
    }
}

Task<void> childSteps(std::vector<LocalAsset> assets, Identifier spaceID, std::shared_ptr<Database::Database> database,
                      ImportClient::ImportClient importClient, Perform perform) {
    static constexpr std::string_view failed = "could not import child local assets to space";
    try {
        database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
            const auto today = ApplicationClient::today();
            for (const auto& asset : assets) {
                if (asset.parentID()) {
                    BackfillDayForItemInSpaceWorkflow::run(transaction, spaceID, asset.itemID(), today);
                }
            }
        });
    } catch (...) {
        logFailure(failed, spaceID, std::current_exception());
        co_return;
    }
    Command::perform(perform, iOSAppAction::DidStartImportingLocalAssets{assets});
    const bool counts = hasPrimary(assets);
    auto importing = importInto(std::move(assets), spaceID, std::nullopt, std::move(importClient), perform);
    co_await std::move(importing);
    if (!counts) co_return;
    if (auto failure = countCreation(*database)) logFailure(failed, spaceID, failure);
}

Task<void> bothSteps(std::vector<LocalAsset> primaries, std::vector<LocalAsset> children, Identifier spaceID,
                     std::optional<Models::DayDate> day, ApplicationClient::ApplicationClient application,
                     std::shared_ptr<Database::Database> database, ImportClient::ImportClient importClient,
                     Previews::PreviewCache previewCache, Perform perform) {
    if (!primaries.empty()) {
        auto started = startTask(primarySteps, std::move(primaries), spaceID, day, std::move(application), database,
                                 importClient, std::move(previewCache), perform);
        auto ended = started.value();
        co_await std::move(ended);
    }
    if (!children.empty()) {
        auto started = startTask(childSteps, std::move(children), spaceID, database, importClient, perform);
        auto ended = started.value();
        co_await std::move(ended);
    }
}

Task<void> pickerSteps(std::vector<LocalAsset> assets, Identifier spaceID, std::optional<Models::DayDate> day,
                       ApplicationClient::ApplicationClient application, std::shared_ptr<Database::Database> database,
                       ImportClient::ImportClient importClient, Previews::PreviewCache previewCache, Perform perform) {
    Command::perform(perform, iOSAppAction::DidStartImportingLocalAssets{assets});
    selectTarget(perform, spaceID, day);
    donateForExistingSpace(spaceID, application, *database, previewCache);
    auto importing = importInto(std::move(assets), spaceID, day.value_or(ApplicationClient::today()),
                                std::move(importClient), perform);
    co_await std::move(importing);
    if (auto failure = countCreation(*database)) logFailure("could not import local assets to space", spaceID, failure);
}

Task<void> brainstormSteps(std::vector<LocalAsset> assets, Identifier brainstormID, std::optional<Models::DayDate> day,
                           ApplicationClient::ApplicationClient application,
                           std::shared_ptr<Database::Database> database, ImportClient::ImportClient importClient,
                           Previews::PreviewCache previewCache, Perform perform) {
    const auto fail = [&brainstormID](const std::exception_ptr& error) {
        importLog().error(
            "could not import local assets from brainstorm window",
            {logPublic("attachmentID", brainstormID.description()), logPublic("error", errorDescription(error))});
        std::rethrow_exception(error);
    };
    std::optional<Models::Space> accountSpace;
    try {
        accountSpace = Database::SpaceTable::getAccountSpace(*database);
    } catch (...) {
        fail(std::current_exception());
    }
    if (!accountSpace) {
        // Otherwise the dropped files would vanish without a trace.
        importLog().debug("no account space to import into", {logPublic("attachmentID", brainstormID.description())});
        co_return;
    }
    Command::perform(perform, iOSAppAction::DidStartImportingLocalAssets{assets});
    selectTarget(perform, accountSpace->id, day);
    donateForExistingSpace(accountSpace->id, application, *database, previewCache);
    auto importing = importInto(std::move(assets), accountSpace->id, day.value_or(ApplicationClient::today()),
                                std::move(importClient), perform);
    co_await std::move(importing);
    if (auto failure = countCreation(*database)) fail(failure);
}

Task<void> createAndImportSteps(std::vector<LocalAsset> assets, std::string name, Models::Space::Theme theme,
                                std::optional<Models::DayDate> day, ApplicationClient::ApplicationClient application,
                                Authentication::Authentication authentication,
                                std::shared_ptr<Database::Database> database, ImportClient::ImportClient importClient,
                                Perform perform) {
    const auto spaceID = Identifier::random(16);
    Command::perform(perform, iOSAppAction::DidStartImportingLocalAssets{assets});
    auto created = createSpaceFromIOSApp(spaceID, name, theme, std::move(authentication), database, perform);
    auto creating = created.value();
    co_await std::move(creating);
    auto importing = importInto(std::move(assets), spaceID, day.value_or(ApplicationClient::today()),
                                std::move(importClient), perform);
    co_await std::move(importing);
    donateForCreatedSpace(spaceID, name, application);
    if (auto failure = countCreation(*database)) logFailure("could not import local assets to space", spaceID, failure);
}

Task<void> createForShareExtensionSteps(std::vector<LocalAsset> assets, std::string name, Models::Space::Theme theme,
                                        std::optional<Models::DayDate> day,
                                        ApplicationClient::ApplicationClient application,
                                        Authentication::Authentication authentication,
                                        std::shared_ptr<Database::Database> database, Perform perform) {
    const auto spaceID = Identifier::random(16);
    auto created = createSpaceFromBrevant(spaceID, name, theme, std::move(authentication), database, perform);
    auto creating = created.value();
    co_await std::move(creating);
    perform(UIAction(BrevantAction(BrevantAction::ImportAssets{std::move(assets), spaceID, std::move(day)})));
    donateForCreatedSpace(spaceID, name, application);
    if (auto failure = countCreation(*database)) {
        logFailure("could not import local assets in share extension", {}, failure);
    }
}

}  // namespace

TaskHandle<void> importPrimaryLocalAssets(std::vector<LocalAsset> assets, Identifier spaceID,
                                          std::optional<Models::DayDate> day,
                                          ApplicationClient::ApplicationClient application,
                                          std::shared_ptr<Database::Database> database,
                                          ImportClient::ImportClient importClient, Previews::PreviewCache previewCache,
                                          Perform perform) {
    return startTask(primarySteps, std::move(assets), std::move(spaceID), std::move(day), std::move(application),
                     std::move(database), std::move(importClient), std::move(previewCache), std::move(perform));
}

TaskHandle<void> importChildLocalAssets(std::vector<LocalAsset> assets, Identifier spaceID,
                                        std::shared_ptr<Database::Database> database,
                                        ImportClient::ImportClient importClient, Perform perform) {
    return startTask(childSteps, std::move(assets), std::move(spaceID), std::move(database), std::move(importClient),
                     std::move(perform));
}

TaskHandle<void> importLocalAssets(std::vector<LocalAsset> primaries, std::vector<LocalAsset> children,
                                   Identifier spaceID, std::optional<Models::DayDate> day,
                                   ApplicationClient::ApplicationClient application,
                                   std::shared_ptr<Database::Database> database,
                                   ImportClient::ImportClient importClient, Previews::PreviewCache previewCache,
                                   Perform perform) {
    return startDetachedTask(bothSteps, std::move(primaries), std::move(children), std::move(spaceID), std::move(day),
                             std::move(application), std::move(database), std::move(importClient),
                             std::move(previewCache), std::move(perform));
}

TaskHandle<void> importLocalAssetsFromIOSSpacePicker(std::vector<LocalAsset> assets, Identifier spaceID,
                                                     std::optional<Models::DayDate> day,
                                                     Authentication::Authentication /*authentication*/,
                                                     ApplicationClient::ApplicationClient application,
                                                     std::shared_ptr<Database::Database> database,
                                                     ImportClient::ImportClient importClient,
                                                     Previews::PreviewCache previewCache, Perform perform) {
    return startTask(pickerSteps, std::move(assets), std::move(spaceID), std::move(day), std::move(application),
                     std::move(database), std::move(importClient), std::move(previewCache), std::move(perform));
}

Task<void> importLocalAssetsFromBrainstormWindow(std::vector<LocalAsset> assets, Identifier intoBrainstormWithID,
                                                 std::optional<Models::DayDate> day,
                                                 Authentication::Authentication /*authentication*/,
                                                 ApplicationClient::ApplicationClient application,
                                                 std::shared_ptr<Database::Database> database,
                                                 ImportClient::ImportClient importClient,
                                                 Previews::PreviewCache previewCache, Perform perform) {
    auto started = startDetachedTask(brainstormSteps, std::move(assets), std::move(intoBrainstormWithID),
                                     std::move(day), std::move(application), std::move(database),
                                     std::move(importClient), std::move(previewCache), std::move(perform));
    auto ended = started.value();
    co_await std::move(ended);
}

TaskHandle<void> createSpaceAndImportLocalAssetsFromIOSSpacePicker(
    std::vector<LocalAsset> assets, std::string name, Models::Space::Theme theme, std::optional<Models::DayDate> day,
    ApplicationClient::ApplicationClient application, Authentication::Authentication authentication,
    std::shared_ptr<Database::Database> database, ImportClient::ImportClient importClient, Perform perform) {
    return startTask(createAndImportSteps, std::move(assets), std::move(name), theme, std::move(day),
                     std::move(application), std::move(authentication), std::move(database), std::move(importClient),
                     std::move(perform));
}

TaskHandle<void> createSpaceAndImportLocalAssetsFromBrevant(
    std::vector<LocalAsset> assets, std::string name, Models::Space::Theme theme, std::optional<Models::DayDate> day,
    ApplicationClient::ApplicationClient application, Authentication::Authentication authentication,
    std::shared_ptr<Database::Database> database, Perform perform) {
    return startTask(createForShareExtensionSteps, std::move(assets), std::move(name), theme, std::move(day),
                     std::move(application), std::move(authentication), std::move(database), std::move(perform));
}

}  // namespace quoril::ApplicationStore::Command
