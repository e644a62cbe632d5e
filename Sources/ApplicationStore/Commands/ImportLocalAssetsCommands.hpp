#pragma once

#include "ApplicationClient/ApplicationClient.hpp"
#include "ApplicationStore/Commands/CommandSupport.hpp"
#include "Authentication/Authentication.hpp"
#include "Identifier/Identifier.hpp"
#include "ImportClient/ImportClient.hpp"
#include "LocalAsset/LocalAsset.hpp"
#include "Models/Spaces/DayDate.hpp"
#include "Models/Spaces/Space.hpp"
#include "Platform/Async/TaskHandle.hpp"
#include "Previews/PreviewCache.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quoril::Database {
class Database;
}

// The places that bring local assets into a space. Assets without a parent become new items on the day (today
// when none is given); assets with a parent join their item on no day, after the others have ended. Each
// failed asset is shown on its own and the rest go on; a failed count or suggestion is only logged.
namespace quoril::ApplicationStore::Command {

// Offers the space as a suggestion, shows the progress and imports; counts when a new item was asked for.
TaskHandle<void> importPrimaryLocalAssets(std::vector<LocalAsset> assets, Identifier spaceID,
                                          std::optional<Models::DayDate> day,
                                          ApplicationClient::ApplicationClient application,
                                          std::shared_ptr<Database::Database> database,
                                          ImportClient::ImportClient importClient, Previews::PreviewCache previewCache,
                                          Perform perform);
// Gives each parent's item a day in the space first (today, in one transaction; when that fails nothing else
// happens), then shows the progress and imports every asset on no day.
TaskHandle<void> importChildLocalAssets(std::vector<LocalAsset> assets, Identifier spaceID,
                                        std::shared_ptr<Database::Database> database,
                                        ImportClient::ImportClient importClient, Perform perform);
// Both of the above, each run to its end in turn and skipped for an empty list; inherits nothing.
TaskHandle<void> importLocalAssets(std::vector<LocalAsset> primaries, std::vector<LocalAsset> children,
                                   Identifier spaceID, std::optional<Models::DayDate> day,
                                   ApplicationClient::ApplicationClient application,
                                   std::shared_ptr<Database::Database> database,
                                   ImportClient::ImportClient importClient, Previews::PreviewCache previewCache,
                                   Perform perform);
// Shows the progress, selects the picked space (on the day, when one is given), then imports and counts.
TaskHandle<void> importLocalAssetsFromIOSSpacePicker(std::vector<LocalAsset> assets, Identifier spaceID,
                                                     std::optional<Models::DayDate> day,
                                                     Authentication::Authentication authentication,
                                                     ApplicationClient::ApplicationClient application,
                                                     std::shared_ptr<Database::Database> database,
                                                     ImportClient::ImportClient importClient,
                                                     Previews::PreviewCache previewCache, Perform perform);
// As the picker's import, into the account space, in a task that inherits nothing; fails with the error of
// the account space's read or of the count. Without an account space nothing happens.
Task<void> importLocalAssetsFromBrainstormWindow(std::vector<LocalAsset> assets, Identifier intoBrainstormWithID,
                                                 std::optional<Models::DayDate> day,
                                                 Authentication::Authentication authentication,
                                                 ApplicationClient::ApplicationClient application,
                                                 std::shared_ptr<Database::Database> database,
                                                 ImportClient::ImportClient importClient,
                                                 Previews::PreviewCache previewCache, Perform perform);
// Creates the space (which shows its own failure), then imports into it whatever the creation gave.
TaskHandle<void> createSpaceAndImportLocalAssetsFromIOSSpacePicker(
    std::vector<LocalAsset> assets, std::string name, Models::Space::Theme theme, std::optional<Models::DayDate> day,
    ApplicationClient::ApplicationClient application, Authentication::Authentication authentication,
    std::shared_ptr<Database::Database> database, ImportClient::ImportClient importClient, Perform perform);
// Creates the space, then hands the assets to the share extension's import with the day as given.
TaskHandle<void> createSpaceAndImportLocalAssetsFromBrevant(
    std::vector<LocalAsset> assets, std::string name, Models::Space::Theme theme, std::optional<Models::DayDate> day,
    ApplicationClient::ApplicationClient application, Authentication::Authentication authentication,
    std::shared_ptr<Database::Database> database, Perform perform);

}  // namespace quoril::ApplicationStore::Command
