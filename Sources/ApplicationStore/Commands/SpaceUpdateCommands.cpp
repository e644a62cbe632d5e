#include "ApplicationStore/Commands/SpaceUpdateCommands.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Commands/CommandSupport.hpp"
#include "ApplicationStore/Errors/CommandError.hpp"
#include "ApplicationStore/Helpers/ThisMac.hpp"
#include "ApplicationStore/Workflows/UpdateSpaceWorkflow.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Localization/Localization.hpp"

namespace quoril::ApplicationStore::Command {

namespace {

TaskHandle<void> start(std::function<Task<void>()> update, std::string descriptionKey, Perform perform) {
    return startShowingFailure(std::move(update), std::move(perform), [descriptionKey](std::exception_ptr failure) {
        return std::make_exception_ptr(CommandError(std::move(failure), Localization::localized(descriptionKey)));
    });
}

Task<void> settingMoodboard(bool isMoodboard, Identifier id, std::shared_ptr<Database::Database> database) {
    Database::SpaceTable::updateIsMoodboard(isMoodboard, id, *database);
    co_return;
}

Task<void> settingBackground(std::optional<Models::Space::Background> background,
                             std::optional<Models::Space::Theme> theme, std::int64_t uiVersion, Identifier id,
                             std::shared_ptr<Database::Database> database) {
    Database::SpaceTable::updateBackground(background, theme, uiVersion, id, *database);
    co_return;
}

// This Mac's entry made afresh from its models, with the tools given.
std::optional<Models::ExposedMac> thisMacEntry(const Models::CurrentUser& user,
                                               std::optional<std::vector<std::string>> allowedTools,
                                               const RunningState& runningState,
                                               const ExposeThisMacWorkflow::Environment& environment) {
    std::optional<std::set<std::string>> sharingIDs;
    if (auto stored = runningState.mac(); stored && stored->aiSharingModelIDs) {
        sharingIDs = std::set<std::string>(stored->aiSharingModelIDs->begin(), stored->aiSharingModelIDs->end());
    }
    return makeForThisMac(user, std::move(allowedTools), sharingIDs, environment.fileSystem, environment.lmStudio,
                          environment.ollama, environment.now());
}

void writeExposedMacs(const Models::Space& space, const std::map<Identifier, Models::ExposedMac>& macs,
                      Database::Database& database) {
    auto metadata = space.encryptedMetadata;
    metadata.setExposedMacs(macs);
    database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
        UpdateSpaceWorkflow::applyUpdate(
            transaction, space.id, [&](Models::Space& changed) { changed.encryptedMetadata = metadata; },
            space.uiVersion);
    });
}

Task<void> sharingMac(Identifier spaceID, bool isShared, Authentication::Authentication authentication,
                      std::shared_ptr<Database::Database> database, RunningState runningState,
                      ExposeThisMacWorkflow::Environment environment) {
    auto user = authentication.currentUser();
    if (!user) co_return;
    auto space = Database::SpaceTable::getForID(spaceID, *database);
    if (!space) co_return;
    auto macs = space->encryptedMetadata.exposedMacs();
    const Identifier deviceID = user->device().id;
    if (isShared) {
        std::optional<std::vector<std::string>> allowedTools;
        if (auto entry = macs.find(deviceID); entry != macs.end()) allowedTools = entry->second.allowedTools;
        auto entry = thisMacEntry(*user, std::move(allowedTools), runningState, environment);
        if (!entry) co_return;
        macs.insert_or_assign(deviceID, std::move(*entry));
    } else {
        macs.erase(deviceID);
    }
    writeExposedMacs(*space, macs, *database);
}

Task<void> grantingTool(Identifier spaceID, std::string toolName, bool isAllowed,
                        Authentication::Authentication authentication, std::shared_ptr<Database::Database> database,
                        RunningState runningState, ExposeThisMacWorkflow::Environment environment,
                        AI::ToolClient toolClient) {
    auto user = authentication.currentUser();
    if (!user) co_return;
    auto space = Database::SpaceTable::getForID(spaceID, *database);
    if (!space) co_return;
    auto macs = space->encryptedMetadata.exposedMacs();
    const Identifier deviceID = user->device().id;
    std::optional<Models::ExposedMac> entry;
    if (auto found = macs.find(deviceID); found != macs.end()) {
        entry = found->second;
    } else {
        entry = thisMacEntry(*user, std::nullopt, runningState, environment);
    }
    if (!entry) co_return;
    std::set<std::string> allowed;
    if (entry->allowedTools) allowed.insert(entry->allowedTools->begin(), entry->allowedTools->end());
    auto change = [&](const std::string& name) {
        if (isAllowed) {
            allowed.insert(name);
        } else {
            allowed.erase(name);
        }
    };
    // A grouped tool shares its grant with the rest of its group.
    if (auto tool = toolClient.tool(toolName); tool && tool->group) {
        for (const auto& name : toolClient.toolNames(*tool->group)) change(name);
    }
    change(toolName);
    entry->allowedTools = std::vector<std::string>(allowed.begin(), allowed.end());
    macs.insert_or_assign(deviceID, std::move(*entry));
    writeExposedMacs(*space, macs, *database);
}

}  // namespace

TaskHandle<void> updateSpaceMacSharing(Identifier spaceID, bool isShared, Authentication::Authentication authentication,
                                       std::shared_ptr<Database::Database> database, RunningState runningState,
                                       ExposeThisMacWorkflow::Environment environment, Perform perform) {
    return start([=] { return sharingMac(spaceID, isShared, authentication, database, runningState, environment); },
                 "update_space_mac_access_error_description", std::move(perform));
}

TaskHandle<void> updateSpaceMacToolAccess(Identifier spaceID, std::string toolName, bool isAllowed,
                                          Authentication::Authentication authentication,
                                          std::shared_ptr<Database::Database> database, RunningState runningState,
                                          ExposeThisMacWorkflow::Environment environment, AI::ToolClient toolClient,
                                          Perform perform) {
    return start(
        [=] {
            return grantingTool(spaceID, toolName, isAllowed, authentication, database, runningState, environment,
                                toolClient);
        },
        "update_space_mac_access_error_description", std::move(perform));
}

TaskHandle<void> updateSpaceName(std::string name, std::int64_t uiVersion, Identifier id,
                                 std::shared_ptr<Database::Database> database, Perform perform) {
    return start([=] { return UpdateSpaceWorkflow::update(name, uiVersion, id, database); },
                 "rename_space_error_description", std::move(perform));
}

TaskHandle<void> updateSpaceBackground(std::optional<Models::Space::Background> background,
                                       std::optional<Models::Space::Theme> theme, std::int64_t uiVersion, Identifier id,
                                       std::shared_ptr<Database::Database> database, Perform perform) {
    return start([=] { return settingBackground(background, theme, uiVersion, id, database); },
                 "update_space_background_or_theme_error_description", std::move(perform));
}

TaskHandle<void> convertSpaceLayoutToMoodboard(Identifier id, std::shared_ptr<Database::Database> database,
                                               Perform perform) {
    return start([=] { return settingMoodboard(true, id, database); }, "toggle_space_layout_error_description",
                 std::move(perform));
}

TaskHandle<void> resetSpaceLayoutToRegular(Identifier id, std::shared_ptr<Database::Database> database,
                                           Perform perform) {
    return start([=] { return settingMoodboard(false, id, database); }, "toggle_space_layout_error_description",
                 std::move(perform));
}

}  // namespace quoril::ApplicationStore::Command
